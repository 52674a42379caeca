import QtQuick
import Velmo.Chats
import Velmo.Chats.Common
import Velmo.Theme

// The inspector beside the conversation: a 1 px divider, then the profile in a column exactly
// 300 px wide.
Item {
    id: root
    objectName: "inline-chat-inspector"

    property var summary: null
    property var chatId
    property ChatFocusNode closeFocus: null
    property Component content: null

    signal closeRequested()
    signal searchRequested()

    implicitWidth: 301

    Rectangle {
        width: 1
        height: parent.height
        color: Theme.border
    }

    ChatInspectorContent {
        x: 1
        width: 300
        height: parent.height
        summary: root.summary
        chatId: root.chatId
        closeFocus: root.closeFocus
        content: root.content
        onCloseRequested: root.closeRequested()
        onSearchRequested: root.searchRequested()
    }
}
