import QtQuick
import QtQuick.Templates as T
import Velmo.Chats.Composer
import Velmo.Chats.Editor
import Velmo.Chats.Media.Preview
import Velmo.Chats.Media.Voice
import Velmo.Controls
import Velmo.Theme
import Velmo.L10n

// The composer at the foot of an open conversation: the reply or edit bar, the input box with the
// editor (or, during a voice note, the voice panel in its place), the send (or, with nothing to
// send and during a recording, the record) button and the inline notice. Every decision comes from
// MessageComposerModel; this file only lays it out.
FocusScope {
    id: root

    property string chatId
    property var dismissal: null
    property OutgoingMessageTransitionCoordinator coordinator: null
    // The height the conversation column allows at the composer's place.
    property real availableHeight: 400

    readonly property MessageComposerModel model: composerModel
    readonly property real contentLimit: ComposerRules.heightLimit(Theme.isDesktop, availableHeight, 0)
    readonly property real lineHeight: Math.max(1, editorField.font.pixelSize * 20 / 14)
    readonly property bool noticeAbove: ComposerRules.noticeAbove(contentLimit)
    readonly property real horizontalMargin: ComposerRules.horizontalMargin(Theme.isDesktop, availableHeight)
    readonly property real verticalMargin: ComposerRules.verticalMargin(Theme.isDesktop, availableHeight)
    // On a phone with large text the editor takes the box's whole width and its buttons move to
    // a line of their own under it.
    readonly property bool stacked: ComposerRules.stacked(Theme.isDesktop, Theme.textScaleFactor, contentLimit)

    readonly property string noticeText: MessageNotices.text(composerModel.notice)

    function focusEditor() {
        editorField.forceActiveFocus()
    }

    // The emoji session of the current chat opens at the emoji button, gives the focus back to the
    // editor, and counts the input row as part of its popover.
    function _attachEmoji() {
        const session = composerModel.emojiSession
        if (!session) return
        session.anchor = emojiButton
        session.editorFocus = editorField
        session.tapRegion.add(inputRow)
    }
    Component.onCompleted: _attachEmoji()

    objectName: Theme.isDesktop ? "desktop-message-composer-panel" : "mobile-message-composer-panel"
    implicitHeight: panel.implicitHeight + 2 * verticalMargin

    AttachmentPreviewOpener {
        id: previewOpener
    }
    MobileAttachmentSheetOpener {
        id: sheetOpener
    }

    MessageComposerModel {
        id: composerModel
        previewOpener: previewOpener
        sheetOpener: sheetOpener
        chatId: root.chatId
        dismissal: root.dismissal
        coordinator: root.coordinator
        editor: editorField.model
        editorItem: editorField
        desktop: Theme.isDesktop
        onFocusRequested: editorField.forceActiveFocus()
        onEmojiSessionChanged: root._attachEmoji()
        // A recording starts: the editor lets go of the keyboard (the record button keeps it).
        onEditorReleaseRequested: {
            if (editorField.activeFocus)
                recordButton.forceActiveFocus()
        }
        // The voice panel went: a control of it that held the keyboard is hidden now, and the
        // editor takes the keyboard back (a record button that still shows keeps it).
        onVoiceEnded: {
            const focused = root.Window.activeFocusItem
            if (!focused || !focused.visible || voicePanel.activeFocus)
                editorField.forceActiveFocus()
        }
        onShortVoiceNotice: VelmoUi.showSnackBar(root, L10n.tr("Recording too short. Record a voice message at least 1 second long.",
                                                               "Слишком короткая запись. Запишите голосовое длиной хотя бы 1 секунду."))
        onVoiceSendFailed: VelmoUi.showSnackBar(root, L10n.attachmentFailure())
        onAttachmentFailed: (sizeLimit) => VelmoUi.showSnackBar(root, sizeLimit ? L10n.attachmentSizeLimit()
                                                                           : L10n.attachmentFailure())
    }

    // A covered or hidden route ends a recording (the window losing focus does so in the model).
    onVisibleChanged: {
        if (!visible)
            composerModel.cancelVoice()
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.background
    }

    Column {
        id: panel
        x: root.horizontalMargin + (Theme.isDesktop ? 24 : 0)
        y: root.verticalMargin
        width: root.width - 2 * x
        topPadding: Theme.isDesktop ? 12 : 0
        bottomPadding: Theme.isDesktop ? 12 : 0

        // The reply or edit bar.
        Item {
            id: contextBar
            objectName: "message-context-bar"
            width: panel.width
            height: visible ? 48 : 0
            visible: composerModel.context !== "none"

            Rectangle {
                y: 0
                width: 3
                height: 40
                radius: 1.5
                color: Theme.controlColor
            }
            Column {
                objectName: "message-context"
                x: 15
                y: 2
                width: contextBar.width - x - cancelContext.width - 8
                Accessible.role: Accessible.StaticText
                Accessible.name: contextTitle.text + ": " + contextPreview.text
                Text {
                    id: contextTitle
                    objectName: "message-context-title"
                    textFormat: Text.PlainText
                    Accessible.ignored: true
                    width: parent.width
                    text: composerModel.context === "edit" ? L10n.tr("Editing message", "Редактирование сообщения")
                                                           : L10n.tr("Reply to ", "Ответ: ") + composerModel.replyAuthor
                    font: Theme.labelLarge
                    color: Theme.controlColor
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                Text {
                    id: contextPreview
                    objectName: "message-context-preview"
                    textFormat: Text.PlainText
                    Accessible.ignored: true
                    width: parent.width
                    text: composerModel.contextPreview
                    font: Theme.bodySmall
                    color: Theme.textSecondary
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
            }
            VelmoIconButton {
                id: cancelContext
                objectName: "cancel-message-context"
                anchors.right: parent.right
                y: (40 - height) / 2
                iconName: "close"
                iconSize: 20
                tooltip: composerModel.context === "edit" ? L10n.tr("Cancel editing", "Отменить редактирование")
                                                          : L10n.tr("Cancel reply", "Отменить ответ")
                pressAction: function () { composerModel.cancelContext() }
            }
        }

        Text {
            objectName: "message-composer-notice"
            textFormat: Text.PlainText
            visible: root.noticeAbove && text.length > 0
            width: panel.width
            topPadding: 4
            bottomPadding: 4
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            maximumLineCount: 3
            elide: Text.ElideRight
            font: Theme.labelSmall
            color: Theme.danger
            text: root.noticeText
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
        }

        Row {
            id: inputRow
            objectName: "message-composer-input-row"
            width: panel.width
            spacing: 8

            Rectangle {
                id: inputBox
                width: inputRow.width - inputRow.spacing - trailing.width
                height: composerModel.voiceActive ? Math.max(48, voicePanel.implicitHeight)
                      : root.stacked ? editorFlick.height + 24 + stackedControls.height
                                     : Math.max(48, editorFlick.height + 24)
                radius: 23
                color: Theme.field
                anchors.bottom: parent.bottom

                // Kept alive under a voice note, but neither shown nor focusable.
                Flickable {
                    id: editorFlick
                    objectName: "message-composer-scroll"
                    visible: !composerModel.voiceActive
                    enabled: visible
                    x: root.stacked ? 16 : 4 + attachSlot.width
                    y: 12
                    // In one line the attach button starts the box and the emoji button ends it;
                    // stacked, both sit on the line below.
                    width: root.stacked ? inputBox.width - 32 : inputBox.width - x - 4 - emojiButton.width
                    height: ComposerRules.editorHeight(root.lineHeight, editorField.contentHeight,
                                                      ComposerRules.maxTextHeight(root.contentLimit, root.stacked))
                    contentWidth: width
                    contentHeight: editorField.implicitHeight
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds
                    interactive: contentHeight > height

                    T.TextArea.flickable: MessageEditorField {
                        id: editorField
                        topPadding: 0
                        bottomPadding: 0
                        leftPadding: root.stacked ? 0 : 12
                        rightPadding: root.stacked ? 0 : 12
                        hintText: root.stacked ? L10n.tr("Message", "Сообщение") : L10n.tr("Message…", "Сообщение…")
                        focus: true
                        onLinkActivated: link => composerModel.openEditorLink(link)
                    }
                }

                // The stacked layout's line under the editor: the attach button at the start, the
                // emoji button at the end. It takes room only once it holds a button.
                Item {
                    id: stackedControls
                    objectName: "message-composer-stacked-controls"
                    anchors.bottom: parent.bottom
                    x: 4
                    width: inputBox.width - 8
                    height: root.stacked && children.length > 0 && !composerModel.voiceActive ? 48 : 0
                    visible: height > 0
                }

                // The attach button: on a desktop the paper clip with its menu of sources, on a phone
                // a plain button that opens the attachment sheet.
                Item {
                    id: attachSlot
                    parent: root.stacked ? stackedControls : inputBox
                    visible: !composerModel.voiceActive
                    x: root.stacked ? 0 : 4
                    anchors.bottom: parent.bottom
                    width: visible ? attachButton.width : 0
                    height: 48

                    DesktopAttachmentButton {
                        id: attachButton
                        visible: Theme.isDesktop
                        anchors.verticalCenter: parent.verticalCenter
                        attachEnabled: composerModel.canAttach
                        returnFocus: editorField
                        onAttachRequested: composerModel.attach()
                        onChooseRequested: source => composerModel.attachFrom(source)
                    }
                    VelmoIconButton {
                        objectName: "message-attach-mobile"
                        visible: !Theme.isDesktop
                        anchors.verticalCenter: parent.verticalCenter
                        iconName: "attachment"
                        iconSize: 20
                        tooltip: L10n.tr("Attach file", "Прикрепить файл")
                        pressAction: composerModel.canAttach ? function () { composerModel.attach() } : null
                    }
                }

                // Opens the emoji popover (the dock on a phone); picks go in at the caret.
                VelmoIconButton {
                    id: emojiButton
                    objectName: "message-emoji"
                    parent: root.stacked ? stackedControls : inputBox
                    visible: !composerModel.voiceActive
                    anchors.right: parent.right
                    anchors.rightMargin: 2
                    anchors.bottom: parent.bottom
                    anchors.bottomMargin: (48 - height) / 2
                    iconName: "smile"
                    iconSize: 20
                    tooltip: L10n.tr("Emoji", "Эмодзи")
                    pressAction: composerModel.emojiSession ? function () { composerModel.emojiSession.toggle(root) } : null
                }

                // The voice note in place of the text input.
                VoiceComposerControls {
                    id: voicePanel
                    objectName: "composer-voice-panel"
                    visible: composerModel.voiceActive
                    x: 4
                    width: inputBox.width - 8 - (inputBox.radius - 4)
                    anchors.verticalCenter: parent.verticalCenter
                    controller: composerModel.voiceController
                    hasDraft: composerModel.hasVoiceDraft
                    draftBytes: composerModel.voiceDraftBytes
                    draftSamples: composerModel.voiceDraftSamples
                    locked: composerModel.voiceLocked
                    cancelProgress: composerModel.voiceCancelProgress
                    lockProgress: composerModel.voiceLockProgress
                    onCancelRequested: composerModel.cancelVoice()
                    onListenRequested: composerModel.reviewVoice()
                }
            }

            Item {
                id: trailing
                width: Math.max(sendButton.implicitWidth, recordButton.implicitWidth)
                height: Math.max(sendButton.implicitHeight, recordButton.implicitHeight)
                anchors.bottom: parent.bottom
                anchors.bottomMargin: (48 - height) / 2

                VelmoIconButton {
                    id: sendButton
                    objectName: "send-message"
                    filled: true
                    iconSize: 20
                    visible: !composerModel.showsRecord
                    opacity: visible ? 1 : 0
                    scale: visible ? 1 : 0.86
                    iconName: composerModel.editing ? "check" : "send"
                    tooltip: composerModel.editing ? L10n.tr("Save message", "Сохранить сообщение")
                                                   : L10n.tr("Send message", "Отправить сообщение")
                    pressAction: composerModel.voiceActive
                                 ? (composerModel.canSendVoice ? function () { composerModel.sendVoice() } : null)
                                 : (composerModel.canSend ? function () { composerModel.send() } : null)
                    Behavior on scale { NumberAnimation { duration: VelmoMotion.effective(160); easing.type: Easing.OutCubic } }
                }
                // Records a voice note: tap for a locked recording (also through its accessibility
                // action), or hold; during a recording a tap sends it.
                VoiceRecordButton {
                    id: recordButton
                    objectName: "composer-voice-action"
                    visible: composerModel.showsRecord
                    opacity: visible ? 1 : 0
                    scale: visible ? 1 : 0.86
                    recording: composerModel.recording
                    tapEnabled: composerModel.recordTapEnabled
                    holdEnabled: composerModel.recordHoldEnabled
                    onTapped: composerModel.recordOrSend()
                    onHoldStarted: composerModel.holdVoice()
                    onHoldMoved: offset => composerModel.moveVoice(offset)
                    onHoldEnded: composerModel.releaseVoice()
                    onHoldCanceled: composerModel.cancelVoiceGesture()
                    Behavior on scale { NumberAnimation { duration: VelmoMotion.effective(160); easing.type: Easing.OutCubic } }
                }
            }
        }

        Text {
            objectName: "message-composer-notice"
            textFormat: Text.PlainText
            visible: !root.noticeAbove && text.length > 0
            width: panel.width
            topPadding: 4
            bottomPadding: 4
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            maximumLineCount: 3
            elide: Text.ElideRight
            font: Theme.labelSmall
            color: Theme.danger
            text: root.noticeText
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
        }
    }
}
