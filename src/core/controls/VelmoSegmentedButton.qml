pragma ComponentBehavior: Bound
import QtQuick
import Velmo.Controls
import Velmo.Theme

// A row of mutually exclusive segments spanning the given width, one always selected, without a
// check mark; corner radius 12. `options` holds {value, label} objects; a segment's objectName is
// `keyPrefix` + its value. Choosing a segment other than the selected one (a click, Space or
// Return, or an assistive technology's press or toggle alike) reports `chosen(value)`; the owner
// then changes `currentValue`. (Plain items, as VelmoRadioRow: a button template overwrites the
// accessible checked state with its own.)
Item {
    id: root

    property var options: []
    property string currentValue
    property string keyPrefix

    signal chosen(string value)

    implicitWidth: row.implicitWidth
    implicitHeight: Math.max(Theme.actionTarget, 40)

    Row {
        id: row
        anchors.fill: parent

        Repeater {
            model: root.options

            Item {
                id: segment

                required property var modelData
                required property int index
                readonly property bool selected: modelData.value === root.currentValue
                readonly property bool first: index === 0
                readonly property bool last: index === root.options.length - 1

                function activate() {
                    if (segment.enabled && !segment.selected) root.chosen(segment.modelData.value)
                }

                objectName: root.keyPrefix + modelData.value
                width: root.width / Math.max(1, root.options.length)
                height: root.height
                activeFocusOnTab: true

                Accessible.role: Accessible.Button
                Accessible.name: modelData.label
                Accessible.checkable: true
                Accessible.checked: selected
                Accessible.onPressAction: segment.activate()
                Accessible.onToggleAction: segment.activate()

                Keys.onSpacePressed: activate()
                Keys.onReturnPressed: activate()
                Keys.onEnterPressed: activate()
                Keys.onRightPressed: nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
                Keys.onLeftPressed: nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason)
                TapHandler {
                    id: tap
                    onTapped: segment.activate()
                }
                HoverHandler { id: hover }

                VelmoRoundedBox {
                    anchors.fill: parent
                    // Neighbours share their border line.
                    anchors.leftMargin: segment.first ? 0 : -0.5
                    topLeftRadius: segment.first ? 12 : 0
                    bottomLeftRadius: segment.first ? 12 : 0
                    topRightRadius: segment.last ? 12 : 0
                    bottomRightRadius: segment.last ? 12 : 0
                    color: segment.selected ? Theme.secondaryContainer
                         : tap.pressed ? Qt.rgba(Theme.onSurface.r, Theme.onSurface.g, Theme.onSurface.b, 0.10)
                         : hover.hovered ? Qt.rgba(Theme.onSurface.r, Theme.onSurface.g, Theme.onSurface.b, 0.06)
                         : "transparent"
                    borderWidth: 1
                    borderColor: Theme.outline
                }
                VelmoRoundedBox {
                    anchors.fill: parent
                    anchors.margins: 3
                    visible: segment.activeFocus
                    topLeftRadius: segment.first ? 9 : 3
                    bottomLeftRadius: segment.first ? 9 : 3
                    topRightRadius: segment.last ? 9 : 3
                    bottomRightRadius: segment.last ? 9 : 3
                    color: "transparent"
                    borderWidth: 2
                    borderColor: Theme.controlColor
                }
                Text {
                    textFormat: Text.PlainText
                    anchors.fill: parent
                    leftPadding: 12
                    rightPadding: 12
                    text: segment.modelData.label
                    font: Theme.labelLarge
                    color: segment.selected ? Theme.onSecondaryContainer : Theme.onSurface
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                }
            }
        }
    }
}
