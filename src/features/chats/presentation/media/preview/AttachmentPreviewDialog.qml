import QtQuick
import Velmo.Chats.Media.Preview
import Velmo.Controls
import Velmo.L10n

// The dialog between choosing attachments and sending them: the count, "Add" and the options,
// the staged items as a list of files or as the mosaic, the status line and the caption with the
// send button. It finishes with true once sent, false when it closes itself (Cancel, or the last
// item removed). Every decision comes from AttachmentPreviewModel and its controller. The phones
// show the same model as a full page (AttachmentPreviewPage).
VelmoFormSurface {
    id: root

    // The preparation session (the opener closes it once the dialog has gone) and its chat.
    property var session: null
    property string chatId
    // The composer's draft (the first caption) and reply, as the opener was given them.
    property var draft

    readonly property AttachmentPreviewController controller: previewModel.controller
    readonly property real windowWidth: root.Window.window ? root.Window.width : 1280
    readonly property real windowHeight: root.Window.window ? root.Window.height : 800
    readonly property real boxWidth: previewModel.boxWidth
    readonly property real boxHeight: previewModel.boxHeight
    readonly property bool onlyFiles: !controller || controller.onlyFiles
    readonly property int count: controller ? controller.count : 0
    // Room for the form's title, spacing and action row around the body.
    readonly property real chromeHeight: 24 + 24 + 16 + 24 + 40 + 24
    // The body gets the box less the box's own 56-high bar: this form's title and actions come on
    // top of it, so the files and the mosaic keep the room the box gives them.
    readonly property real bodyHeight: Math.max(0, Math.min(boxHeight - 56, availableHeight - chromeHeight))

    title: L10n.mediaSelectionCount(count)
    bodyWidth: boxWidth - 48
    availableHeight: Math.max(0, windowHeight - 64)
    implicitHeight: Math.min(availableHeight, bodyHeight + chromeHeight)
    dismissible: !controller || !controller.sending
    keyboardHome: body.captionItem
    objectName: "attachment-preview-dialog"

    actions: [
        // "Add" and the options sit with Cancel: the items get the height a row of their own would take.
        AttachmentPreviewActions {
            controller: root.controller
            count: root.count
        },
        VelmoButton {
            objectName: "attachment-cancel"
            variant: "text"
            text: L10n.tr("Cancel", "Отмена")
            enabled: !root.controller || !root.controller.sending
            onClicked: body.cancel()
        }
    ]

    AttachmentPreviewModel {
        id: previewModel
        session: root.session
        chatId: root.chatId
        draft: root.draft
        editor: body.captionEditor
        windowWidth: root.windowWidth
        windowHeight: root.windowHeight
    }

    AttachmentPreviewBody {
        id: body
        model: previewModel
        height: root.bodyHeight
        onCloseRequested: (result) => root.finish(result)
    }
}
