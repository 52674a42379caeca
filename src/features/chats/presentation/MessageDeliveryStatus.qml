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

    HoverHandler { id: hover }
    VelmoToolTip {
        visible: hover.hovered && root.label.length > 0
        text: root.label
    }
}
