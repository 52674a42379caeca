import QtQuick
import QtQuick.Templates as T
import Velmo.Theme

// One option of a radio group: the radio mark, a title and an optional subtitle. The selection is
// decided by its owner: the row only reports `chosen()`, from a click, a key press or the
// accessibility press or toggle action alike, and shows `checked` as it is given.
T.RadioButton {
    id: control

    property string title
    property string subtitle

    signal chosen()

    implicitWidth: Math.max(48, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(48, implicitContentHeight + topPadding + bottomPadding)
    leftPadding: 8
    rightPadding: 8
    topPadding: 8
    bottomPadding: 8
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    // The owner keeps the selection: neither a click nor an accessibility toggle flips it here.
    checkable: false
    autoExclusive: false

    Accessible.role: Accessible.RadioButton
    Accessible.name: title
    Accessible.description: subtitle
    Accessible.checkable: true
    Accessible.checked: checked
    Accessible.onPressAction: control._choose()
    Accessible.onToggleAction: control._choose()

    onClicked: _choose()
    function _choose() {
        if (control.enabled) control.chosen()
    }

    contentItem: Row {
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
            width: control.availableWidth - 20 - parent.spacing
            spacing: 2

            Text {
                objectName: "radio-row-title"
                width: parent.width
                text: control.title
                font: Theme.bodyLarge
                color: control.enabled ? Theme.textPrimary : Theme.textMuted
                wrapMode: Text.Wrap
            }
            Text {
                objectName: "radio-row-subtitle"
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

    background: Rectangle {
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
}
