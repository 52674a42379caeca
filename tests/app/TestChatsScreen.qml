import QtQuick

// A chats screen for the shell's tests: a search field that attaches the shell's search focus,
// and a message field.
Item {
    id: root

    property var chatId
    property bool searchFocus: false
    property var searchFocusNode: null

    objectName: chatId === undefined ? "test-chat-list" : "test-chat-" + chatId

    function attachSearch() {
        if (root.searchFocusNode) root.searchFocusNode.attach(search)
    }
    onSearchFocusNodeChanged: attachSearch()
    Component.onCompleted: attachSearch()

    TextInput {
        id: search
        objectName: "test-chat-search"
        width: 200
        height: 30
    }
    TextInput {
        objectName: "test-message-field"
        y: 40
        width: 200
        height: 30
    }
}
