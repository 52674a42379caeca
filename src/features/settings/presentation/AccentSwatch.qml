import QtQuick
import Velmo.Controls
import Velmo.Theme

// One accent preset: a 48 × 48 target around a 36-pixel circle of the colour; the selected one has
// a stronger border and the check mark in black or white, whichever reads on the colour. Its
// display name is the tooltip and the accessible name; it is a checkable button, checked when
// selected. A click, Space or Return, or the accessibility press or toggle report `clicked()`.
Item {
    id: control

    property string label
    property color swatchColor
    property bool selected: false
    readonly property bool pressed: tap.pressed
    readonly property bool hovered: hover.hovered

    signal clicked()

    implicitWidth: 48
    implicitHeight: 48
    activeFocusOnTab: true

    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.checkable: true
    Accessible.checked: selected
    Accessible.onPressAction: control._activate()
    Accessible.onToggleAction: control._activate()

    function _activate() {
        if (control.enabled) control.clicked()
    }

    Keys.onSpacePressed: _activate()
    Keys.onReturnPressed: _activate()
    Keys.onEnterPressed: _activate()
    TapHandler {
        id: tap
        onTapped: control._activate()
    }
    HoverHandler { id: hover }

    Rectangle {
        anchors.fill: parent
        radius: 24
        color: Theme.onSurface
        opacity: control.pressed ? 0.10 : control.hovered ? 0.06 : 0
    }
    Rectangle {
        anchors.centerIn: parent
        width: 36
        height: 36
        radius: 18
        color: control.swatchColor
        border.width: control.selected ? 2 : 1
        border.color: control.selected ? Theme.textPrimary : Theme.border

        VelmoIcon {
            anchors.centerIn: parent
            visible: control.selected
            name: "check"
            size: 20
            color: VelmoControlRules.foregroundOn(control.swatchColor)
        }
    }
    Rectangle {
        anchors.centerIn: parent
        width: 44
        height: 44
        radius: 22
        color: "transparent"
        border.width: 2
        border.color: Theme.controlColor
        visible: control.activeFocus
    }

    VelmoToolTip {
        text: control.label
        visible: control.hovered && control.label.length > 0
    }
}
