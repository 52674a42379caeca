import QtQuick
import QtQuick.Templates as T
import Velmo.Controls
import Velmo.Theme

// One destination on the rail: the icon above a small label in a rounded box that fills with the
// soft accent while selected. The label is the tooltip and the accessible name.
T.AbstractButton {
    id: control

    property string iconName
    property string label
    property bool selected: false

    readonly property color foreground: selected ? Theme.textPrimary : Theme.textSecondary

    implicitHeight: topPadding + bottomPadding + implicitContentHeight
    leftInset: 9
    rightInset: 9
    topInset: 4
    bottomInset: 4
    topPadding: 14
    bottomPadding: 14
    leftPadding: 0
    rightPadding: 0
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus

    Accessible.role: Accessible.Button
    Accessible.name: label
    // The current destination is selected (one of a set), not a checked toggle.
    Accessible.selectable: true
    Accessible.selected: selected
    Accessible.onPressAction: control.clicked()

    VelmoToolTip {
        text: control.label
        visible: control.hovered
    }

    contentItem: Column {
        spacing: 4

        VelmoIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: control.iconName
            size: 20
            color: control.foreground
        }
        Text {
            textFormat: Text.PlainText
            width: parent.width
            text: control.label
            font.family: Theme.fontFamily
            font.weight: Theme.labelMedium.weight
            font.pixelSize: Math.max(1, Math.round(9 * Theme.textScaleFactor))
            font.letterSpacing: 0
            color: control.foreground
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            Accessible.ignored: true
        }
    }

    background: Rectangle {
        radius: 14
        color: control.selected ? Theme.accentSoft : "transparent"
        Behavior on color {
            ColorAnimation { duration: VelmoMotion.effective(160); easing.type: Easing.OutCubic }
        }

        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: Theme.textPrimary
            opacity: control.pressed ? 0.1 : control.hovered && !control.selected ? 0.05 : 0
        }
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: "transparent"
            border.width: 2
            border.color: Theme.controlColor
            visible: control.visualFocus
        }
    }
}
