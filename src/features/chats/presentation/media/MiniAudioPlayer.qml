import QtQuick
import Velmo.Theme
import Velmo.Chats.Media

// The application-wide strip of the attachment the shared audio player holds, in the mini form of
// the audio row with its speed and close buttons. It takes no room while nothing is loaded.
Rectangle {
    id: root
    objectName: "mini-audio-player"

    color: Theme.surface
    visible: audioStatus.active
    implicitHeight: visible ? row.implicitHeight : 0

    AudioPlaybackStatus {
        id: audioStatus
        followsCurrent: true
    }

    // The row is made while something is loaded: most sessions never play a sound. (Its
    // component reads the status through its id, which qmllint cannot follow.)
    // qmllint disable unqualified
    Loader {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        active: audioStatus.active
        sourceComponent: InlineAudio {
            mini: true
            status: audioStatus
            attachment: audioStatus.attachment
        }
    }
    // qmllint enable unqualified
}
