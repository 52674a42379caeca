pragma ComponentBehavior: Bound
import QtQuick
import Velmo.Controls
import Velmo.Theme
import Velmo.Chats.Media

// The picture of a video with its controls over it: the controls sit at the bottom on a gradient
// and hide 3 s after the last interaction while the video plays (never with keepControlsVisible).
// Until the item is ready a progress ring lies over the picture and the controls stay hidden.
Item {
    id: root

    required property MediaPlaybackController controller
    property var samples: []
    property var fullscreenAction: null
    property bool isFullscreen: false
    property bool keepControlsVisible: false

    signal controlsVisibilityChanged(bool visible)
    signal interaction(bool active)

    readonly property bool controlsShown: overlay.visible && root.controller.ready

    MediaOverlayVisibility {
        id: overlay
        playing: root.controller.playing
        ready: root.controller.ready
        keepControlsVisible: root.keepControlsVisible
        focused: controlsArea.activeFocus
        onVisibleChanged: root.controlsVisibilityChanged(visible)
    }

    MediaVideoView {
        id: view
        objectName: "media-video-view"
        anchors.fill: parent
        output: root.controller.videoOutput
    }

    VelmoProgressRing {
        objectName: "media-video-progress"
        anchors.centerIn: parent
        width: 32
        height: 32
        strokeWidth: 2
        color: MediaOverlay.lightForeground
        visible: !root.controller.ready
    }

    MouseArea {
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.LeftButton
        onPositionChanged: overlay.show()
        onPressed: overlay.hold(true)
        onReleased: overlay.hold(false)
        onCanceled: overlay.hold(false)
        onClicked: overlay.tap()
    }

    FocusScope {
        id: controlsArea
        objectName: "media-video-overlay"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: controls.implicitHeight + 24
        opacity: root.controlsShown ? 1 : 0
        enabled: root.controlsShown
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: VelmoMotion.effective(160) } }

        Rectangle {
            anchors.fill: parent
            gradient: Gradient {
                GradientStop { position: 0; color: Qt.rgba(MediaOverlay.scrim.r, MediaOverlay.scrim.g, MediaOverlay.scrim.b, 0) }
                GradientStop { position: 1; color: MediaOverlay.scrim }
            }
        }
        HoverHandler { onHoveredChanged: overlay.show() }
        TapHandler {
            gesturePolicy: TapHandler.DragThreshold
            grabPermissions: PointerHandler.ApprovesTakeOverByAnything
            onPressedChanged: overlay.hold(pressed)
        }
        MediaPlaybackControls {
            id: controls
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            controller: root.controller
            immersive: true
            samples: root.samples
            fullscreenAction: root.fullscreenAction
            isFullscreen: root.isFullscreen
            onInteraction: function (active) { root.interaction(active) }
        }
    }
}
