import QtQuick
import QtQuick.Templates as T
import Velmo.Controls
import Velmo.Theme

// One destination of the drawer: its icon and label, highlighted while selected.
T.ItemDelegate {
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
    Accessible.onPressAction: control.clicked()

    contentItem: Row {
        spacing: 16

        VelmoIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: control.iconName
            size: 20
            color: control.foreground
        }
        Text {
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
