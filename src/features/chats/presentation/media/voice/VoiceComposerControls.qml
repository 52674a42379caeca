pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Shapes
import Velmo.Chats.Media
import Velmo.Chats.Media.Voice
import Velmo.Controls
import Velmo.L10n
import Velmo.Theme

// The composer's voice panel in place of the text input: the review of a finished recording, the
// pending or failure state of the recorder, or the recording row (delete, timer, live levels, then
// the lock indicator or the locked actions) with the one-second hint below it.
Item {
    id: root

    // The VoiceRecordingController of the session.
    property QtObject controller: null
    // The finished recording under review: its bytes and its waveform's samples.
    property bool hasDraft: false
    property var draftBytes
    property var draftSamples: []
    property bool locked: false
    property real cancelProgress: 0
    property real lockProgress: 0

    // The delete button: end the session and discard the recording.
    signal cancelRequested()
    // The listen button of a locked recording: finish it into the review draft.
    signal listenRequested()

    readonly property int form: panel.form

    implicitHeight: content.implicitHeight
    implicitWidth: 240

    // A player reads its inputs once: each draft gets a new one, created with its bytes.
    readonly property bool _reviewing: panel.form === VoiceRecordingPanel.Review
    function _loadReview() {
        if (_reviewing)
            reviewLoader.setSource(Qt.resolvedUrl("VoiceReviewPlayer.qml"), { bytes: draftBytes, samples: draftSamples })
        else
            reviewLoader.source = ""
    }
    on_ReviewingChanged: _loadReview()
    onDraftBytesChanged: _loadReview()
    Component.onCompleted: _loadReview()

    VoiceRecordingPanel {
        id: panel
        controller: root.controller
        hasDraft: root.hasDraft
    }

    Column {
        id: content
        width: parent.width

        Row {
            id: row
            width: parent.width
            // The review's player (its timeline with the time under it) is taller than a button:
            // the row, and with it the composer's box, takes its height.
            height: Math.max(48, deleteButton.implicitHeight,
                             root._reviewing ? reviewLoader.implicitHeight : 0)
            spacing: 0

            VelmoIconButton {
                id: deleteButton
                objectName: "cancel-voice"
                anchors.verticalCenter: parent.verticalCenter
                iconName: "delete"
                iconSize: 20
                tooltip: L10n.tr("Cancel", "Отмена")
                pressAction: function () { root.cancelRequested() }
            }

            // The compact player of the draft; a new draft gets a new player.
            Loader {
                id: reviewLoader
                objectName: "voice-review"
                visible: root._reviewing
                anchors.verticalCenter: parent.verticalCenter
                width: row.width - deleteButton.width
            }
            // The draft's bytes and samples change together, in either order: the waveform follows
            // the samples without making another player.
            Binding {
                target: reviewLoader.item
                property: "samples"
                value: root.draftSamples
                when: reviewLoader.item !== null
            }

            Row {
                objectName: "voice-pending"
                visible: panel.form === VoiceRecordingPanel.Pending
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8
                VelmoProgressRing {
                    width: 16
                    height: 16
                    anchors.verticalCenter: parent.verticalCenter
                }
                Text {
                    textFormat: Text.PlainText
                    anchors.verticalCenter: parent.verticalCenter
                    text: panel.finalizing ? L10n.tr("Finishing recording…", "Завершение записи…")
                                           : L10n.tr("Preparing microphone…", "Подготовка микрофона…")
                    color: Theme.textSecondary
                    font: Theme.bodyMedium
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }

            Text {
                objectName: "voice-failure"
                textFormat: Text.PlainText
                visible: panel.form === VoiceRecordingPanel.Failed
                anchors.verticalCenter: parent.verticalCenter
                width: row.width - deleteButton.width
                wrapMode: Text.Wrap
                color: Theme.danger
                font: Theme.bodyMedium
                text: root._failureText(panel.failure)
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }

            Row {
                id: recordingRow
                visible: panel.form === VoiceRecordingPanel.Recording
                anchors.verticalCenter: parent.verticalCenter
                width: row.width - deleteButton.width

                Item {
                    width: 9
                    height: 9
                    anchors.verticalCenter: parent.verticalCenter
                    Rectangle {
                        objectName: "voice-level-dot"
                        anchors.centerIn: parent
                        width: 6 + 3 * panel.level
                        height: width
                        radius: width / 2
                        color: panel.paused ? Theme.textMuted : Theme.danger
                        Behavior on width { NumberAnimation { duration: VelmoMotion.effective(160) } }
                    }
                }
                Item { width: 4; height: 1 }
                Text {
                    id: timer
                    objectName: "voice-timer"
                    textFormat: Text.PlainText
                    anchors.verticalCenter: parent.verticalCenter
                    text: panel.elapsedLabel
                    color: Theme.textPrimary
                    font: Theme.labelLarge
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                Item { width: 8; height: 1 }

                Column {
                    id: strip
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.max(0, recordingRow.width - 9 - 4 - timer.width - 8 - trailing.width)
                    LiveVoiceLevels {
                        objectName: "voice-levels"
                        width: parent.width
                        height: 20
                        levels: panel.levels
                        color: Theme.controlColor
                    }
                    Text {
                        objectName: "voice-slide-hint"
                        textFormat: Text.PlainText
                        visible: !root.locked && strip.width >= 90
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        opacity: 1 - 0.7 * root.cancelProgress
                        text: L10n.tr("Slide to cancel", "Сдвиньте для отмены")
                        color: Theme.textMuted
                        font: Theme.labelSmall
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                }

                Item {
                    id: trailing
                    anchors.verticalCenter: parent.verticalCenter
                    width: root.locked ? lockedActions.width : 48
                    height: root.locked ? lockedActions.height : 48

                    Item {
                        objectName: "voice-lock"
                        visible: !root.locked
                        anchors.centerIn: parent
                        width: 24
                        height: 24
                        Accessible.role: Accessible.Indicator
                        Accessible.name: L10n.tr("Slide up to lock", "Вверх для фиксации")
                        Accessible.description: panel.lockPercentOf(root.lockProgress)

                        Shape {
                            objectName: "voice-lock-ring"
                            anchors.fill: parent
                            visible: root.lockProgress > 0
                            ShapePath {
                                strokeWidth: 2
                                strokeColor: Theme.controlColor
                                fillColor: "transparent"
                                capStyle: ShapePath.RoundCap
                                PathAngleArc {
                                    centerX: 12; centerY: 12; radiusX: 11; radiusY: 11
                                    startAngle: -90
                                    sweepAngle: 360 * Math.min(1, Math.max(0, root.lockProgress))
                                }
                            }
                        }
                        VelmoIcon {
                            anchors.centerIn: parent
                            anchors.verticalCenterOffset: -4 * root.lockProgress
                            name: "lock"
                            size: 16
                            color: Theme.textMuted
                        }
                    }

                    Row {
                        id: lockedActions
                        visible: root.locked
                        VelmoIconButton {
                            objectName: "voice-pause"
                            iconSize: 20
                            iconName: panel.paused ? "play" : "pause"
                            tooltip: panel.paused ? L10n.tr("Resume", "Продолжить") : L10n.tr("Pause", "Пауза")
                            pressAction: panel.canTogglePause ? function () { panel.togglePause() } : null
                        }
                        VelmoIconButton {
                            objectName: "voice-listen"
                            iconSize: 20
                            iconName: "stop"
                            tooltip: L10n.tr("Listen", "Прослушать")
                            pressAction: panel.canFinish ? function () { root.listenRequested() } : null
                        }
                    }
                }
            }
        }

        Text {
            objectName: "voice-short-hint"
            textFormat: Text.PlainText
            visible: panel.form === VoiceRecordingPanel.Recording && !panel.canFinish
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: L10n.tr("Record for at least 1 second", "Минимальная длина записи — 1 секунда")
            color: Theme.textMuted
            font: Theme.labelSmall
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }

    function _failureText(failure) {
        switch (failure) {
        case VoiceRecordingPanel.Permission:
            return L10n.tr("Couldn't access the microphone. Check system permissions and try again.",
                           "Нет доступа к микрофону. Проверьте системные разрешения и повторите попытку.")
        case VoiceRecordingPanel.Start:
            return L10n.tr("Could not start recording. Check your microphone and try again.",
                           "Не удалось начать запись. Проверьте микрофон и повторите.")
        case VoiceRecordingPanel.Finish:
            return L10n.tr("Could not finish recording. Try recording again.",
                           "Не удалось завершить запись. Попробуйте записать ещё раз.")
        default:
            return L10n.tr("Recording interrupted: microphone unavailable. Try again.",
                           "Запись прервана: микрофон недоступен. Попробуйте ещё раз.")
        }
    }
}
