import QtQuick
import QtQuick.Templates as T
import Velmo.Chats
import Velmo.Controls
import Velmo.Theme
import Velmo.L10n

// A plain list of the catalog's chats that opens a chat's route, standing in for the chat list
// pane. It takes the pane's inputs.
Rectangle {
    id: root
    objectName: "chats-list-pane"

    // The decoded chat id of the selected chat; undefined for none.
    property var chatId
    property var searchFocusNode: null

    color: Theme.sidebar

    ChatsScreenModel {
        id: listModel
        chatId: root.chatId
    }

    ListView {
        id: chatList
        objectName: "chats-list"
        anchors.fill: parent
        anchors.topMargin: 8
        clip: true
        model: listModel.chats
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
