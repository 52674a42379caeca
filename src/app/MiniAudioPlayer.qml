import QtQuick

// The app-wide mini player of the current audio or voice attachment. Nothing plays yet (the
// playback controller comes with the media presentation), so it takes no space at all.
Item {
    objectName: "mini-audio-player"
    implicitHeight: 0
    height: 0
    visible: false
}
