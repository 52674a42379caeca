import QtQuick
import Velmo.Controls
import Velmo.Theme

// One entry of an AuthMenuButton's menu, 48 high, with a check mark when marked.
VelmoAbstractButton {
    id: entry

    property string value
    property bool marked: false

    width: parent ? parent.width : implicitWidth
    implicitWidth: 200
    implicitHeight: 48
    leftPadding: 12
    rightPadding: 12
    hoverEnabled: true
    Accessible.role: Accessible.MenuItem
    Accessible.name: text
    Accessible.checkable: true
    Accessible.checked: marked

    contentItem: Row {
        spacing: 10
        Text {
            anchors.verticalCenter: parent.verticalCenter
            width: entry.availableWidth - 28
            text: entry.text
            font: Theme.bodyLarge
            color: Theme.textPrimary
            elide: Text.ElideRight
        }
        VelmoIcon {
            objectName: "menu-check"
            anchors.verticalCenter: parent.verticalCenter
            visible: entry.marked
            name: "check"
            size: 18
            color: Theme.controlColor
        }
    }
    background: Rectangle {
        radius: 10
        color: entry.hovered || entry.visualFocus ? Theme.field : "transparent"
    }
}
