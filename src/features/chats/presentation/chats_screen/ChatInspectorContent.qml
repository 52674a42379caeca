import QtQuick
import Velmo.Chats.Common

// Hosts the inspector's profile component, handing it the chat, the inspector mode and the close
// focus node, whichever of them it declares.
Loader {
    id: root

    property var summary: null
    property var chatId
    property ChatFocusNode closeFocus: null
    property Component content: null

    signal closeRequested()
    signal searchRequested()

    function _bind(name, read) {
        if (item && (name in item)) item[name] = Qt.binding(read)
    }

    sourceComponent: content
    focus: true
    onLoaded: {
        // A content that finds its chat by id reads its own summary.
        if ("chatId" in item) _bind("chatId", function () { return root.chatId })
        else _bind("summary", function () { return root.summary })
        _bind("closeFocus", function () { return root.closeFocus })
        if ("inspector" in item) item.inspector = true
        if ("embedded" in item) item.embedded = true
        if ("standalone" in item) item.standalone = false
        if (item.closeRequested) item.closeRequested.connect(root.closeRequested)
        if (item.searchRequested) item.searchRequested.connect(root.searchRequested)
    }
}
