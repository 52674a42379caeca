pragma ComponentBehavior: Bound
import QtQuick
import Velmo.Theme
import Velmo.Chats.Media

// A horizontal media slider: the seek bar, the volume slider and a voice note's waveform. It shows
// `value` (0..1) and reports the user's choice through `chosen(fraction)`, once per tap, drag or
// key press; `interaction(active)` tells when a tap or drag starts and ends. Without `seekEnabled`
// it takes no input, no focus and offers no accessibility actions.
Item {
    id: root

    property real value: 0
    property string label
    property var samples: []
    property bool seekEnabled: true
    property bool immersive: false
    property real trackHeight: 48

    readonly property color activeColor: immersive ? MediaOverlay.lightForeground : Theme.primary
    readonly property color inactiveColor: immersive ? Qt.rgba(0xC5 / 255, 0xBF / 255, 0xCD / 255, 0.4)
                                                     : Qt.rgba(Theme.onSurface.r, Theme.onSurface.g, Theme.onSurface.b, 0.2)
    readonly property alias shown: track.shown
    readonly property alias barCount: track.barCount

    signal chosen(real fraction)
    signal interaction(bool active)

    implicitWidth: 160
    implicitHeight: Math.max(trackHeight, 48)
    activeFocusOnTab: seekEnabled
    focus: false

    Accessible.role: Accessible.Slider
    Accessible.name: label
    Accessible.description: track.percent(track.shown)
    Accessible.focusable: seekEnabled
    Accessible.onIncreaseAction: if (root.seekEnabled && track.shown < 1) track.step(1)
    Accessible.onDecreaseAction: if (root.seekEnabled && track.shown > 0) track.step(-1)

    Keys.onPressed: function (event) {
        if (event.isAutoRepeat) {
            event.accepted = [Qt.Key_Left, Qt.Key_Right, Qt.Key_Home, Qt.Key_End].indexOf(event.key) >= 0
            return
        }
        event.accepted = track.key(event.key)
    }

    Rectangle {
        anchors.fill: parent
        radius: 8
        color: "transparent"
        border.width: 2
        border.color: root.activeFocus ? root.activeColor : "transparent"
    }

    MediaTimelineTrack {
        id: track
        objectName: "media-timeline-track"
        anchors.fill: parent
        value: root.value
        samples: root.samples
        activeColor: root.activeColor
        inactiveColor: root.inactiveColor
        interactive: root.seekEnabled
        onChosen: function (fraction) { root.chosen(fraction) }
        onInteraction: function (active) { root.interaction(active) }
    }

    MouseArea {
        anchors.fill: parent
        enabled: root.seekEnabled
        preventStealing: true
        cursorShape: root.seekEnabled ? Qt.PointingHandCursor : Qt.ArrowCursor
        onPressed: function (mouse) {
            root.forceActiveFocus(Qt.MouseFocusReason)
            track.press(mouse.x)
        }
        onPositionChanged: function (mouse) { if (pressed) track.move(mouse.x) }
        onReleased: track.release()
        onCanceled: track.cancel()
    }
}
