import QtQuick
import Velmo.Chats.Media

// The compact player of a voice draft under review: from its start, paused, at normal speed.
// Its bytes and samples are given when it is created.
MediaPlayback {
    isVideo: false
    compact: true
    autoplay: false
    isFullscreen: false
    keepControlsVisible: false
}
