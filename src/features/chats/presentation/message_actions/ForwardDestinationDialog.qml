pragma ComponentBehavior: Bound
import QtQuick
import Velmo.Chats.MessageActions
import Velmo.Controls
import Velmo.L10n
import Velmo.Theme

// "Forward to": every chat of the catalog as a row with its avatar and shown name, a search over
// those names, and "Cancel". A row ends the dialog with its chat (`chosenChatId`); cancelling or
// dismissing ends it with nothing.
VelmoAlertDialog {
    id: dialog
    objectName: "forward-destination-dialog"

    property string chosenChatId

    title: L10n.tr("Forward to", "Переслать в")
    cancelLabel: L10n.tr("Cancel", "Отмена")
    // The list is 560 wide inside the dialog's padding.
    maximumWidth: 560 + leftPadding + rightPadding

    onAboutToShow: {
        chosenChatId = ""
        destinations.query = ""
        search.text = ""
    }

    function choose(chatId) {
        chosenChatId = chatId
        finish(true)
    }

    ForwardDestinationModel {
        id: destinations
        russian: L10n.isRussian
    }

    extraContent: [
        VelmoSearchField {
            id: search
            objectName: "forward-search"
            hintText: L10n.tr("Search", "Поиск")
            visible: destinations.total > 0
            onEdited: (text) => destinations.query = text
        },
        Text {
            objectName: "forward-nothing-found"
            textFormat: Text.PlainText
            visible: destinations.total > 0 && destinations.count === 0
            topPadding: 12
            bottomPadding: 12
            text: L10n.tr("Nothing found", "Ничего не найдено")
            font: Theme.bodyMedium
            color: Theme.textSecondary
            horizontalAlignment: Text.AlignHCenter
        },
        Column {
            objectName: "forward-destinations"
            spacing: 4

            Repeater {
                model: destinations

                delegate: VelmoAbstractButton {
                    id: row

                    required property string chatId
                    required property string name
                    required property string initials
                    required property string imageSource
                    required property bool saved

                    objectName: "forward-destination-" + chatId
                    width: parent ? parent.width : 0
                    implicitHeight: Math.max(48, (contentItem ? contentItem.implicitHeight : 46) + topPadding + bottomPadding)
                    leftPadding: 12
                    rightPadding: 12
                    topPadding: 8
                    bottomPadding: 8
                    hoverEnabled: true
                    focusPolicy: Qt.StrongFocus

                    Accessible.role: Accessible.Button
                    Accessible.name: row.name

                    onClicked: dialog.choose(row.chatId)

                    contentItem: Row {
                        spacing: 12

                        VelmoAvatar {
                            anchors.verticalCenter: parent.verticalCenter
                            size: 46
                            initials: row.initials
                            imageSource: row.imageSource
                            savedMessages: row.saved
                        }
                        Text {
                            textFormat: Text.PlainText
                            anchors.verticalCenter: parent.verticalCenter
                            width: row.availableWidth - 46 - 12
                            text: row.name
                            font: Theme.bodyLarge
                            color: Theme.textPrimary
                            wrapMode: Text.Wrap
                            maximumLineCount: 2
                            elide: Text.ElideRight
                            Accessible.ignored: true
                        }
                    }

                    background: Rectangle {
                        radius: 12
                        color: row.visualFocus ? Theme.accentSoft : row.hovered ? Theme.surfaceRaised : "transparent"
                    }
                }
            }
        }
    ]
}
