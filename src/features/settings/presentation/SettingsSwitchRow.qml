import QtQuick
import Velmo.Theme

// A settings row with a trailing switch. The value is its owner's: the row only reports
// `toggledTo(value)` (a click anywhere on the row, Space or Return, or the accessibility press or
// toggle action alike) and shows `checked` as it is given, so an assistive technology's toggle
// takes the same path as a click. (A plain item rather than a switch template: those flip
// `checked` by themselves on an accessibility toggle, without telling anyone.)
Item {
    id: control

    property string title
    property bool checked: false
    property bool divided: false
    readonly property bool pressed: tap.pressed
    readonly property bool hovered: hover.hovered
    readonly property bool visualFocus: activeFocus

    signal toggledTo(bool value)

    implicitHeight: Math.max(56, label.implicitHeight + 24) + (divided ? 1 : 0)
    activeFocusOnTab: true

    Accessible.role: Accessible.CheckBox
    Accessible.name: title
    Accessible.checkable: true
    Accessible.checked: checked
    Accessible.onPressAction: control._toggle()
    Accessible.onToggleAction: control._toggle()

    function _toggle() {
        if (control.enabled) control.toggledTo(!control.checked)
    }

    Keys.onSpacePressed: _toggle()
    Keys.onReturnPressed: _toggle()
    Keys.onEnterPressed: _toggle()
    TapHandler {
        id: tap
        onTapped: control._toggle()
    }
    HoverHandler { id: hover }

    Rectangle {
        x: 18
        width: control.width - 36
        height: 1
        color: Theme.border
        visible: control.divided
    }

    Rectangle {
        y: control.divided ? 1 : 0
        width: control.width
        height: control.height - y
        color: !control.enabled ? "transparent"
             : control.pressed ? Qt.rgba(Theme.onSurface.r, Theme.onSurface.g, Theme.onSurface.b, 0.10)
             : control.hovered ? Qt.rgba(Theme.onSurface.r, Theme.onSurface.g, Theme.onSurface.b, 0.05)
             : "transparent"

        Rectangle {
            anchors.fill: parent
            anchors.margins: 2
            radius: 8
            color: "transparent"
            border.width: 2
            border.color: Theme.controlColor
            visible: control.visualFocus
        }
    }

    Text {
        id: label
        objectName: "settings-switch-title"
        textFormat: Text.PlainText
        x: 18
        y: (control.divided ? 1 : 0) + Math.round((control.height - (control.divided ? 1 : 0) - height) / 2)
        width: control.width - 36 - track.width - 14
        text: control.title
        font: Theme.bodyLarge
        color: control.enabled ? Theme.textPrimary : Theme.textSecondary
        wrapMode: Text.Wrap
        Accessible.ignored: true
    }

    Rectangle {
        id: track
        objectName: "settings-switch-track"
        anchors.right: parent.right
        anchors.rightMargin: 18
        y: (control.divided ? 1 : 0) + Math.round((control.height - (control.divided ? 1 : 0) - height) / 2)
        width: 44
        height: 26
        radius: 13
        opacity: control.enabled ? 1 : 0.45
        color: control.checked ? Theme.accent : Theme.surfaceRaised
        border.width: control.checked ? 0 : 1
        border.color: Theme.border
        Behavior on color { ColorAnimation { duration: VelmoMotion.effective(120) } }

        Rectangle {
            width: 20
            height: 20
            radius: 10
            y: 3
            x: control.checked ? track.width - width - 3 : 3
            color: control.checked ? Theme.onAccent : Theme.textSecondary
            Behavior on x { NumberAnimation { duration: VelmoMotion.effective(120); easing.type: Easing.OutCubic } }
        }
    }
}
