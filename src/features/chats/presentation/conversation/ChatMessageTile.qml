import QtQuick
import QtQuick.Templates as T
import Velmo.Chats.Conversation
import Velmo.Chats.MessageActions
import Velmo.Chats.MessageViews
import Velmo.Controls
import Velmo.Theme
import Velmo.L10n

// One message of the history: in selection mode a "Select" checkbox, the bubble (sender, reply or
// forward header, attachment views, the formatted text, time and delivery status), the
// reactions under it and "Try again" for a failed message. The row reads as sender, text (masks
// as shown), time and status. Its commands run through MessageTileActions: a secondary click opens
// the message menu at the pointer, Shift+F10 or the Menu key at the centre of the focused tile,
// Ctrl+C copies; an assistive press opens the menu (or, selecting, toggles the message). On phones
// a swipe to the end replies.
Item {
    id: root

    // A MessageTileRef of the row: the message and its album.
    required property var message
    property string time
    property bool busy: false
    property bool groupedWithOlder: false
    property bool groupedWithNewer: false
    property bool selectionMode: false
    property bool selected: false
    property bool highlighted: false
    property string searchQuery
    property bool canOpenSource: true
    // The outgoing flight hides the bubble (not the row) while it flies in.
    property bool flightHidden: false
    // Whether "Select" may be offered (the history hands its selection in through toggleSelection).
    property bool selectable: true
    // The delivery statuses show their tooltips on their own hover; false where the list that
    // holds the tile tracks the pointer over them through deliveryStatusAt.
    property bool statusToolTips: true

    readonly property MessageTileModel tile: tileModel
    readonly property MessageTileActions actions: tileActions
    readonly property Item bubbleItem: bubble

    signal toggleSelection()
    signal openSource(string chatId, string messageId)
    signal mediaOpenRequested(Item tile, string messageId)

    // The history reuses this tile for another message: nothing the reader did to the message it
    // showed (a swipe, revealed spoilers, an expanded quote, a text selection, the reactions'
    // layout) may show on the next one.
    function prepareForReuse() {
        root._shown = false
        if (root._gestures) root._gestures.reset()
        if (root._reactions) root._reactions.prepareForReuse()
        if (contentLoader.body) contentLoader.body.prepareForReuse()
        if (root.activeFocus) root.focus = false
        bubble.prepareForReuse()
    }
    // Shown again, now for the next message.
    function finishReuse() {
        root._shown = true
        bubble.finishReuse()
        if (contentLoader.body) contentLoader.body.finishReuse()
    }

    // The delivery status shown at (x, y) of this tile (the message's own or an album member's),
    // or null.
    function deliveryStatusAt(x, y) {
        const own = bubble.statusItem
        if (own && own.contains(own.mapFromItem(root, x, y))) return own
        const body = contentLoader.body
        if (!body) return null
        const point = body.mapFromItem(root, x, y)
        return body.deliveryStatusAt(point.x, point.y)
    }

    implicitHeight: column.implicitHeight + (groupedWithNewer ? 4 : 12)
    activeFocusOnTab: true

    Accessible.role: Accessible.ListItem
    Accessible.onPressAction: {
        if (root.selectionMode) {
            if (!root.busy) root.toggleSelection()
        } else {
            tileActions.showMenu()
        }
    }
    // Sender, forward origin, reply quote, attachments, the text as shown, time, "edited", status.
    Accessible.name: tileModel.accessibleName

    MessageTileModel {
        id: tileModel
        message: root.message
        time: root.time
        content: contentLoader.item ? contentLoader.item.content : null
    }

    MessageTileActions {
        id: tileActions
        tile: tileModel
        item: root
        content: contentLoader.item ? contentLoader.item.content : null
        selectable: root.selectable
        onSelectRequested: root.toggleSelection()
        onSnackBarRequested: (en, ru) => VelmoUi.showSnackBar(root, L10n.tr(en, ru))
    }

    Keys.onPressed: event => {
        if (root.selectionMode) return
        // Ctrl+C, and Cmd+C (the Meta key) on every platform.
        const copyChord = event.key === Qt.Key_C && (event.modifiers & (Qt.ControlModifier | Qt.MetaModifier))
                          && !(event.modifiers & (Qt.ShiftModifier | Qt.AltModifier))
        if (copyChord || event.matches(StandardKey.Copy)) {
            event.accepted = true
            tileActions.copyMessage()
        } else if (event.key === Qt.Key_Menu || (event.key === Qt.Key_F10 && (event.modifiers & Qt.ShiftModifier))) {
            event.accepted = true
            tileActions.showMenu()
        }
    }

    // The keyboard focus of the whole message: its ring is made the first time the message
    // takes the focus (most never do) and shows while it has it.
    property Item _focusRing: null
    onActiveFocusChanged: {
        if (activeFocus && !_focusRing)
            _focusRing = VelmoUi.deferredComponent(Qt.resolvedUrl("MessageFocusRing.qml")).createObject(root, { tile: root })
    }

    // Swipe to reply and the long press for the menu exist on phones only: a desktop history
    // makes none of their handlers for its rows.
    // qmllint disable unqualified
    Loader {
        id: touchGestures
        anchors.fill: parent
        active: !Theme.isDesktop
        sourceComponent: MessageTouchGestures {
            tile: tileModel
            actions: tileActions
            selectionMode: root.selectionMode
            busy: root.busy
            iconCentreY: column.y + column.height / 2
        }
    }
    // qmllint enable unqualified
    readonly property MessageTouchGestures _gestures: touchGestures.item as MessageTouchGestures
    readonly property MessageReactions _reactions: reactionsLoader.item as MessageReactions
    // Showing its message: made, or bound to the next one (not between the two while the list
    // reuses it).
    property bool _shown: false
    Component.onCompleted: _shown = true

    Column {
        id: column
        x: root._gestures ? root._gestures.offset : 0
        width: root.width
        spacing: 0

        Row {
            width: parent.width
            spacing: 8
            layoutDirection: LayoutMirroring.enabled ? Qt.RightToLeft : Qt.LeftToRight

            // The "Select" check box exists only while the history is selecting.
            // qmllint disable unqualified
            Loader {
                id: checkbox
                active: root.selectionMode
                visible: active
                width: Theme.actionTarget
                height: Theme.actionTarget
                anchors.verticalCenter: parent.verticalCenter
                sourceComponent: VelmoAbstractButton {
                    id: selectBox
                    objectName: "select-message-" + tileModel.messageId
                    enabled: !root.busy
                    checkable: true
                    checked: root.selected
                    Accessible.role: Accessible.CheckBox
                    Accessible.name: L10n.tr("Select", "Выбрать")
                    Accessible.checkable: true
                    Accessible.checked: root.selected
                    onClicked: {
                        checked = Qt.binding(() => root.selected)
                        root.toggleSelection()
                    }
                    Rectangle {
                        anchors.centerIn: parent
                        width: 20
                        height: 20
                        radius: 10
                        color: root.selected ? Theme.accent : "transparent"
                        border.width: 2
                        border.color: root.selected ? Theme.accent : Theme.textMuted
                        opacity: selectBox.enabled ? 1 : 0.38
                        VelmoIcon {
                            anchors.centerIn: parent
                            visible: root.selected
                            size: 14
                            name: "check"
                            color: Theme.onAccent
                        }
                    }
                }
            }
            // qmllint enable unqualified

            VelmoMessageBubble {
                id: bubble
                width: parent.width - (checkbox.visible ? checkbox.width + 8 : 0)
                enabled: !root.selectionMode
                opacity: root.flightHidden ? 0 : 1
                bubbleObjectName: "bubble-" + tileModel.messageId
                text: tileModel.text
                time: root.time
                outgoing: tileModel.outgoing
                senderName: !tileModel.outgoing && !root.groupedWithOlder ? tileModel.senderName : ""
                editedLabel: tileModel.edited ? L10n.tr("edited", "изменено") : ""
                highlighted: root.highlighted || root.selected
                groupedWithPrevious: root.groupedWithOlder
                groupedWithNext: root.groupedWithNewer
                fillWidth: tileModel.fillWidth
                inlineMetadataAllowed: tileModel.inlineMetadataAllowed
                statusWidth: tileModel.outgoing ? 14 : -1
                status: tileModel.outgoing ? statusComponent : null
                contextHeader: tileModel.hasContextHeader ? headerComponent : null
                content: bodyComponent
            }
        }

        // The reactions under the bubble: made with the message's first reaction and kept from
        // then on (the wrap closes over 160 ms when the last one goes, and a reused row keeps it
        // for its next message). Most messages never have one.
        // qmllint disable unqualified
        Loader {
            id: reactionsLoader
            width: parent.width
            active: tileModel.reactions.length > 0 || reactionsLoader.item !== null
            sourceComponent: MessageReactions {
                objectName: "reactions-" + tileModel.messageId
                topPadding: 2
                reactions: tileModel.reactions
                messageId: tileModel.messageId
                outgoing: tileModel.outgoing
                readOnly: root.busy || !tileModel.canReact
                // A reaction that comes to a message on screen grows the wrap from no height.
                growsIn: root._shown
                onToggled: emoji => tileActions.toggleReaction(emoji)
            }
        }
        // qmllint enable unqualified

        // qmllint disable unqualified
        Loader {
            active: tileModel.canRetry
            visible: active
            width: parent.width
            sourceComponent: Item {
                height: retryButton.height
                VelmoButton {
                    id: retryButton
                    objectName: "retry-message-" + tileModel.messageId
                    x: LayoutMirroring.enabled ? 0 : parent.width - width
                    variant: "text"
                    enabled: !root.busy
                    text: L10n.tr("Try again", "Повторить")
                    onClicked: tileActions.run("retry")
                }
            }
        }
        // qmllint enable unqualified
    }

    // Selecting, a click toggles the message; otherwise a secondary click opens the menu at the
    // pointer (with the reader's selection, if any). One handler for both: every row makes it.
    TapHandler {
        enabled: root.selectionMode || !root.busy
        acceptedButtons: root.selectionMode ? Qt.LeftButton : Qt.RightButton
        onTapped: (eventPoint, button) => {
            if (root.selectionMode) root.toggleSelection()
            else tileActions.showMenuAt(eventPoint.scenePosition.x, eventPoint.scenePosition.y)
        }
    }

    // The bubble instantiates these slots in its own loaders, so they cannot be bound components;
    // they read this tile through its ids, which qmllint cannot follow.
    // qmllint disable unqualified
    Component {
        id: statusComponent
        MessageDeliveryStatus {
            ownToolTip: root.statusToolTips
            iconName: tileModel.statusIcon
            label: L10n.text(tileModel.statusLabel)
            color: Theme.onBubbleOutgoing
            size: 14
        }
    }

    Component {
        id: headerComponent
        MessageContextHeader {
            tile: tileModel
            canOpenSource: root.canOpenSource
            onOpenSource: (chatId, messageId) => root.openSource(chatId, messageId)
        }
    }

    Component {
        id: bodyComponent
        MessageBubbleBody {
            id: bubbleBody
            tile: tileModel
            // Beside its metadata the text takes the width the bubble measured for it.
            textNaturalWidthNeeded: !bubble.metadataInline
            searchQuery: root.searchQuery
            quotingAllowed: tileModel.canReply
            statusToolTips: root.statusToolTips
            onContentReady: view => {
                contentLoader.item = view
                // The text's own menus lead to the message's commands, with the selection they
                // were opened on.
                view.copyRequested.connect(text => tileActions.copyText(text))
                view.quoteRequested.connect(selection => tileActions.quoteSelection(selection))
                view.messageActionsRequested.connect((selection, scenePosition) => {
                    if (!root.busy) tileActions.showMenuForSelection(selection, scenePosition)
                })
            }
            onMediaOpenRequested: (tile, messageId) => root.mediaOpenRequested(tile, messageId)
            memberActions: albumMemberActions
            Component.onCompleted: contentLoader.body = bubbleBody
        }
    }

    // Every album member's own action button.
    Component {
        id: albumMemberActions
        AlbumMessageActions {}
    }

    // qmllint enable unqualified

    QtObject {
        id: contentLoader
        property MessageContentView item: null
        property MessageBubbleBody body: null
    }
}
