import QtQuick
import QtQuick.Templates as T
import Velmo.Controls
import Velmo.Theme

// A button of the contacts page with an icon before its label: filled (accent) or outlined.
T.Button {
    id: control

    property string iconName
    property bool outlined: false

    readonly property color foregroundColor: outlined ? Theme.controlColor : Theme.onPrimary

    implicitWidth: Math.max(48, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(48, implicitContentHeight + topPadding + bottomPadding)
    leftPadding: 20
    rightPadding: 24
    topPadding: 10
    bottomPadding: 10
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    font: Theme.labelLarge

    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: if (control.enabled) control.clicked()

    contentItem: Row {
        spacing: 8

        VelmoIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: control.iconName
            size: 18
            color: control.foregroundColor
        }
        Text {
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
            text: control.text
            font: control.font
            color: control.foregroundColor
            Accessible.ignored: true
        }
    }

    background: Rectangle {
        radius: 12
        color: control.outlined ? "transparent" : Theme.primary
        border.width: control.outlined ? 1 : 0
        border.color: Theme.border

        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: control.foregroundColor
            opacity: control.pressed ? 0.12 : control.hovered ? 0.08 : 0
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
}
