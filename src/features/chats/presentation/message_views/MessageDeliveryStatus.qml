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

    // Whether the icon follows the pointer itself. A history leaves that to one tracker of its own
    // (hover delivery visits every handler under the pointer on every frame, and a history shows a
    // status on every outgoing message), which shows the same tooltip through showToolTip.
    property bool ownToolTip: true
    // Whether the tooltip is asked for: the icon's own hover, or the history's tracker.
    property bool toolTipShown: false

    function showToolTip(shown) {
        root.toolTipShown = shown
        if (shown && !root._toolTip) root._toolTip = toolTipComponent.createObject(root) as VelmoToolTip
    }

    Component.onCompleted: if (root.ownToolTip) hoverComponent.createObject(root)

    Component {
        id: hoverComponent
        HoverHandler {
            onHoveredChanged: root.showToolTip(hovered)
        }
    }

    // The tooltip is made on the first hover: every outgoing message of the history shows a status.
    property VelmoToolTip _toolTip: null
    Component {
        id: toolTipComponent
        VelmoToolTip {
            visible: root.toolTipShown && root.label.length > 0
            text: root.label
        }
    }
}
