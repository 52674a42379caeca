import QtQuick
import Velmo.Theme
import Velmo.Chats.Media

// The application-wide strip of the attachment the shared audio player holds, in the mini form of
// the audio row with its speed and close buttons. It takes no room while nothing is loaded.
Rectangle {
    id: root
    objectName: "mini-audio-player"

    color: Theme.surface
    visible: status.active
    implicitHeight: visible ? row.implicitHeight : 0

    AudioPlaybackStatus {
        id: status
        followsCurrent: true
    }

    InlineAudio {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        mini: true
        status: status
        attachment: status.attachment
    }
}
