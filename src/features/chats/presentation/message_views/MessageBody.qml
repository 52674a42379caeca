import QtQuick
import Velmo.Chats.MessageViews

// A formatted message text on its own, outside the conversation (the chat preview): the same
// blocks, spoilers, quotes, dates and links, sized to its natural width.
MessageContentView {
    id: root

    // A FormattedTextRef.
    property var formattedText

    text: formattedText
    keyPrefix: "standalone"
    searchQuery: ""
    width: implicitWidth
}
