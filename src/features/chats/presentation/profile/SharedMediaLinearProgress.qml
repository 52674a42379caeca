import QtQuick
import Velmo.Theme
import Velmo.L10n

// A thin indeterminate progress bar: a segment that runs along a soft track. With animations
// disabled the segment stands still in the middle.
Item {
    id: root

    implicitHeight: 4
    clip: true
    Accessible.role: Accessible.ProgressBar
    Accessible.name: L10n.tr("Loading", "Загрузка")

    Rectangle {
        anchors.fill: parent
        radius: 2
        color: Theme.accentSoft
    }
    Rectangle {
        id: segment
        width: Math.max(24, root.width * 0.3)
        height: root.height
        radius: 2
        color: Theme.accent
        x: (root.width - width) / 2
    }
    NumberAnimation {
        target: segment
        property: "x"
        from: -segment.width
        to: root.width
        duration: 1200
        loops: Animation.Infinite
        running: root.visible && !Theme.animationsDisabled
        onStopped: segment.x = (root.width - segment.width) / 2
    }
}
