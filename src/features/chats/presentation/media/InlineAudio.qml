pragma ComponentBehavior: Bound

import QtQuick
import Velmo.Controls
import Velmo.Theme
import Velmo.L10n
import Velmo.Chats.Media

// The row of an audio file or a voice note, driving the application's shared audio player: the
// play button, the title, the timeline (a voice note's waveform) and the status line, then the
// speed button. In the mini form (the mini player) a voice note reads "Voice message", there is
// no timeline, and the speed and close buttons follow. Until the player holds this attachment the
// row reads from zero to the attachment's own duration with the timeline disabled.
Item {
    id: root

    property var attachment
    property bool mini: false
    // The status the row reads; the mini player hands over the one that follows the player.
    property AudioPlaybackStatus status: ownStatus

    implicitWidth: 280
    implicitHeight: Math.max(playButton.tapSide, details.implicitHeight)

    AudioPlaybackStatus {
        id: ownStatus
        attachment: root.mini ? null : root.attachment
    }

    MediaRoundButton {
        id: playButton
        objectName: "inline-audio-play"
        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
        size: 44
        dark: false
        busy: root.status.owned && root.status.loading
        iconName: root.status.owned && root.status.failed ? "warning" : root.status.playing ? "pause" : "play"
        tooltip: root.status.playing ? L10n.tr("Pause", "Пауза") : L10n.tr("Play", "Воспроизвести")
        pressAction: busy ? null : function() { root.status.toggle() }
    }

    Column {
        id: details
        anchors.left: playButton.right
        anchors.leftMargin: 8
        anchors.right: trailing.left
        anchors.verticalCenter: parent.verticalCenter
        Text {
            objectName: "inline-audio-title"
            visible: root.mini || !root.status.voice
            width: parent.width
            text: root.status.voice ? L10n.tr("Voice message", "Голосовое сообщение") : root.status.name
            font: Theme.bodyMedium
            color: Theme.textPrimary
            elide: Text.ElideRight
            maximumLineCount: 1
            textFormat: Text.PlainText
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        MediaTimeline {
            objectName: "inline-audio-timeline"
            visible: !root.mini
            width: parent.width
            height: 36
            trackHeight: 36
            label: L10n.tr("Seek", "Перемотка")
            immersive: false
            value: root.status.progress
            samples: root.status.waveform
            seekEnabled: root.status.seekable
            onChosen: (fraction) => root.status.seekTo(fraction)
        }
        Text {
            objectName: "inline-audio-status"
            width: parent.width
            text: root.status.owned && root.status.failed
                  ? L10n.tr("Couldn't read or save the attachment. Check access and try again.",
                            "Не удалось прочитать или сохранить вложение. Проверьте доступ и повторите попытку.")
                  : root.status.owned && root.status.loading ? L10n.tr("Loading", "Загрузка") : root.status.timeText
            font.pixelSize: 12
            lineHeight: 1.25
            color: Theme.textSecondary
            elide: Text.ElideRight
            textFormat: Text.PlainText
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }

    Row {
        id: trailing
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        // The speed and the close button are made when they first show: a voice note in a
        // history shows neither until it plays. (Made here rather than by loaders: a loader cannot
        // make a component bound to this file.)
    }

    property Item _speedButton: null
    property Item _closeButton: null
    readonly property bool _trailingShown: root.mini || root.status.owned
    on_TrailingShownChanged: _makeTrailing()
    Component.onCompleted: _makeTrailing()
    function _makeTrailing() {
        if (!root._trailingShown || root._speedButton) return
        root._speedButton = speedComponent.createObject(trailing) as Item
        root._closeButton = closeComponent.createObject(trailing) as Item
    }

    Component {
        id: speedComponent
        VelmoButton {
            objectName: "inline-audio-speed"
            visible: root.mini || root.status.owned
            variant: "text"
            text: root.mini ? root.status.miniSpeedLabel : root.status.speedLabel
            // Sized here, so the button's own style does not apply: the family is named again.
            font.family: Theme.fontFamily
            font.pixelSize: 12
            font.weight: Font.DemiBold
            // Named by its label, as the video player's speed button is; what it does is its
            // description (and its tooltip there).
            Accessible.description: L10n.tr("Playback speed", "Скорость воспроизведения")
            onClicked: root.status.cycleSpeed()
        }
    }

    Component {
        id: closeComponent
        VelmoIconButton {
            objectName: "inline-audio-close"
            visible: root.mini
            iconName: "close"
            iconSize: 20
            tooltip: L10n.tr("Close", "Закрыть")
            pressAction: function() { root.status.stop() }
        }
    }
}
