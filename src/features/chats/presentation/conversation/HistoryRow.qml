import QtQuick
import Velmo.Controls
import Velmo.Theme
import Velmo.L10n
import Velmo.Chats.Conversation

// One row of the history: a date pill when the day changes, the unread divider above the first
// unread message, and the message tile.
Column {
    id: root

    required property string messageId
    required property string time
    required property bool showDatePill
    required property string dateLabel
    required property bool groupedWithOlder
    required property bool groupedWithNewer
    required property bool showUnreadDivider
    required property int unreadCount
    required property bool highlighted
    // A MessageTileRef: the row's message and album.
    required property var message
    property bool busy: false
    property bool selectionMode: false
    property bool selected: false
    property string searchQuery
    property bool flightHidden: false

    readonly property ChatMessageTile tile: tile

    signal openSource(string chatId, string messageId)
    signal mediaOpenRequested(Item tile, string messageId)
    signal toggleSelection()

    // The date pill and the unread divider are made only for the rows that show them. The loaders
    // make them in their own contexts, which qmllint cannot follow to the ids they read.
    // qmllint disable unqualified
    // A pill or divider that comes or goes with the history's data (an older page makes a row no
    // longer the first of its day) changes the row's height: placed now, so that the list reads
    // the new height at once rather than a frame later, after the row's polish.
    Loader {
        active: root.showDatePill
        visible: active
        onVisibleChanged: root.forceLayout()
        width: root.width
        sourceComponent: Item {
            height: pill.height + 24
            Rectangle {
                id: pill
                objectName: "date-pill"
                Accessible.role: Accessible.StaticText
                Accessible.name: pillText.text
                anchors.centerIn: parent
                width: pillText.implicitWidth + 24
                height: pillText.implicitHeight + 8
                radius: height / 2
                color: Theme.surfaceRaised
                Text {
                    id: pillText
                    textFormat: Text.PlainText
                    anchors.centerIn: parent
                    text: root.dateLabel
                    Accessible.ignored: true
                    font: Theme.labelSmall
                    color: Theme.textSecondary
                }
            }
        }
    }

    Loader {
        active: root.showUnreadDivider
        visible: active
        onVisibleChanged: root.forceLayout()
        width: root.width
        sourceComponent: Item {
            objectName: "unread-divider"
            height: dividerText.implicitHeight + 24
            Rectangle {
                anchors.left: parent.left
                anchors.right: dividerText.left
                anchors.verticalCenter: parent.verticalCenter
                height: 1
                color: Theme.border
            }
            Text {
                id: dividerText
                textFormat: Text.PlainText
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                anchors.centerIn: parent
                leftPadding: 12
                rightPadding: 12
                text: L10n.unreadMessages(root.unreadCount)
                font: Theme.labelSmall
                color: Theme.controlColor
            }
            Rectangle {
                anchors.left: dividerText.right
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                height: 1
                color: Theme.border
            }
        }
    }

    // qmllint enable unqualified

    ChatMessageTile {
        id: tile
        objectName: "message-" + root.messageId
        width: root.width
        message: root.message
        time: root.time
        busy: root.busy
        selectionMode: root.selectionMode
        selected: root.selected
        groupedWithOlder: root.groupedWithOlder
        groupedWithNewer: root.groupedWithNewer
        highlighted: root.highlighted
        searchQuery: root.searchQuery
        flightHidden: root.flightHidden
        // The history follows the pointer over the statuses itself.
        statusToolTips: false
        onOpenSource: (chatId, messageId) => root.openSource(chatId, messageId)
        onMediaOpenRequested: (tile, messageId) => root.mediaOpenRequested(tile, messageId)
        onToggleSelection: root.toggleSelection()
    }
}
