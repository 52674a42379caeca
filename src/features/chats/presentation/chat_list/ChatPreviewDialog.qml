pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Velmo.Chats.ChatList
import Velmo.Controls
import Velmo.L10n
import Velmo.Theme

// The long-press preview of a chat (mobile): a card with the chat's newest messages and a card
// with the row actions, over the blurred window. It never runs an action itself: `finished` hands
// the chosen action's name back ("" when dismissed) and the row runs it. It dismisses itself when
// the session changes or the chat leaves the catalog.
Item {
    id: root

    property var summary
    property Item context: null

    signal finished(string action)

    property string _chosen: ""
    property bool _open: false

    visible: false

    function open() {
        const overlay = root.context && root.context.Window.window ? root.context.T.Overlay.overlay : null
        if (!overlay) {
            root.finished("")
            return
        }
        _chosen = ""
        _open = true
        popup.parent = overlay
        popup.open()
    }
    function close(action) {
        _chosen = action || ""
        popup.close()
    }

    ChatActionsModel {
        id: actions
        summary: root.summary
        russian: L10n.isRussian
        onDismissed: if (root._open) dismissTimer.restart()
    }
    ChatPreviewModel {
        id: preview
        chatId: actions.chatId
        group: actions.group
    }
    // After the next frame, and only while it is still the open preview.
    Timer {
        id: dismissTimer
        interval: 0
        onTriggered: if (root._open && popup.opened) root.close("")
    }

    T.Popup {
        id: popup
        objectName: "chat-preview"
        modal: true
        dim: true
        focus: true
        closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside
        x: 0
        y: 0
        width: parent ? parent.width : 0
        height: parent ? parent.height : 0
        padding: Theme.isDesktop ? 20 : 12
        onClosed: {
            if (!root._open) return
            root._open = false
            const action = root._chosen
            root._chosen = ""
            root.finished(action)
        }
        onAboutToShow: {
            const node = popup.contentItem ? popup.contentItem.parent : null
            if (node) {
                node.Accessible.role = Accessible.Dialog
                node.Accessible.name = L10n.tr("Chat preview", "Предпросмотр чата")
            }
        }

        T.Overlay.modal: Item {
            // The window behind, blurred where the scene graph can (OpenGL); the scrim alone otherwise.
            Loader {
                anchors.fill: parent
                active: GraphicsInfo.api === GraphicsInfo.OpenGL
                source: Qt.resolvedUrl("ChatPreviewBackdrop.qml")
            }
            Rectangle {
                objectName: "chat-preview-scrim"
                anchors.fill: parent
                color: Qt.rgba(Theme.scrim.r, Theme.scrim.g, Theme.scrim.b, 0.45)
            }
        }

        // The popup covers the window: a tap on its margins is a tap on the scrim.
        background: MouseArea {
            objectName: "chat-preview-backdrop"
            onClicked: root.close("")
        }

        Flickable {
            id: scroller
            anchors.fill: parent
            contentHeight: column.implicitHeight
            clip: true
            interactive: contentHeight > height
            boundsBehavior: Flickable.StopAtBounds
            // A tap beside the cards dismisses like a tap on the scrim; the cards take their own
            // presses first, so a tap on a card never reaches it.
            MouseArea {
                objectName: "chat-preview-dismiss"
                width: scroller.width
                height: Math.max(scroller.height, column.implicitHeight)
                onClicked: root.close("")
            }

            Column {
                id: column
                width: Math.min(560, scroller.width)
                x: (scroller.width - width) / 2
                y: Math.max(0, (scroller.height - implicitHeight) / 2)
                spacing: 12
                opacity: popup.opened ? 1 : 0
                scale: popup.opened ? 1 : 0.98
                Behavior on opacity { NumberAnimation { duration: VelmoMotion.effective(160) } }
                Behavior on scale { NumberAnimation { duration: VelmoMotion.effective(160) } }

                Rectangle {
                    id: card
                    objectName: "chat-preview-card"
                    width: parent.width
                    height: preview.cardHeight(Math.max(0, popup.height - popup.topPadding - popup.bottomPadding))
                    color: Theme.background
                    radius: 17
                    clip: true
                    // Takes the presses that no control of the card takes.
                    MouseArea { anchors.fill: parent }

                    Rectangle {
                        id: heading
                        width: parent.width
                        height: headingRow.implicitHeight + 24
                        color: Theme.surface
                        radius: 17
                        Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 17; color: parent.color }
                        Row {
                            id: headingRow
                            x: 12
                            y: 12
                            spacing: 12
                            VelmoAvatar {
                                anchors.verticalCenter: parent.verticalCenter
                                size: 36
                                initials: actions.initials
                                imageSource: actions.imageSource
                                savedMessages: actions.saved
                            }
                            Text {
                                textFormat: Text.PlainText
                                anchors.verticalCenter: parent.verticalCenter
                                width: heading.width - 24 - 36 - 12 - closeButton.width - 12
                                text: actions.displayName
                                font: Theme.titleSmall
                                color: Theme.textPrimary
                                elide: Text.ElideRight
                                maximumLineCount: 1
                                Accessible.role: Accessible.Heading
                                Accessible.name: text
                            }
                            VelmoIconButton {
                                id: closeButton
                                objectName: "chat-preview-close"
                                anchors.verticalCenter: parent.verticalCenter
                                iconName: "close"
                                iconSize: 20
                                tooltip: L10n.tr("Close", "Закрыть")
                                onClicked: root.close("")
                            }
                        }
                    }

                    Item {
                        id: messagesArea
                        anchors.top: heading.bottom
                        anchors.bottom: openButton.top
                        width: parent.width

                        VelmoProgressRing {
                            anchors.centerIn: parent
                            visible: preview.status === "loading"
                            Accessible.role: Accessible.ProgressBar
                            Accessible.name: L10n.tr("Loading", "Загрузка")
                        }
                        VelmoStateView {
                            anchors.fill: parent
                            visible: preview.status === "error"
                            status: "error"
                            title: L10n.tr("Couldn’t load the data", "Не удалось загрузить данные")
                            message: L10n.tr("Please try again.", "Попробуйте ещё раз.")
                            iconName: "chat"
                            actionLabel: L10n.tr("Try again", "Повторить")
                            action: function () { preview.retry() }
                        }
                        Text {
                            textFormat: Text.PlainText
                            anchors.centerIn: parent
                            visible: preview.status === "data" && preview.messages.length === 0
                            text: L10n.tr("No messages yet", "Сообщений пока нет")
                            font: Theme.bodyMedium
                            color: Theme.textSecondary
                        }
                        ListView {
                            id: messageList
                            objectName: "chat-preview-messages-" + actions.chatId
                            anchors.fill: parent
                            visible: preview.status === "data" && preview.messages.length > 0
                            topMargin: 12
                            bottomMargin: 12
                            leftMargin: 12
                            rightMargin: 12
                            clip: true
                            verticalLayoutDirection: ListView.BottomToTop
                            model: preview.messages
                            delegate: Item {
                                id: bubbleRow
                                required property var modelData
                                width: Math.max(120, messageList.width - 24)
                                height: bubble.height + 8
                                enabled: false
                                VelmoMessageBubble {
                                    id: bubble
                                    y: 4
                                    width: bubbleRow.width
                                    text: bubbleRow.modelData.plain
                                    time: bubbleRow.modelData.time
                                    outgoing: bubbleRow.modelData.outgoing
                                    senderName: bubbleRow.modelData.senderName
                                    // The time on a line of its own: the inline layout of a plain
                                    // text that wraps does not settle at some widths.
                                    inlineMetadataAllowed: false
                                }
                            }
                        }
                    }

                    VelmoButton {
                        id: openButton
                        objectName: "open-chat-preview"
                        anchors.bottom: parent.bottom
                        anchors.bottomMargin: 8
                        anchors.horizontalCenter: parent.horizontalCenter
                        variant: "text"
                        text: L10n.tr("Open chat", "Открыть чат")
                        onClicked: root.close("open")
                    }
                }

                Rectangle {
                    objectName: "chat-preview-actions"
                    width: parent.width
                    height: tiles.implicitHeight + 16
                    color: Theme.surface
                    radius: 22
                    MouseArea { anchors.fill: parent }
                    Column {
                        id: tiles
                        x: 8
                        y: 8
                        width: parent.width - 16
                        Repeater {
                            model: actions.rowActions
                            delegate: ChatActionTile {
                                required property var modelData
                                width: tiles.width
                                actionName: modelData.action
                                label: modelData.label
                                iconName: modelData.icon
                                enabled: !actions.busy
                                onChosen: name => root.close(name)
                            }
                        }
                    }
                }
            }
        }
    }
}
