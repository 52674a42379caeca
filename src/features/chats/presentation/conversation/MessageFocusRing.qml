import QtQuick
import Velmo.Theme

// The keyboard focus of a whole message: a ring around its tile while the tile has the focus. The
// tile makes it the first time it takes the focus.
Rectangle {
    id: ring

    required property ChatMessageTile tile

    objectName: "message-focus-" + ring.tile.tile.messageId
    anchors.fill: parent
    anchors.bottomMargin: ring.tile.groupedWithNewer ? 2 : 6
    visible: ring.tile.activeFocus
    radius: 12
    color: "transparent"
    border.width: 2
    border.color: Theme.controlColor
}
