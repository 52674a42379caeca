import QtQuick
import Velmo.App
import Velmo.Theme

// The chats destination until the chats screen arrives: the conversation pane alone. Whether the
// account has chats decides between the first-use view and the "choose a chat" view.
Rectangle {
    id: root
    objectName: "chats-placeholder-screen"

    // The decoded chat id of a chat location; undefined for the chat list.
    property var chatId
    property bool searchFocus: false
    property SearchFocusNode searchFocusNode: null

    color: Theme.background

    ChatsPresence {
        id: presence
    }

    ConversationContent {
        anchors.fill: parent
        chatId: root.chatId
        hasChats: presence.hasChats
    }
}
