pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Velmo.Controls
import Velmo.Theme
import Velmo.L10n
import Velmo.Chats.Media

// The control bar of one playing item: play and pause, the seek timeline, elapsed and total time,
// the speed button, on wide desktop video a mute button with a volume slider, a full-screen or
// close button when the owner offers one, and a notice once the player reported an error.
// `controller` is the item's MediaPlaybackController; every action goes through it.
Item {
    id: root

    required property MediaPlaybackController controller
    property bool immersive: false
    property bool compact: false
    property var samples: []
    property var fullscreenAction: null
    property bool isFullscreen: false

    signal interaction(bool active)

    readonly property color foreground: immersive ? MediaOverlay.lightForeground : Theme.onSurface
    readonly property color timeColor: immersive ? MediaOverlay.lightForeground : Theme.textSecondary
    readonly property real target: Theme.actionTarget
    readonly property bool hasFullscreen: typeof fullscreenAction === "function"
    readonly property bool volumeShown: controller.volumeShown(width - 24, immersive, Theme.isDesktop)
    // 0: one row, 1: time above the buttons, 2: time above wrapping buttons.
    readonly property int mode: controller.actionsMode(width - 24, timeMetrics.advanceWidth, speedMetrics.advanceWidth,
                                                       target, immersive, Theme.isDesktop, hasFullscreen)

    implicitWidth: 320
    implicitHeight: compact ? compactRow.implicitHeight : full.implicitHeight + 8

    TextMetrics {
        id: timeMetrics
        font: timeLabel.font
        text: root.controller.timeLabel
    }
    TextMetrics {
        id: speedMetrics
        font: VelmoType.font("labelLarge", 12, 600)
        text: root.controller.speedLabel
    }

    TapHandler {
        acceptedButtons: Qt.AllButtons
        gesturePolicy: TapHandler.DragThreshold
        grabPermissions: PointerHandler.ApprovesTakeOverByAnything
        onPressedChanged: root.interaction(pressed)
    }

    component PlayButton: MediaRoundButton {
        objectName: "media-play-button"
        size: 44
        dark: root.immersive
        iconName: root.controller.playing ? "pause" : "play"
        tooltip: root.controller.playing ? L10n.tr("Pause", "Пауза") : L10n.tr("Play", "Воспроизвести")
        pressAction: function () { root.controller.toggle() }
    }

    component SeekBar: MediaTimeline {
        objectName: "media-seek-timeline"
        label: L10n.tr("Seek", "Перемотка")
        value: root.controller.progress
        samples: root.samples
        seekEnabled: root.controller.seekable
        immersive: root.immersive
        onChosen: function (fraction) { root.controller.seekTo(fraction) }
        onInteraction: function (active) { root.interaction(active) }
    }

    component SpeedButton: Item {
        objectName: "media-speed-button"
        implicitWidth: Math.max(48, speedMetrics.advanceWidth + 32)
        implicitHeight: 48
        // Named by its label, as the audio rows' speed button is; what it does is its description.
        Accessible.role: Accessible.Button
        Accessible.name: root.controller.speedLabel
        Accessible.description: L10n.tr("Playback speed", "Скорость воспроизведения")
        Accessible.onPressAction: root.controller.cycleSpeed()
        activeFocusOnTab: true
        Keys.onSpacePressed: root.controller.cycleSpeed()
        Keys.onReturnPressed: root.controller.cycleSpeed()

        Rectangle {
            anchors.centerIn: parent
            width: speedText.implicitWidth + 16
            height: speedText.implicitHeight + 6
            radius: 12
            color: root.immersive ? MediaOverlay.scrim : Theme.field
            border.width: parent.activeFocus ? 2 : 0
            border.color: Theme.controlColor

            Text {
                id: speedText
                textFormat: Text.PlainText
                anchors.centerIn: parent
                text: root.controller.speedLabel
                font: speedMetrics.font
                color: root.immersive ? MediaOverlay.lightForeground : Theme.primary
            }
        }
        VelmoToolTip {
            text: L10n.tr("Playback speed", "Скорость воспроизведения")
            visible: Theme.isDesktop && speedArea.containsMouse && parent.Window.window !== null
        }
        MouseArea {
            id: speedArea
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: root.controller.cycleSpeed()
        }
    }

    component VolumeGroup: Row {
        VelmoIconButton {
            objectName: "media-mute-button"
            anchors.verticalCenter: parent.verticalCenter
            iconName: root.controller.volume > 0 ? "volume" : "volumeOff"
            iconSize: 20
            foreground: root.immersive ? MediaOverlay.lightForeground : "transparent"
            tooltip: root.controller.volume > 0 ? L10n.tr("Mute", "Выключить звук") : L10n.tr("Unmute", "Включить звук")
            pressAction: function () { root.controller.toggleMute() }
        }
        MediaTimeline {
            objectName: "media-volume-timeline"
            width: 64
            label: L10n.tr("Volume", "Громкость")
            value: root.controller.volume / 100
            immersive: true
            onChosen: function (fraction) { root.controller.setVolumeFraction(fraction) }
            onInteraction: function (active) { root.interaction(active) }
        }
    }

    component FullscreenButton: VelmoIconButton {
        objectName: "media-fullscreen-button"
        iconName: root.isFullscreen ? "collapse" : "fullscreen"
        iconSize: 20
        foreground: root.immersive ? MediaOverlay.lightForeground : "transparent"
        tooltip: root.isFullscreen ? L10n.tr("Close", "Закрыть") : L10n.tr("Full screen", "На весь экран")
        pressAction: function () {
            const action = root.fullscreenAction
            if (typeof action === "function") action()
        }
    }

    component Trailing: Row {
        SpeedButton { anchors.verticalCenter: parent.verticalCenter }
        VolumeGroup {
            visible: root.volumeShown
            anchors.verticalCenter: parent.verticalCenter
        }
        FullscreenButton {
            visible: root.hasFullscreen
            anchors.verticalCenter: parent.verticalCenter
        }
    }

    // Voice notes: the play button beside the timeline with the time under it.
    RowLayout {
        id: compactRow
        visible: root.compact
        anchors.left: parent.left
        anchors.right: parent.right
        spacing: 8

        PlayButton {}
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 0
            SeekBar { Layout.fillWidth: true }
            Text {
                objectName: "media-compact-time"
                textFormat: Text.PlainText
                text: root.controller.timeLabel
                font: timeLabel.font
                color: root.timeColor
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }

    Column {
        id: full
        visible: !root.compact
        x: 12
        y: 4
        width: root.width - 24
        spacing: 0

        SeekBar { width: parent.width }

        Text {
            id: timeLabel
            objectName: "media-time-label"
            textFormat: Text.PlainText
            visible: root.mode !== 0
            text: root.controller.timeLabel
            font: VelmoType.font("bodyMedium", 12, 400)
            lineHeight: 15
            lineHeightMode: Text.FixedHeight
            color: root.timeColor
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Item {
            width: 1
            height: root.mode !== 0 ? 4 : 0
        }

        // One row: play, the time taking the rest, the trailing actions.
        RowLayout {
            visible: root.mode === 0
            width: parent.width
            spacing: 0
            PlayButton {}
            Item { implicitWidth: 8 }
            Text {
                objectName: "media-row-time"
                textFormat: Text.PlainText
                Layout.fillWidth: true
                text: root.controller.timeLabel
                font: timeLabel.font
                color: root.timeColor
                elide: Text.ElideRight
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Trailing {}
        }
        // Below the time: play at the start, the actions at the end.
        RowLayout {
            visible: root.mode === 1
            width: parent.width
            spacing: 0
            PlayButton {}
            Item { Layout.fillWidth: true }
            Trailing {}
        }
        // Narrower still: the buttons wrap, 8 apart, runs 4 apart, centred across each run.
        VelmoWrapRow {
            objectName: "media-wrapped-actions"
            visible: root.mode === 2
            width: parent.width
            height: implicitHeight
            spacing: 8
            runSpacing: 4
            mirrored: LayoutMirroring.enabled
            PlayButton {}
            SpeedButton {}
            VolumeGroup { visible: root.volumeShown }
            FullscreenButton { visible: root.hasFullscreen }
        }

        Text {
            objectName: "media-error-notice"
            textFormat: Text.PlainText
            visible: root.controller.errorReported
            width: parent.width
            topPadding: 4
            text: L10n.attachmentFailure()
            wrapMode: Text.Wrap
            font: VelmoType.font("bodySmall", 12, 400)
            color: root.immersive ? MediaOverlay.lightForeground : Theme.error
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
        }
    }
}
