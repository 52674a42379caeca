pragma ComponentBehavior: Bound

import QtQuick
import Velmo.Chats.MessageViews
import Velmo.Controls
import Velmo.Theme

// The body of a bubble: the attachment part (file rows with name and size, one per album item)
// and then the formatted text, 8 px under the attachments.
Item {
    id: root

    required property MessageTileModel tile
    property string searchQuery
    // The text's selection may be quoted (the message can be replied to).
    property bool quotingAllowed: false

    signal contentReady(MessageContentView view)

    implicitWidth: Math.max(attachments.visible ? attachments.implicitWidth : 0,
                            textView.visible ? textView.implicitWidth : 0)
    implicitHeight: body.implicitHeight

    Column {
    id: body
    width: root.width

    Column {
        id: attachments
        visible: root.tile.attachments.length > 0
        width: body.width
        spacing: 4
        Repeater {
            model: root.tile.attachments
            delegate: Row {
                id: fileRow
                required property var modelData
                spacing: 8
                Rectangle {
                    width: 36
                    height: 36
                    radius: 18
                    color: Theme.accentSoft
                    VelmoIcon {
                        anchors.centerIn: parent
                        size: 20
                        name: "file"
                        color: Theme.controlColor
                    }
                }
                Column {
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, attachments.width - 44)
                    Text {
                        width: body.width
                        text: fileRow.modelData.name
                        font: Theme.bodyMedium
                        color: Theme.textPrimary
                        elide: Text.ElideMiddle
                        textFormat: Text.PlainText
                    }
                    Text {
                        visible: text.length > 0
                        text: fileRow.modelData.size
                        font: Theme.labelSmall
                        color: Theme.textSecondary
                    }
                }
            }
        }
    }

    Item {
        width: 1
        height: 8
        visible: attachments.visible && textView.visible && root.tile.gapAboveText
    }

    MessageContentView {
        id: textView
        visible: root.tile.hasText
        width: body.width
        text: root.tile.formattedText
        keyPrefix: root.tile.messageId
        searchQuery: root.searchQuery
        selectionMenus: true
        quotingAllowed: root.quotingAllowed
        Component.onCompleted: root.contentReady(textView)
    }
}
}
