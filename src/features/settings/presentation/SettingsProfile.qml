import QtQuick
import Velmo.Controls
import Velmo.Theme
import Velmo.L10n

// The profile card of the home: avatar, name and caption, and the (inactive) edit button. Without
// a session it shows "V", "Velmo" and "demo account".
Item {
    id: root

    property string displayName: "Velmo"
    property string initials: "V"
    property string userName

    readonly property real avatarSize: Theme.isDesktop ? 90 : 64
    // Large text: avatar and edit button share the first line, name and caption come under them.
    readonly property bool stacked: 16 * Theme.textScaleFactor > 22
    readonly property string caption: {
        const demo = L10n.tr("demo account", "демонстрационный аккаунт")
        return userName.length > 0 ? "@" + userName + " · " + demo : demo
    }

    implicitHeight: stacked ? avatar.height + 12 + texts.implicitHeight : Math.max(avatar.height, texts.implicitHeight)

    VelmoAvatar {
        id: avatar
        objectName: "settings-profile-avatar"
        initials: root.initials
        size: root.avatarSize
        accessibleLabel: root.displayName
    }

    Column {
        id: texts
        x: root.stacked ? 0 : avatar.width + 18
        y: root.stacked ? avatar.height + 12 : Math.round((root.height - implicitHeight) / 2)
        width: root.stacked ? root.width : root.width - x - edit.width - 12
        spacing: 4

        Text {
            objectName: "settings-profile-name"
            textFormat: Text.PlainText
            width: parent.width
            text: root.displayName
            font: VelmoType.font("headlineSmall", 22)
            color: Theme.textPrimary
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Text {
            objectName: "settings-profile-caption"
            textFormat: Text.PlainText
            width: parent.width
            text: root.caption
            font: Theme.bodyMedium
            color: Theme.textSecondary
            wrapMode: Text.Wrap
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }

    VelmoIconButton {
        id: edit
        objectName: "settings-profile-edit"
        anchors.right: parent.right
        y: root.stacked ? Math.round((avatar.height - height) / 2) : Math.round((root.height - height) / 2)
        iconName: "edit"
        iconSize: 20
        tooltip: L10n.tr("Edit profile", "Изменить профиль")
    }
}
