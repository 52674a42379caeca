pragma ComponentBehavior: Bound
import QtQuick
import Velmo.Chats.Media

// The player of one audio or video item: the loading or failure panel, then the controls (audio)
// or the picture with the controls over it (video). It plays a file at `path`, or `bytes` through
// a temporary preview file; it takes over `lease` (released when the playback is over) and
// attaches its playback to `handle`. The inputs are read once: give the control a new identity to
// start over. It pauses when the application leaves the foreground or the control is hidden, and
// never resumes by itself.
Item {
    id: root

    property string path
    property var bytes
    property bool isVideo: false
    property var lease
    property MediaPlaybackHandle handle
    property var initialSnapshot
    property bool autoplay: false
    property bool compact: false
    property var samples: []
    property bool isFullscreen: false
    property var fullscreenAction: null
    property bool keepControlsVisible: false
    property var retryAction: null

    signal controlsVisibilityChanged(bool visible)
    signal interaction(bool active)

    readonly property alias controller: playback
    readonly property real aspectRatio: playback.aspectRatio

    implicitWidth: 320
    implicitHeight: isVideo ? width / Math.max(0.1, aspectRatio) : Math.max(64, audioControls.implicitHeight)

    MediaPlaybackController {
        id: playback
        path: root.path
        bytes: root.bytes === undefined ? new ArrayBuffer(0) : root.bytes
        isVideo: root.isVideo
        lease: root.lease
        handle: root.handle
        initialSnapshot: root.initialSnapshot
        autoplay: root.autoplay
        sectionActive: root.visible
    }

    MediaStatusPanel {
        objectName: "media-playback-status"
        anchors.fill: parent
        visible: playback.phase === MediaPlaybackController.Loading || playback.phase === MediaPlaybackController.Failed
        failed: playback.phase === MediaPlaybackController.Failed
        dark: root.isVideo
        retryAction: root.retryAction
    }

    // Video: the picture fills the box (full screen) or keeps its aspect ratio inside it.
    Item {
        anchors.fill: parent
        visible: playback.phase === MediaPlaybackController.Player && playback.hasPicture

        MediaVideoSurface {
            objectName: "media-video-surface"
            anchors.centerIn: parent
            width: root.isFullscreen ? parent.width : Math.min(parent.width, parent.height * root.aspectRatio)
            height: root.isFullscreen ? parent.height : width / Math.max(0.1, root.aspectRatio)
            controller: playback
            samples: root.samples
            fullscreenAction: root.fullscreenAction
            isFullscreen: root.isFullscreen
            keepControlsVisible: root.keepControlsVisible
            onControlsVisibilityChanged: function (visible) { root.controlsVisibilityChanged(visible) }
            onInteraction: function (active) { root.interaction(active) }
        }
    }

    // Audio: the controls alone, once ready.
    MediaPlaybackControls {
        id: audioControls
        objectName: "media-audio-controls"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        visible: playback.phase === MediaPlaybackController.Player && !playback.hasPicture
        controller: playback
        compact: root.compact
        samples: root.samples
        fullscreenAction: root.fullscreenAction
        isFullscreen: root.isFullscreen
        onInteraction: function (active) { root.interaction(active) }
    }
}
