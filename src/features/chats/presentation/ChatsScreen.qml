import QtQuick
import QtQuick.Templates as T
import Velmo.Chats
import Velmo.Controls
import Velmo.Theme
import Velmo.L10n

// The chats destination until the chat list arrives: a plain list of the catalog's chats that
// opens a chat's route, beside the conversation pane (or, in the compact layout, one of the two).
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

    Rectangle {
        id: listPane
        objectName: "chats-list-pane"
        visible: !root.compact || !root.hasChatId
        width: root.compact ? root.width : 320
        height: root.height
        color: Theme.sidebar

        ListView {
            id: chatList
            objectName: "chats-list"
            anchors.fill: parent
            anchors.topMargin: 8
            clip: true
            model: screenModel.chats
            boundsBehavior: Flickable.StopAtBounds
            Accessible.role: Accessible.List
            Accessible.name: L10n.tr("Chats", "Чаты")

            delegate: T.ItemDelegate {
                id: tile
                required property var modelData
                objectName: "chat-tile-" + modelData.id
                width: ListView.view.width
                implicitHeight: 64
                leftPadding: 12
                rightPadding: 12
                hoverEnabled: true
                highlighted: modelData.selected
                text: modelData.id === "saved" ? L10n.tr("Saved messages", "Избранное") : modelData.name
                Accessible.role: Accessible.Button
                Accessible.name: text
                Accessible.onPressAction: ChatNavigation.goToChat(tile, tile.modelData.id)
                onClicked: ChatNavigation.goToChat(tile, modelData.id)

                background: Rectangle {
                    anchors.fill: parent
                    anchors.leftMargin: 8
                    anchors.rightMargin: 8
                    radius: 12
                    color: tile.highlighted ? Theme.accentSoft : tile.hovered ? Theme.surfaceRaised : "transparent"
                }
                contentItem: Row {
                    spacing: 12
                    VelmoAvatar {
                        anchors.verticalCenter: parent.verticalCenter
                        initials: tile.modelData.initials
                        imageSource: tile.modelData.imageSource
                        savedMessages: tile.modelData.kind === "saved"
                        size: 44
                        Accessible.ignored: true
                    }
                    Column {
                        anchors.verticalCenter: parent.verticalCenter
                        width: tile.availableWidth - 56
                        spacing: 2
                        Text {
                            width: parent.width
                            text: tile.text
                            elide: Text.ElideRight
                            font: Theme.titleSmall
                            color: Theme.textPrimary
                            Accessible.ignored: true
                        }
                        Text {
                            width: parent.width
                            text: tile.modelData.preview
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            font: Theme.bodySmall
                            color: Theme.textMuted
                            Accessible.ignored: true
                        }
                    }
                }
            }
        }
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
