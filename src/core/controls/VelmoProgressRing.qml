import QtQuick
import Velmo.Controls
import Velmo.Theme

// An indeterminate circular progress indicator: a three-quarter arc that turns. With animations
// disabled it stands still.
//
// The arc is a small picture rather than a shape (the software renderer clips a shape against the
// wrong place, so a turning ring in a scrolled, clipped list could show over whatever sits above
// the list, and stay there), and it is painted in C++ rather than by a script: a ring that appears
// while the history scrolls costs that frame nothing.
Item {
    id: root

    property real strokeWidth: 2
    property color color: Theme.accent

    implicitWidth: 24
    implicitHeight: 24
    Accessible.role: Accessible.ProgressBar

    VelmoRingArc {
        anchors.fill: parent
        color: root.color
        strokeWidth: root.strokeWidth

        RotationAnimator on rotation {
            from: 0
            to: 360
            duration: 900
            loops: Animation.Infinite
            running: root.visible && !Theme.animationsDisabled
        }
    }
}
