pragma ComponentBehavior: Bound
import QtQuick
import Velmo.Controls
import Velmo.Theme

// A row of mutually exclusive segments spanning the given width, one always selected, without a
// check mark; corner radius 12. `options` holds {value, label} objects; a segment's objectName is
// `keyPrefix` + its value. Choosing a segment other than the selected one reports `chosen(value)`;
// the owner then changes `currentValue`.
Item {
    id: root

    property var options: []
    property string currentValue
    property string keyPrefix

    signal chosen(string value)

    implicitWidth: row.implicitWidth
    implicitHeight: Math.max(Theme.actionTarget, 40)

    VelmoRoundedBox {
        anchors.fill: parent
        topLeftRadius: 12
        topRightRadius: 12
        bottomRightRadius: 12
        bottomLeftRadius: 12
        color: "transparent"
        borderWidth: 1
        borderColor: Theme.outline
    }

    Row {
        id: row
        anchors.fill: parent

        Repeater {
            model: root.options

            VelmoAbstractButton {
                id: segment

                required property var modelData
                required property int index
                readonly property bool selected: modelData.value === root.currentValue
                readonly property bool first: index === 0
                readonly property bool last: index === root.options.length - 1

                objectName: root.keyPrefix + modelData.value
                width: root.width / Math.max(1, root.options.length)
                height: root.height
                text: modelData.label
                hoverEnabled: true
                focusPolicy: Qt.StrongFocus

                Accessible.role: Accessible.Button
                Accessible.name: text
                Accessible.checkable: true
                Accessible.checked: selected

                onClicked: if (!selected) root.chosen(modelData.value)

                background: Item {
                    VelmoRoundedBox {
                        anchors.fill: parent
                        topLeftRadius: segment.first ? 12 : 0
                        bottomLeftRadius: segment.first ? 12 : 0
                        topRightRadius: segment.last ? 12 : 0
                        bottomRightRadius: segment.last ? 12 : 0
                        color: segment.selected ? Theme.secondaryContainer
                             : segment.pressed ? Qt.rgba(Theme.onSurface.r, Theme.onSurface.g, Theme.onSurface.b, 0.10)
                             : segment.hovered ? Qt.rgba(Theme.onSurface.r, Theme.onSurface.g, Theme.onSurface.b, 0.06)
                             : "transparent"
                        borderWidth: 1
                        borderColor: Theme.outline
                        Behavior on color { ColorAnimation { duration: VelmoMotion.effective(120) } }
                    }
                    VelmoRoundedBox {
                        anchors.fill: parent
                        anchors.margins: 2
                        visible: segment.visualFocus
                        topLeftRadius: segment.first ? 10 : 2
                        bottomLeftRadius: segment.first ? 10 : 2
                        topRightRadius: segment.last ? 10 : 2
                        bottomRightRadius: segment.last ? 10 : 2
                        color: "transparent"
                        borderWidth: 2
                        borderColor: Theme.controlColor
                    }
                }

                contentItem: Text {
                    text: segment.text
                    font: Theme.labelLarge
                    color: segment.selected ? Theme.onSecondaryContainer : Theme.onSurface
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                    leftPadding: 12
                    rightPadding: 12
                }
            }
        }
    }
}
