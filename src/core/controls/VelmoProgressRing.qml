import QtQuick
import QtQuick.Shapes
import Velmo.Controls
import Velmo.Theme

// An indeterminate circular progress indicator: a three-quarter arc that turns. With animations
// disabled it stands still.
Item {
    id: root

    property real strokeWidth: 2
    property color color: Theme.accent

    implicitWidth: 24
    implicitHeight: 24
    Accessible.role: Accessible.ProgressBar

    Shape {
        id: ring
        anchors.fill: parent
        antialiasing: true

        ShapePath {
            strokeColor: root.color
            strokeWidth: root.strokeWidth
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            PathAngleArc {
                centerX: ring.width / 2
                centerY: ring.height / 2
                radiusX: (ring.width - root.strokeWidth) / 2
                radiusY: (ring.height - root.strokeWidth) / 2
                startAngle: -90
                sweepAngle: 270
            }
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
