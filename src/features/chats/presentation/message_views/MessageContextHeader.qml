import QtQuick
import Velmo.Chats.MessageViews
import Velmo.Controls
import Velmo.Theme
import Velmo.L10n

// Above the body: "Forwarded from" its author, and the reply quote (author over three lines of
// the quote with spoilers masked) behind a 2 px rule. Taps open the source when the row can.
Column {
    id: root

    required property MessageTileModel tile
    property bool canOpenSource: true

    signal openSource(string chatId, string messageId)

    Text {
        objectName: "message-forwarded"
        textFormat: Text.PlainText
        visible: root.tile.hasForward
        width: Math.min(implicitWidth, root.width)
        bottomPadding: 8
        text: L10n.tr("Forwarded from ", "Переслано от: ") + root.tile.forwardAuthor
        font: Theme.labelMedium
        color: Theme.controlColor
        elide: Text.ElideRight
        TapHandler {
            enabled: root.canOpenSource
            onTapped: {
                const source = root.tile.forwardSource()
                root.openSource(source.chatId, source.messageId)
            }
        }
    }

    Item {
        objectName: "message-reply"
        visible: root.tile.hasReply
        width: root.width
        implicitWidth: Math.max(author.implicitWidth, quote.implicitWidth) + 12
        height: visible ? quoteColumn.implicitHeight + 8 : 0

        Rectangle {
            width: 2
            height: quoteColumn.implicitHeight
            x: LayoutMirroring.enabled ? parent.width - width : 0
            color: Theme.controlColor
        }
        Column {
            id: quoteColumn
            x: LayoutMirroring.enabled ? 0 : 12
            width: parent.width - 12
            Text {
                id: author
                textFormat: Text.PlainText
                width: parent.width
                text: root.tile.replyAuthor
                font: Theme.labelMedium
                color: Theme.controlColor
                elide: Text.ElideRight
            }
            Text {
                id: quote
                width: parent.width
                text: root.tile.replyText
                font: Theme.bodySmall
                color: Theme.textPrimary
                wrapMode: Text.Wrap
                maximumLineCount: 3
                elide: Text.ElideRight
                textFormat: Text.PlainText
            }
        }
        TapHandler {
            enabled: root.canOpenSource
            onTapped: {
                const source = root.tile.replySource()
                root.openSource(source.chatId, source.messageId)
            }
        }
    }
}
