import QtQuick
import Velmo.Controls
import Velmo.Theme

// One destination of the drawer: its icon and label, highlighted while selected. A button, not a
// list delegate: Qt 6.4's item delegate puts its own list-item role back over the one set here,
// and a screen reader looks for the destinations as buttons, as the rail offers them.
VelmoAbstractButton {
    id: control

    property string iconName
    property bool selected: false

    readonly property color foreground: selected ? Theme.textPrimary : Theme.textSecondary

    implicitHeight: 56
    leftInset: 12
    rightInset: 12
    leftPadding: 28
    rightPadding: 28
    hoverEnabled: true

    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.checkable: true
    Accessible.checked: selected

    contentItem: Row {
        spacing: 16

        VelmoIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: control.iconName
            size: 20
            color: control.foreground
        }
        Text {
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
            text: control.text
            font: Theme.labelLarge
            color: control.foreground
            Accessible.ignored: true
        }
    }

    background: Rectangle {
        radius: 14
        color: control.selected ? Theme.accentSoft
             : control.hovered ? Qt.rgba(Theme.textPrimary.r, Theme.textPrimary.g, Theme.textPrimary.b, 0.05)
             : "transparent"
    }
}
