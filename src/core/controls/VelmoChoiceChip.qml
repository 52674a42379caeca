import QtQuick
import Velmo.Theme

// A choice chip: a 32-high outlined pill with its label, optionally led by a 20-pixel circle
// filled with a gradient; selected, it takes the secondary container colour (no check mark).
// Every activation, of the selected chip too, reports `clicked()` (a click, Space or Return, or an
// assistive technology's press or toggle alike); the owner decides the selection. (A plain item,
// as VelmoRadioRow: a button template overwrites the accessible checked state with its own.)
Item {
    id: control

    property string text
    property bool selected: false
    // The leading circle, from `swatchStart` at the left to `swatchEnd` at the right.
    property bool swatch: false
    property color swatchStart
    property color swatchEnd
    readonly property bool pressed: tap.pressed
    readonly property bool hovered: hover.hovered

    signal clicked()

    implicitWidth: content.implicitWidth + (swatch ? 8 : 12) + 12
    implicitHeight: Math.max(32, content.implicitHeight + 8)
    activeFocusOnTab: true

    Accessible.role: Accessible.Button
    Accessible.name: text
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
        radius: 8
        color: control.selected ? Theme.secondaryContainer : "transparent"
        border.width: control.selected ? 0 : 1
        border.color: Theme.outline

        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: Theme.onSurface
            opacity: control.pressed ? 0.10 : control.hovered ? 0.06 : 0
        }
        Rectangle {
            anchors.fill: parent
            anchors.margins: -3
            radius: parent.radius + 3
            color: "transparent"
            border.width: 2
            border.color: Theme.controlColor
            visible: control.activeFocus
        }
    }

    Row {
        id: content
        x: control.swatch ? 8 : 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8

        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            visible: control.swatch
            width: 20
            height: 20
            radius: 10
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0; color: control.swatchStart }
                GradientStop { position: 1; color: control.swatchEnd }
            }
        }
        Text {
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
            text: control.text
            font: Theme.labelLarge
            color: control.selected ? Theme.onSecondaryContainer : Theme.onSurfaceVariant
        }
    }
}
