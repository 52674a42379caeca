pragma ComponentBehavior: Bound
import QtQuick
import Velmo.Chats.Media

// The player of a stored video attachment: leases the file from the media file cache and plays
// it; after a failure "Try again" leases anew and starts paused where the failed player stood.
Item {
    id: root

    property var attachment
    property MediaPlaybackHandle handle
    property var initialSnapshot
    property bool autoplay: false
    property bool isFullscreen: false
    property var fullscreenAction: null
    property bool keepControlsVisible: false

    signal controlsVisibilityChanged(bool visible)
    signal interaction(bool active)

    readonly property alias source: video

    implicitWidth: 320
    implicitHeight: 180

    CachedVideoController {
        id: video
        attachment: root.attachment
        handle: root.handle
        initialSnapshot: root.initialSnapshot
    }

    MediaStatusPanel {
        objectName: "cached-video-status"
        anchors.fill: parent
        visible: video.status === CachedVideoController.Loading || video.status === CachedVideoController.Failed
        failed: video.status === CachedVideoController.Failed
        dark: true
        retryAction: function () { video.retry() }
    }

    // A new player for every source (a retry, another attachment or cache), and only then.
    Repeater {
        model: video.playerKey > 0 ? [video.playerKey] : []
        delegate: MediaPlayback {
            width: root.width
            height: root.height
            path: video.path
            isVideo: true
            lease: video.lease
            handle: video.handle
            initialSnapshot: video.effectiveSnapshot
            autoplay: root.autoplay
            isFullscreen: root.isFullscreen
            fullscreenAction: root.fullscreenAction
            keepControlsVisible: root.keepControlsVisible
            retryAction: function () { video.retry() }
            onControlsVisibilityChanged: function (visible) { root.controlsVisibilityChanged(visible) }
            onInteraction: function (active) { root.interaction(active) }
        }
    }
}
