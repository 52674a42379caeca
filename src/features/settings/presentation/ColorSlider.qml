import QtQuick
import Velmo.Controls
import Velmo.Theme

// One labelled slider of the picker on one line: the label (3 parts of the width), the slider
// (5 parts) and the value text. Only the slider is announced, by the label, with the value text.
Item {
    id: root

    property string name
    property string label
    property real value
    property string valueText
    property real stepSize: 0.01

    signal moved(real value)

    implicitHeight: slider.implicitHeight

    Row {
        id: row
        anchors.fill: parent
        spacing: 12

        readonly property real valueWidth: 48
        readonly property real parts: Math.max(0, width - valueWidth - 2 * spacing) / 8

        Text {
            textFormat: Text.PlainText
            width: row.parts * 3
            anchors.verticalCenter: parent.verticalCenter
            text: root.label
            font: Theme.bodyMedium
            color: Theme.textPrimary
            elide: Text.ElideRight
            Accessible.ignored: true
        }
        VelmoSlider {
            id: slider
            objectName: "color-" + root.name
            width: row.parts * 5
            anchors.verticalCenter: parent.verticalCenter
            value: root.value
            stepSize: root.stepSize
            accessibleName: root.label
            valueText: root.valueText
            onMoved: function (value) { root.moved(value) }
        }
        Text {
            objectName: "color-" + root.name + "-value"
            textFormat: Text.PlainText
            width: row.valueWidth
            anchors.verticalCenter: parent.verticalCenter
            horizontalAlignment: Text.AlignRight
            text: root.valueText
            font: VelmoType.font("bodyMedium", 0, 600)
            color: Theme.textSecondary
            Accessible.ignored: true
        }
    }
}
