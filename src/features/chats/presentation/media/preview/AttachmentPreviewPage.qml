import QtQuick
import Velmo.Chats.Media
import Velmo.Chats.Media.Preview
import Velmo.Controls
import Velmo.L10n
import Velmo.Theme

// The attachment preview on phones: a full page over the window whose top bar is the dialog's
// header (Cancel, the count, "Add" and the options) above the same body. Media show on the
// near-black backdrop with light text in either theme; a list of files keeps the theme's page.
// Like the dialog it finishes with true once sent and false when it closes itself; back
// navigation leaves it without a value, and is refused while the items are being sent.
Item {
    id: root

    // The preparation session (the opener closes it once the page has gone) and its chat.
    property var session: null
    property string chatId
    // The composer's draft (the first caption) and reply, as the opener was given them.
    property var draft
    // Set by the form host; the page takes the whole window whatever it is.
    property real availableHeight
    // The form host names its popup by the title and keeps it while `dismissible` is false.
    property string title: L10n.mediaSelectionCount(count)
    readonly property bool dismissible: !controller || !controller.sending
    // The form host gives the caption the keyboard back when the focused control went away.
    readonly property Item keyboardHome: body.captionItem

    readonly property AttachmentPreviewController controller: previewModel.controller
    readonly property bool onlyFiles: !controller || controller.onlyFiles
    readonly property int count: controller ? controller.count : 0
    // Media stand on the dark backdrop; the top bar's texts and icons turn light over it.
    readonly property bool dark: !onlyFiles
    readonly property color pageColor: dark ? MediaOverlay.backdrop : Theme.background
    readonly property color foreground: dark ? MediaOverlay.lightForeground : "transparent"

    signal finished(var result)

    function finish(result) {
        finished(result)
    }

    objectName: "attachment-preview-page"
    // The host's popup is the page's dialog node, named by the same title.
    Accessible.ignored: true

    // The system's back leaves the page without a value, except while the items are being sent.
    Keys.onBackPressed: (event) => {
        event.accepted = true
        if (root.dismissible) root.finish(undefined)
    }

    AttachmentPreviewModel {
        id: previewModel
        session: root.session
        chatId: root.chatId
        draft: root.draft
        editor: body.captionEditor
        windowWidth: root.width
        windowHeight: root.height
    }

    Rectangle {
        objectName: "attachment-preview-page-background"
        anchors.fill: parent
        color: root.pageColor
    }

    Rectangle {
        id: topBar
        objectName: "attachment-preview-top-bar"
        width: parent.width
        height: 56
        color: root.dark ? root.pageColor : Theme.surface

        VelmoIconButton {
            id: cancelButton
            objectName: "attachment-cancel"
            x: 4
            anchors.verticalCenter: parent.verticalCenter
            iconName: "close"
            iconSize: 20
            foreground: root.foreground
            tooltip: L10n.tr("Cancel", "Отмена")
            enabled: !root.controller || !root.controller.sending
            pressAction: () => body.cancel()
        }
        Text {
            objectName: "attachment-preview-title"
            textFormat: Text.PlainText
            anchors.left: cancelButton.right
            anchors.leftMargin: 12
            anchors.right: actions.left
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            text: root.title
            font: Theme.titleMedium
            color: root.dark ? MediaOverlay.lightForeground : Theme.titleMediumColor
            elide: Text.ElideRight
            maximumLineCount: 1
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        AttachmentPreviewActions {
            id: actions
            anchors.right: parent.right
            anchors.rightMargin: 4
            anchors.verticalCenter: parent.verticalCenter
            controller: root.controller
            count: root.count
            foreground: root.foreground
            menuAbove: false
        }
    }

    AttachmentPreviewBody {
        id: body
        anchors.top: topBar.bottom
        anchors.topMargin: 8
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 8
        x: 8
        width: parent.width - 16
        model: previewModel
        onCloseRequested: (result) => root.finish(result)
    }
}
