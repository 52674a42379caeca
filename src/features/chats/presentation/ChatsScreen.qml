import QtQuick
import QtQuick.Templates as T
import Velmo.Chats
import Velmo.Controls
import Velmo.Theme
import Velmo.L10n

// The chats destination: the chat list pane beside the conversation pane (or, in the compact
// layout, one of the two).
Rectangle {
    id: root
    objectName: "chats-screen"

    // The decoded chat id of a chat location; undefined for the chat list.
    property var chatId
    property bool searchFocus: false
    property var searchFocusNode: null
    // The chat route's "search" and "message" query parameters.
    property var searchParameter
    property var jumpMessageId

    // The page fills the width the layout gives its pages.
    readonly property bool compact: width < 760
    readonly property bool hasChatId: chatId !== undefined && chatId !== null

    color: Theme.background

    ChatsScreenModel {
        id: screenModel
        chatId: root.chatId
    }

    ChatListPane {
        id: listPane
        visible: !root.compact || !root.hasChatId
        width: root.compact ? root.width : 320
        height: root.height
        selectedChatId: root.hasChatId ? root.chatId : ""
        searchFocusNode: root.searchFocusNode
    }

    Rectangle {
        visible: !root.compact
        x: listPane.width
        width: 1
        height: root.height
        color: Theme.border
    }

    ConversationContent {
        objectName: "chats-conversation-pane"
        visible: !root.compact || root.hasChatId
        x: root.compact ? 0 : listPane.width + 1
        width: root.width - x
        height: root.height
        summary: screenModel.summary
        chatId: root.chatId
        compact: root.compact
        hasChats: screenModel.hasChats
        catalogLoading: screenModel.loading
        catalogFailed: screenModel.failed
        retry: function () { screenModel.refresh() }
        dismissal: screenModel.dismissal
        searchParameter: root.searchParameter
        jumpMessageId: root.jumpMessageId
        conversation: Component {
            ConversationView {}
        }
    }
}
