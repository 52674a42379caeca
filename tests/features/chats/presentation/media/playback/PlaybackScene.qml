import QtQuick
import Velmo.Theme
import Velmo.Chats.Media

// The players for the screenshots: a video playing with its controls over it, an audio file's
// player and a voice note's compact player with its waveform.
Rectangle {
    id: root

    // Set by the screenshot tool: {video, audio, waveform}.
    readonly property var media: playbackMedia

    color: Theme.background

    Flow {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 24

        Rectangle {
            width: Math.min(640, root.width - 48)
            height: width * 9 / 16
            color: "black"
            MediaPlayback {
                objectName: "shot-video"
                anchors.fill: parent
                isVideo: true
                path: root.media.video
                autoplay: true
                fullscreenAction: function () {}
            }
        }
        Column {
            width: Math.min(420, root.width - 48)
            spacing: 16
            Rectangle {
                width: parent.width
                height: 120
                radius: 16
                color: Theme.surfaceContainer
                MediaPlayback {
                    objectName: "shot-audio"
                    anchors.fill: parent
                    path: root.media.audio
                }
            }
            Rectangle {
                width: parent.width
                height: 80
                radius: 16
                color: Theme.surfaceContainer
                MediaPlayback {
                    objectName: "shot-voice"
                    anchors.fill: parent
                    anchors.leftMargin: 12
                    anchors.rightMargin: 12
                    path: root.media.audio
                    compact: true
                    samples: root.media.waveform
                }
            }
        }
    }
}
