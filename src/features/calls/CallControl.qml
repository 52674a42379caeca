import QtQuick
import Velmo.Controls
import Velmo.Theme

// One labelled round control of the call preparation screen: a tonal icon button over its label.
// Without an action the button is disabled.
Column {
    id: root

    property string iconName
    property string label
    property var action: null

    width: 120
    spacing: 8

    VelmoIconButton {
        id: button
        objectName: root.objectName.length > 0 ? root.objectName + "-button" : ""
        anchors.horizontalCenter: parent.horizontalCenter
        implicitWidth: Math.max(48, side)
        implicitHeight: Math.max(48, side)
        tonal: true
        iconName: root.iconName
        iconSize: 20
        tooltip: root.label
        pressAction: root.action
    }

    Text {
        textFormat: Text.PlainText
        width: parent.width
        text: root.label
        font: Theme.labelMedium
        color: button.enabled ? Theme.labelMediumColor : Theme.textMuted
        lineHeight: Theme.labelMediumLineHeight
        lineHeightMode: Text.FixedHeight
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        // The button carries the label for screen readers.
        Accessible.ignored: true
    }
}
