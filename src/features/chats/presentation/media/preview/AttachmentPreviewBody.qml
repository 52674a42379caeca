import QtQuick
import QtQuick.Templates as T
import Velmo.Chats.Media.Preview
import Velmo.Chats.Editor
import Velmo.Controls
import Velmo.L10n
import Velmo.Theme

// The preview's body, the same in the dialog and on the phones' page: the staged items as a list
// of files or as the mosaic, the status line (the progress while busy, else the failure) and the
// caption with the send button, its counter and its notice. It takes the keyboard when the preview
// opens, in the caption (typing writes it, Return sends, Escape cancels); Ctrl+V or Meta+V
// outside the caption pastes attachments, else text into the caption.
FocusScope {
    id: root

    property AttachmentPreviewModel model: null
    // The caption's editor, which the model joins to the controller's caption.
    readonly property alias captionEditor: captionField.model
    // The caption's field: the keyboard's place in the preview.
    readonly property Item captionItem: captionField

    readonly property AttachmentPreviewController controller: model ? model.controller : null
    readonly property bool onlyFiles: !controller || controller.onlyFiles
    readonly property int count: controller ? controller.count : 0

    // The preview closes: true once sent, false when it closes itself (Cancel, or no items left).
    signal closeRequested(bool result)

    // Cancel does nothing while the items are being sent.
    function cancel() {
        if (!controller || !controller.sending) closeRequested(false)
    }

    objectName: "attachment-preview-body"
    focus: true

    Connections {
        target: root.controller
        function onSent() { root.closeRequested(true) }
    }
    // Dismissal waits for the frame that asked for it.
    Timer {
        interval: 0
        running: root.controller !== null && root.controller.shouldDismiss
        onTriggered: root.closeRequested(false)
    }

    Keys.onPressed: (event) => {
        if (root.controller && root.controller.handlePreviewKey(event.key, event.modifiers, event.isAutoRepeat,
                                                                captionField.activeFocus))
            event.accepted = true
    }

    // The items: a list of files, or the mosaic.
    Item {
        id: selection
        width: parent.width
        height: Math.max(0, parent.height - status.height - captionBar.height - 8)

        // As high as its rows, up to three of them; more scroll inside it.
        AttachmentPreviewFiles {
            width: parent.width
            height: Math.min(parent.height, Math.min(count, 3) * rowHeight)
            visible: root.onlyFiles
            rows: root.model.fileRows
            itemIds: root.model.itemIds
            editable: root.controller !== null && root.controller.canEdit
            moveAction: (from, to) => root.controller.move(from, to)
            removeAction: (id) => root.controller.requestRemove(id)
        }
        AttachmentPreviewGallery {
            anchors.fill: parent
            visible: !root.onlyFiles
            mosaic: root.model.mosaic
            repository: root.model.repository
            itemCount: root.count
            editable: root.controller !== null && root.controller.canEdit
            moveAction: (from, to) => root.controller.move(from, to)
            removeAction: (id) => root.controller.requestRemove(id)
        }
    }

    // The status line: the progress while busy, else the failure and the files a pick left out.
    Item {
        id: status
        objectName: "attachment-status"
        anchors.bottom: captionBar.top
        anchors.bottomMargin: 4
        width: parent.width
        height: notices.visible ? notices.implicitHeight : 4
        readonly property bool showsFailure: root.controller !== null && !root.controller.busy
                                             && root.controller.failureNotice
        readonly property bool showsLeftOut: root.controller !== null && !root.controller.busy
                                             && root.controller.leftOut > 0
        // An indeterminate bar: a segment that runs along a soft track.
        Rectangle {
            objectName: "attachment-progress"
            width: parent.width
            height: 4
            radius: 2
            clip: true
            color: Theme.accentSoft
            visible: root.controller !== null && root.controller.busy
            Accessible.role: Accessible.ProgressBar
            Accessible.name: L10n.tr("Sending", "Отправка")
            Rectangle {
                id: progressSegment
                width: parent.width * 0.3
                height: parent.height
                radius: 2
                color: Theme.accent
                x: (parent.width - width) / 2
                NumberAnimation on x {
                    from: -progressSegment.width
                    to: status.width
                    duration: 1200
                    loops: Animation.Infinite
                    running: progressSegment.parent.visible && !Theme.animationsDisabled
                }
            }
        }
        Column {
            id: notices
            width: parent.width
            visible: status.showsFailure || status.showsLeftOut
            Text {
                id: failureText
                objectName: "attachment-failure"
                textFormat: Text.PlainText
                width: parent.width
                visible: status.showsFailure
                text: root.controller !== null && root.controller.sizeLimitNotice ? L10n.attachmentSizeLimit()
                                                                                  : L10n.attachmentFailure()
                wrapMode: Text.Wrap
                font: VelmoType.font("bodySmall", 12, 400)
                color: Theme.error
                Accessible.role: Accessible.AlertMessage
                Accessible.name: text
            }
            Text {
                id: leftOutText
                objectName: "attachment-left-out"
                textFormat: Text.PlainText
                width: parent.width
                visible: status.showsLeftOut
                text: root.controller !== null
                      ? L10n.attachmentsLeftOut(root.controller.leftOut, root.controller.selectionLimit) : ""
                wrapMode: Text.Wrap
                font: VelmoType.font("bodySmall", 12, 400)
                color: Theme.textSecondary
                Accessible.role: Accessible.AlertMessage
                Accessible.name: text
            }
        }
    }

    // The caption with the send button, its counter and its notice.
    Rectangle {
        id: captionBar
        objectName: "attachment-caption-bar"
        anchors.bottom: parent.bottom
        width: parent.width
        height: captionColumn.implicitHeight + 8
        radius: 20
        color: Theme.field

        Column {
            id: captionColumn
            x: 4
            y: 4
            width: parent.width - 8
            Row {
                width: parent.width
                Flickable {
                    id: captionFlick
                    objectName: "attachment-caption-scroll"
                    width: parent.width - sendButton.width
                    height: Math.max(40, Math.min(100, captionField.implicitHeight))
                    anchors.bottom: parent.bottom
                    contentWidth: width
                    contentHeight: captionField.implicitHeight
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds
                    interactive: contentHeight > height
                    T.TextArea.flickable: MessageEditorField {
                        id: captionField
                        objectName: "attachment-caption"
                        focus: true
                        topPadding: 10
                        bottomPadding: 10
                        leftPadding: 12
                        rightPadding: 12
                        hintText: Theme.textScaleFactor * 16 > 22 ? L10n.tr("Caption", "Подпись")
                                                                   : L10n.tr("Add a caption…", "Добавить подпись…")
                        Connections {
                            target: captionField.model
                            function onSendRequested() { if (root.controller) root.controller.requestSend() }
                        }
                    }
                }
                VelmoIconButton {
                    id: sendButton
                    objectName: "attachment-send"
                    anchors.bottom: parent.bottom
                    filled: true
                    iconName: "send"
                    iconSize: 20
                    tooltip: L10n.tr("Send message", "Отправить сообщение")
                    enabled: root.controller !== null && root.controller.canSend
                    pressAction: () => root.controller.requestSend()
                }
            }
            Text {
                objectName: "attachment-caption-counter"
                textFormat: Text.PlainText
                width: parent.width
                visible: text.length > 0
                text: root.controller ? root.controller.captionCounter : ""
                horizontalAlignment: Text.AlignRight
                font: VelmoType.font("bodySmall", 12, 400)
                color: Theme.textSecondary
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Text {
                objectName: "attachment-caption-notice"
                textFormat: Text.PlainText
                width: parent.width
                visible: text.length > 0
                text: MessageNotices.text(root.model.captionNotice)
                wrapMode: Text.Wrap
                font: VelmoType.font("bodySmall", 12, 400)
                color: Theme.error
                Accessible.role: Accessible.AlertMessage
                Accessible.name: text
            }
        }
    }
}
