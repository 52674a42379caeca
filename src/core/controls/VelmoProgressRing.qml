import QtQuick
import Velmo.Controls
import Velmo.Theme

// An indeterminate circular progress indicator: a three-quarter arc that turns. With animations
// disabled it stands still.
//
// The arc is painted into an image rather than drawn as a shape: the software renderer clips a
// shape against the wrong place, so a turning ring in a scrolled, clipped list could show over
// whatever sits above the list (and stay there).
Item {
    id: root

    property real strokeWidth: 2
    property color color: Theme.accent

    implicitWidth: 24
    implicitHeight: 24
    Accessible.role: Accessible.ProgressBar

    Canvas {
        id: ring
        anchors.fill: parent
        antialiasing: true
        onPaint: {
            const context = getContext("2d")
            context.reset()
            context.strokeStyle = root.color
            context.lineWidth = root.strokeWidth
            context.lineCap = "round"
            const radius = (Math.min(width, height) - root.strokeWidth) / 2
            context.beginPath()
            context.arc(width / 2, height / 2, Math.max(0, radius), -Math.PI / 2, Math.PI, false)
            context.stroke()
        }
        Connections {
            target: root
            function onColorChanged() { ring.requestPaint() }
            function onStrokeWidthChanged() { ring.requestPaint() }
        }

        RotationAnimator on rotation {
            from: 0
            to: 360
            duration: 900
            loops: Animation.Infinite
            running: root.visible && !Theme.animationsDisabled
        }
    }
}
