pragma ComponentBehavior: Bound
import QtQuick
import Velmo.Controls
import Velmo.Theme

// One chat action as a list tile: its icon at 20 px and its label, at least 48 high, rounded at
// 12. Delete takes the error colour. A click or an assistive press emits `chosen` with the
// action's name; a disabled tile (no handler) does nothing.
VelmoAbstractButton {
    id: control

    // The action's name ("unread", "delete", ...), its label and icon for the chat's state.
    property string actionName
    property string label
    property string iconName

    signal chosen(string action)

    readonly property bool _destructive: actionName === "delete"
    readonly property color _foreground: _destructive ? Theme.error : Theme.textPrimary

    objectName: "chat-action-" + actionName
    hoverEnabled: true
    implicitWidth: Math.max(200, labelText.implicitWidth + 68)
    implicitHeight: Math.max(48, labelText.implicitHeight + 16)
    focusPolicy: Qt.StrongFocus

    Accessible.role: Accessible.Button
    Accessible.name: label

    onClicked: chosen(actionName)
    Keys.onReturnPressed: _activate()
    Keys.onEnterPressed: _activate()
    Keys.onSpacePressed: _activate()

    background: Rectangle {
        radius: 12
        color: control.down ? Theme.accentSoft
             : (control.hovered || control.visualFocus) ? Qt.rgba(Theme.onSurface.r, Theme.onSurface.g, Theme.onSurface.b, 0.06)
             : "transparent"
        border.width: control.visualFocus ? 2 : 0
        border.color: Theme.accent
    }

    Row {
        x: 16
        anchors.verticalCenter: parent.verticalCenter
        spacing: 16
        opacity: control.enabled ? 1 : 0.38
        VelmoIcon {
            anchors.verticalCenter: parent.verticalCenter
            size: 20
            name: control.iconName
            color: control._foreground
        }
        Text {
            id: labelText
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(0, control.width - 32 - 36)
            text: control.label
            font: Theme.bodyLarge
            color: control._foreground
            elide: Text.ElideRight
            Accessible.ignored: true
        }
    }
}
