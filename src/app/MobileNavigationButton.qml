import QtQuick
import QtQuick.Templates as T
import Velmo.Controls
import Velmo.Theme

// One destination of the bottom bar: the icon over its label, or the icon alone when the text
// scale leaves no room for labels. Filled with the soft accent while selected.
T.AbstractButton {
    id: control

    property string iconName
    property string label
    property bool selected: false
    property bool iconsOnly: false

    readonly property color foreground: selected ? Theme.textPrimary : Theme.textSecondary

    implicitHeight: iconsOnly ? 56 : Math.max(56, implicitContentHeight + topPadding + bottomPadding)
    leftPadding: 2
    rightPadding: 2
    topPadding: iconsOnly ? 18 : 8
    bottomPadding: iconsOnly ? 18 : 8
    hoverEnabled: true

    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.checkable: true
    Accessible.checked: selected
    Accessible.onPressAction: control.clicked()

    VelmoToolTip {
        text: control.label
        visible: control.hovered
    }

    contentItem: Column {
        spacing: 3

        VelmoIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: control.iconName
            size: 20
            color: control.foreground
        }
        Text {
            textFormat: Text.PlainText
            width: parent.width
            visible: !control.iconsOnly
            text: control.label
            font.family: Theme.fontFamily
            font.weight: Theme.labelMedium.weight
            font.pixelSize: Math.max(1, Math.round(10 * Theme.textScaleFactor))
            color: control.foreground
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            Accessible.ignored: true
        }
    }

    background: Rectangle {
        radius: 20
        color: control.selected ? Theme.accentSoft : "transparent"
        Behavior on color {
            ColorAnimation { duration: VelmoMotion.effective(160); easing.type: Easing.OutCubic }
        }
    }
}
