import QtQuick
import Velmo.Controls
import Velmo.Theme

// A continuous horizontal slider from `from` to `to`. It shows `value` as given and reports every
// change the user makes, by pointer, arrow keys or an assistive technology's increase and decrease
// (steps of `stepSize`), through `moved(value)` alone: the owner sets `value`. Named by
// `accessibleName`; `valueText` is its description (Qt 6.4 has no spoken-value override).
Item {
    id: control

    property real from: 0
    property real to: 1
    property real value: 0
    property real stepSize: 0.01
    property string accessibleName
    property string valueText
    readonly property real position: to > from ? Math.max(0, Math.min(1, (value - from) / (to - from))) : 0
    readonly property bool pressed: area.pressed

    signal moved(real value)

    function _report(next) {
        control.moved(Math.max(control.from, Math.min(control.to, next)))
    }
    function increase() {
        if (control.enabled) _report(control.value + control.stepSize)
    }
    function decrease() {
        if (control.enabled) _report(control.value - control.stepSize)
    }
    function _moveTo(x) {
        const span = width - thumb.width
        const at = span > 0 ? (x - thumb.width / 2) / span : 0
        _report(control.from + Math.max(0, Math.min(1, at)) * (control.to - control.from))
    }

    implicitWidth: 160
    implicitHeight: Math.max(Theme.actionTarget, 40)
    activeFocusOnTab: true

    Accessible.role: Accessible.Slider
    Accessible.name: accessibleName
    Accessible.description: valueText
    Accessible.focusable: true
    Accessible.onIncreaseAction: control.increase()
    Accessible.onDecreaseAction: control.decrease()

    Keys.onRightPressed: LayoutMirroring.enabled ? decrease() : increase()
    Keys.onLeftPressed: LayoutMirroring.enabled ? increase() : decrease()
    Keys.onUpPressed: increase()
    Keys.onDownPressed: decrease()

    Rectangle {
        id: track
        x: thumb.width / 2
        width: control.width - thumb.width
        height: 4
        radius: 2
        anchors.verticalCenter: parent.verticalCenter
        color: Theme.surfaceContainerHighest

        Rectangle {
            width: track.width * control.position
            height: parent.height
            radius: parent.radius
            color: control.enabled ? Theme.controlColor : Theme.textMuted
        }
    }

    Rectangle {
        id: thumb
        x: control.position * (control.width - width)
        anchors.verticalCenter: parent.verticalCenter
        width: 20
        height: 20
        radius: 10
        color: control.enabled ? Theme.controlColor : Theme.textMuted

        Rectangle {
            anchors.centerIn: parent
            width: 36
            height: 36
            radius: 18
            color: Theme.controlColor
            opacity: control.pressed ? 0.16 : area.containsMouse ? 0.08 : 0
        }
        Rectangle {
            anchors.centerIn: parent
            width: 28
            height: 28
            radius: 14
            color: "transparent"
            border.width: 2
            border.color: Theme.controlColor
            visible: control.activeFocus
        }
    }

    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        preventStealing: true
        onPressed: function (mouse) {
            control.forceActiveFocus(Qt.MouseFocusReason)
            control._moveTo(mouse.x)
        }
        onPositionChanged: function (mouse) {
            if (pressed) control._moveTo(mouse.x)
        }
    }
}
