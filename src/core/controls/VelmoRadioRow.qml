import QtQuick
import Velmo.Theme

// One option of a radio group: the radio mark, a title and an optional subtitle. The selection is
// decided by its owner: the row only reports `chosen()`, from a click, Space or Return, or the
// accessibility press or toggle action alike, and shows `checked` as it is given. (A plain item
// rather than a button template: those force their own accessible role and flip `checked` on an
// accessibility toggle.)
Item {
    id: control

    property string title
    property string subtitle
    property bool checked: false
    readonly property bool pressed: tap.pressed
    readonly property bool hovered: hover.hovered
    readonly property bool visualFocus: activeFocus

    signal chosen()

    implicitWidth: Math.max(48, content.implicitWidth + 16)
    implicitHeight: Math.max(48, content.implicitHeight + 16)
    activeFocusOnTab: true

    Accessible.role: Accessible.RadioButton
    Accessible.name: title
    Accessible.description: subtitle
    Accessible.checkable: true
    Accessible.checked: checked
    Accessible.onPressAction: control._choose()
    Accessible.onToggleAction: control._choose()

    function _choose() {
        if (control.enabled) control.chosen()
    }

    Keys.onSpacePressed: _choose()
    Keys.onReturnPressed: _choose()
    Keys.onEnterPressed: _choose()
    TapHandler {
        id: tap
        onTapped: control._choose()
    }
    HoverHandler { id: hover }

    Rectangle {
        anchors.fill: parent
        radius: 12
        color: control.pressed ? Qt.rgba(Theme.onSurface.r, Theme.onSurface.g, Theme.onSurface.b, 0.10)
             : control.hovered ? Qt.rgba(Theme.onSurface.r, Theme.onSurface.g, Theme.onSurface.b, 0.06)
             : "transparent"

        Rectangle {
            anchors.fill: parent
            anchors.margins: -2
            radius: parent.radius + 2
            color: "transparent"
            border.width: 2
            border.color: Theme.controlColor
            visible: control.visualFocus
        }
    }

    Row {
        id: content
        x: 8
        y: Math.round((control.height - height) / 2)
        width: control.width - 16
        spacing: 14

        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: 20
            height: 20
            radius: 10
            color: "transparent"
            border.width: 2
            border.color: !control.enabled ? Theme.textMuted : control.checked ? Theme.accent : Theme.textSecondary

            Rectangle {
                anchors.centerIn: parent
                width: 10
                height: 10
                radius: 5
                color: control.enabled ? Theme.accent : Theme.textMuted
                visible: control.checked
            }
        }

        Column {
            anchors.verticalCenter: parent.verticalCenter
            width: content.width - 20 - content.spacing
            spacing: 2

            Text {
                objectName: "radio-row-title"
                textFormat: Text.PlainText
                width: parent.width
                text: control.title
                font: Theme.bodyLarge
                color: control.enabled ? Theme.textPrimary : Theme.textMuted
                wrapMode: Text.Wrap
            }
            Text {
                objectName: "radio-row-subtitle"
                textFormat: Text.PlainText
                width: parent.width
                visible: control.subtitle.length > 0
                text: control.subtitle
                font: Theme.bodySmall
                color: Theme.textSecondary
                lineHeight: Theme.bodySmallLineHeight
                lineHeightMode: Text.FixedHeight
                wrapMode: Text.Wrap
            }
        }
    }
}
