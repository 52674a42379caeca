import QtQuick
import Velmo.Chats
import Velmo.Controls
import Velmo.Theme
import Velmo.L10n

// The inspector's content until the profile view is hosted there: the chat's avatar and name
// under a header with the close button.
Rectangle {
    id: root
    objectName: "chat-inspector-placeholder"

    property var summary: null
    property var chatId
    property bool inspector: true
    // Where the screen sends the focus: the close button registers itself there.
    property ChatFocusNode closeFocus: null

    signal closeRequested()
    signal searchRequested()

    readonly property string displayName: !summary ? "" : summary.id === "saved" ? L10n.tr("Saved messages", "Избранное") : summary.name

    color: Theme.surface

    Binding {
        when: root.closeFocus !== null
        target: root.closeFocus
        property: "target"
        value: closeButton
        // The next control to register replaces this one; none restores an older one.
        restoreMode: Binding.RestoreNone
    }

    Item {
        id: header
        width: parent.width
        height: Theme.isDesktop ? 64 : 56

        Text {
            anchors.left: parent.left
            anchors.leftMargin: 20
            anchors.right: closeButton.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            text: L10n.tr("Profile", "Профиль")
            font: Theme.titleMedium
            color: Theme.textPrimary
            elide: Text.ElideRight
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }

        VelmoIconButton {
            id: closeButton
            objectName: "close-profile"
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            iconName: "close"
            tooltip: L10n.tr("Close profile", "Закрыть профиль")
            pressAction: function () { root.closeRequested() }
        }
    }

    Column {
        anchors.top: header.bottom
        anchors.topMargin: 24
        width: parent.width
        spacing: 12

        VelmoAvatar {
            anchors.horizontalCenter: parent.horizontalCenter
            initials: root.summary ? root.summary.initials : ""
            imageSource: root.summary ? root.summary.imageSource : ""
            savedMessages: root.summary !== null && root.summary.kind === "saved"
            size: 96
            Accessible.ignored: true
        }
        Text {
            objectName: "chat-inspector-name"
            width: parent.width - 40
            x: 20
            horizontalAlignment: Text.AlignHCenter
            text: root.displayName
            font: Theme.titleLarge
            color: Theme.textPrimary
            wrapMode: Text.Wrap
            maximumLineCount: 3
            elide: Text.ElideRight
        }
    }
}
