pragma ComponentBehavior: Bound

import QtQuick
import Velmo.Controls
import Velmo.Theme
import Velmo.L10n

// The delivery status icon of an outgoing message, named by its label; a status change renames
// the node, which is what a screen reader hears (Qt 6.4 has no live regions).
Item {
    id: root

    // clock, check, checks or warning.
    property string iconName: "check"
    property string label
    property color color: Theme.onBubbleOutgoing
    property real size: 14

    implicitWidth: size
    implicitHeight: size
    Accessible.role: Accessible.Graphic
    Accessible.name: label

    VelmoIcon {
        objectName: "message-status-icon"
        anchors.fill: parent
        size: root.size
        name: root.iconName
        color: root.color
    }

    HoverHandler {
        id: hover
        onHoveredChanged: if (hovered && !root._toolTip) root._toolTip = toolTipComponent.createObject(root) as VelmoToolTip
    }

    // The tooltip is made on the first hover: every outgoing message of the history shows a status.
    property VelmoToolTip _toolTip: null
    Component {
        id: toolTipComponent
        VelmoToolTip {
            visible: hover.hovered && root.label.length > 0
            text: root.label
        }
    }
}
