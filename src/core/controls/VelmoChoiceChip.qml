import QtQuick
import Velmo.Controls
import Velmo.Theme

// A choice chip: a 32-high outlined pill with an optional leading item and its label; selected, it
// takes the secondary container colour (no check mark). Every click, on the selected chip too,
// reports `clicked()`; the owner decides the selection.
VelmoAbstractButton {
    id: control

    property bool selected: false
    // Drawn before the label (a colour circle), or null.
    property Component leading: null

    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: Math.max(32, implicitContentHeight + topPadding + bottomPadding)
    leftPadding: leading ? 8 : 12
    rightPadding: 12
    topPadding: 4
    bottomPadding: 4
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus

    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.checkable: true
    Accessible.checked: selected

    background: Rectangle {
        radius: 8
        color: control.selected ? Theme.secondaryContainer : "transparent"
        border.width: control.selected ? 0 : 1
        border.color: Theme.outline
        Behavior on color { ColorAnimation { duration: VelmoMotion.effective(120) } }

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
            visible: control.visualFocus
        }
    }

    contentItem: Row {
        spacing: 8

        Loader {
            anchors.verticalCenter: parent.verticalCenter
            active: control.leading !== null
            visible: active
            sourceComponent: control.leading
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: control.text
            font: Theme.labelLarge
            color: control.selected ? Theme.onSecondaryContainer : Theme.onSurfaceVariant
        }
    }
}
