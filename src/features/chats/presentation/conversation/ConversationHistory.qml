pragma ComponentBehavior: Bound

import QtQuick
import Velmo.Chats.Composer
import Velmo.Chats.Conversation
import Velmo.Chats.MessageViews
import Velmo.Controls
import Velmo.Theme
import Velmo.L10n

// The reversed history of one chat: the newest message at the bottom, older pages loading near
// the top, with "Back to position" and "Latest messages" floating over it.
Item {
    id: root

    property string chatId
    property var jumpMessageId
    property string searchQuery
    // The open chat's flights: a row keeps its bubble hidden while a copy of it flies in.
    property OutgoingMessageTransitionCoordinator coordinator: null

    readonly property ConversationHistoryModel history: historyModel
    // The media gallery opened from the rows' media tiles.
    readonly property ConversationGallery mediaGallery: galleryLink

    ConversationGallery {
        id: galleryLink
        history: historyModel
    }

    function openMessage(messageId) { historyModel.openMessage(messageId) }
    // Where the list rests at its newest end: the newest row over the bottom margin.
    function _latestEnd() { return list.originY + list.contentHeight + list.bottomMargin - list.height }
    // At the newest end, the newest rows made. (Positioned from beyond its end, the list would
    // rest with the newest row at its bottom edge, the margin under it left out.)
    function _settleAtLatest() {
        list.positionViewAtBeginning()
        if (list.count > 0) list.contentY = root._latestEnd()
    }
    function returnToPosition() { historyModel.returnToPosition() }
    // The open-source callback that rows, quotes and media views call with a chat id and a
    // message id.
    function openSource(sourceChatId, messageId) { historyModel.openSource(sourceChatId, messageId) }

    // While messages are selected, Escape from inside the history clears the selection before
    // the conversation's own Escape (closing the search) sees it.
    Keys.onEscapePressed: function (event) { event.accepted = historyModel.clearSelection() }

    ConversationHistoryModel {
        id: historyModel
        chatId: root.chatId
        jumpMessageId: root.jumpMessageId
        view: list
        onLatestRequested: {
            if (Theme.animationsDisabled || list.count === 0) {
                root._settleAtLatest()
                return
            }
            // The far end is an estimate while the newest rows are not made yet (the reader is
            // scrolled up beyond the cache); the animation heads for it, and the view settles on
            // the real end once it is there.
            latestAnimation.to = root._latestEnd()
            latestAnimation.restart()
        }
        onFragmentUnavailable: VelmoUi.showSnackBar(root, L10n.tr("This fragment is no longer available. Select it again.",
                                                                  "Этот фрагмент больше недоступен. Выделите его снова."))
        onSnackBarRequested: (en, ru) => VelmoUi.showSnackBar(root, L10n.tr(en, ru))
        onFlightsEndRequested: if (root.coordinator) root.coordinator.cancelAll()
        onStateChanged: root._makeShown()
    }

    // One pointer tracker for the delivery statuses of all rows, in place of a hover handler on
    // each: Qt delivers hover to every handler under the pointer on each frame, and while the
    // pointer rests over a scrolling history that cost every frame. It finds the status under the
    // pointer as it moves and as the rows move under it, and shows that status's own tooltip.
    HoverHandler {
        id: statusHover
        onPointChanged: root._followStatus()
        onHoveredChanged: root._followStatus()
    }
    property MessageDeliveryStatus _hoveredStatus: null
    function _followStatus() {
        let found = null
        if (statusHover.hovered && list.visible) {
            const position = statusHover.point.position
            const inList = list.mapFromItem(root, position.x, position.y)
            const row = list.itemAt(inList.x + list.contentX, inList.y + list.contentY)
            if (row && row.visible) {
                const inRow = row.mapFromItem(root, position.x, position.y)
                found = row.deliveryStatusAt(inRow.x, inRow.y)
            }
        }
        if (found === root._hoveredStatus) return
        if (root._hoveredStatus) root._hoveredStatus.showToolTip(false)
        root._hoveredStatus = found
        if (found) found.showToolTip(true)
    }


    // Where the parts made on first show take their places (see _makeShown).
    Item {
        id: toolbarSlot
        anchors.fill: parent
        z: 1
    }

    VelmoProgressRing {
        objectName: "history-loading"
        anchors.centerIn: parent
        visible: historyModel.status === "loading"
        Accessible.name: L10n.tr("Loading", "Загрузка")
    }



    // Keeps the animation timer from stopping while the history is shown. The list fills its cache
    // buffer after a 16 ms pause job; when that pause ends with no other animation running, Qt
    // stops the timer by first resuming it, which starts the animation driver for a moment, and the
    // render loop answers with one more frame that draws the same picture again. In a brisk scroll
    // that was a second render for most frames (a third of the scroll's CPU time) and frames over
    // 16 ms. With this pause always running the timer only pauses between animations: it never
    // ticks, wakes nothing, and asks for no frame.
    PauseAnimation {
        duration: 1 << 30
        loops: Animation.Infinite
        running: root.visible
    }

    Item {
        id: stateSlot
        anchors.fill: parent
    }

    ListView {
        id: list
        objectName: "history-list"
        anchors.fill: parent
        anchors.topMargin: root._selectionToolbar ? root._selectionToolbar.height : 0
        visible: historyModel.status === "list"
        verticalLayoutDirection: ListView.BottomToTop
        clip: true
        model: historyModel
        // Rows leaving the view wait in a pool and come back for the next messages scrolled in:
        // making a tile is most of a scrolled frame's cost.
        reuseItems: true
        cacheBuffer: 400
        topMargin: 12
        // While "Back to position" floats at the bottom, the newest message ends above it rather
        // than under it.
        bottomMargin: 12 + (root._backToPosition && root._backToPosition.visible ? root._backToPosition.height + 12 : 0)
        boundsBehavior: Flickable.StopAtBounds
        Accessible.role: Accessible.List
        Accessible.name: L10n.tr("Messages", "Сообщения")

        // A reader at the newest end stays there as the bottom margin changes.
        property real _shownBottomMargin: bottomMargin
        onBottomMarginChanged: {
            const previous = _shownBottomMargin
            _shownBottomMargin = bottomMargin
            if (contentY + height >= originY + contentHeight + previous - 1)
                contentY += bottomMargin - previous
        }

        onContentYChanged: {
            historyModel.scheduleScrollUpdate()
            // An estimate past the real end would carry the glide beyond the newest message: it
            // stops at the end once the newest row is made and the end is known.
            if (latestAnimation.running && list.itemAtIndex(0) !== null && contentY > root._latestEnd()) {
                latestAnimation.stop()
                root._settleAtLatest()
            }
        }
        onContentHeightChanged: historyModel.scheduleScrollUpdate()
        onHeightChanged: historyModel.scheduleScrollUpdate()
        onMovementStarted: {
            latestAnimation.stop()
            historyModel.readerMoved()
            // The reader took the list: copies in flight give way to their bubbles.
            if (root.coordinator) root.coordinator.cancelAll()
        }

        NumberAnimation {
            id: latestAnimation
            target: list
            property: "contentY"
            duration: VelmoMotion.effective(160)
            easing.type: Easing.OutCubic
            onFinished: root._settleAtLatest()
        }

        delegate: Item {
            id: wrapper
            required property int index
            // Only the roles the row shows: each string role is copied into the row's script
            // memory every time the list binds the row to a message.
            required property string messageId
            required property string time
            required property bool showDatePill
            required property string dateLabel
            required property bool groupedWithOlder
            required property bool groupedWithNewer
            required property bool showUnreadDivider
            required property int unreadCount
            required property bool highlighted
            required property int insertDuration
            required property var message
            required property bool busy
            required property bool selected

            width: ListView.view.width
            height: row.implicitHeight
            clip: heightScale < 1
            property real heightScale: 1

            HistoryRow {
                id: row
                x: Theme.isDesktop ? 32 : 12
                width: wrapper.width - 2 * x
                messageId: wrapper.messageId
                time: wrapper.time
                showDatePill: wrapper.showDatePill
                dateLabel: wrapper.dateLabel
                groupedWithOlder: wrapper.groupedWithOlder
                groupedWithNewer: wrapper.groupedWithNewer
                showUnreadDivider: wrapper.showUnreadDivider
                unreadCount: wrapper.unreadCount
                highlighted: wrapper.highlighted
                message: wrapper.message
                busy: wrapper.busy
                selectionMode: historyModel.selecting
                selected: wrapper.selected
                searchQuery: root.searchQuery
                // hiddenIds is read for its change signal: each start and end of a flight
                // evaluates the rows again.
                flightHidden: root.coordinator !== null && root.coordinator.hiddenIds.length >= 0
                              && root.coordinator.contains(wrapper.messageId)
                onOpenSource: (chatId, messageId) => historyModel.openSource(chatId, messageId)
                onMediaOpenRequested: (tile, messageId) => galleryLink.open(tile, messageId)
                onToggleSelection: historyModel.toggleSelection(wrapper.messageId)
            }

            // The row's entry and exit animations are made when they run: most rows never do.
            property SequentialAnimation _running: null
            function _run(animation) {
                wrapper._stop()
                wrapper._running = animation.createObject(wrapper) as SequentialAnimation
                wrapper._running.start()
            }
            // The delivery status shown at (x, y) of this row, or null.
            function deliveryStatusAt(x, y) {
                const inTile = row.tile.mapFromItem(wrapper, x, y)
                return row.tile.deliveryStatusAt(inTile.x, inTile.y)
            }
            function _stop() {
                if (!wrapper._running) return
                wrapper._running.stop()
                wrapper._running.destroy()
                wrapper._running = null
            }
            ListView.onAdd: if (wrapper.insertDuration > 0 && !Theme.animationsDisabled) wrapper._run(addAnimation)
            ListView.onRemove: if (!historyModel.replacingChat) wrapper._run(removeAnimation)
            // Back in the pool: the tile forgets what the reader did to its message. The list leaves
            // a pooled row where it stood: one pooled in view (a deleted message after its fade, the
            // rows a reset let go) would stay on screen and in the accessibility tree until the list
            // needed a row again, so it is hidden. Rows that scrolled out stay as they are: hiding
            // one lays its whole tile out again, twice.
            ListView.onPooled: {
                wrapper._stop()
                const top = wrapper.mapToItem(list, 0, 0).y
                if (top < list.height && top + wrapper.height > 0) wrapper.visible = false
                row.tile.prepareForReuse()
            }
            // Shown again for the next message, without what a fade left behind.
            ListView.onReused: {
                wrapper.opacity = 1
                wrapper.enabled = true
                wrapper.visible = true
                row.tile.finishReuse()
                VelmoLayoutSettling.settle(row)
            }
            // The list reads a row's height as soon as it is made or bound to another message:
            // its positioners place its parts now rather than in the frame's polish, so the
            // list fills the view with the rows' true heights and makes only the rows it shows.
            Component.onCompleted: VelmoLayoutSettling.settle(row)

            Component {
                id: addAnimation
                SequentialAnimation {
                    NumberAnimation {
                        target: wrapper
                        property: "opacity"
                        from: 0
                        to: 1
                        duration: VelmoMotion.effective(wrapper.insertDuration)
                        easing.type: Easing.OutCubic
                    }
                }
            }
            // A leaving row lingers while it fades out, and takes no input meanwhile.
            Component {
                id: removeAnimation
                SequentialAnimation {
                    PropertyAction { target: wrapper; property: "ListView.delayRemove"; value: true }
                    PropertyAction { target: wrapper; property: "enabled"; value: false }
                    NumberAnimation {
                        target: wrapper
                        property: "opacity"
                        to: 0
                        duration: VelmoMotion.effective(160)
                        easing.type: Easing.OutCubic
                    }
                    PropertyAction { target: wrapper; property: "ListView.delayRemove"; value: false }
                }
            }
        }
    }

    Item {
        id: olderEndSlot
        anchors.fill: parent
    }
    Item {
        id: backToPositionSlot
        anchors.fill: parent
    }
    Item {
        id: latestSlot
        anchors.fill: parent
    }

    // What shows only now and then (the selection's bar, the failed and empty states, the older
    // page's spinner and the two floating buttons) is made the first time it shows, and then kept:
    // opening a chat makes only what it shows. Each is made in a slot where it was declared among
    // the others (the order of drawing and of assistive technologies' reading); not by loaders,
    // which cannot make a component bound to this file.
    property SelectionToolbar _selectionToolbar: null
    property Item _failedView: null
    property Item _emptyView: null
    property Item _olderEnd: null
    property Item _backToPosition: null
    property Item _latestButton: null
    Component.onCompleted: _makeShown()
    function _makeShown() {
        if (!root._selectionToolbar && historyModel.selecting)
            root._selectionToolbar = selectionToolbarComponent.createObject(toolbarSlot) as SelectionToolbar
        if (!root._failedView && historyModel.status === "failed")
            root._failedView = failedComponent.createObject(stateSlot) as Item
        if (!root._emptyView && historyModel.status === "empty")
            root._emptyView = emptyComponent.createObject(stateSlot) as Item
        if (!root._olderEnd && historyModel.status === "list" && (historyModel.loadingOlder || historyModel.olderFailed))
            root._olderEnd = olderEndComponent.createObject(olderEndSlot) as Item
        if (!root._backToPosition && historyModel.hasSavedPosition)
            root._backToPosition = backToPositionComponent.createObject(backToPositionSlot) as Item
        if (!root._latestButton && historyModel.showLatest && historyModel.status === "list")
            root._latestButton = latestComponent.createObject(latestSlot) as Item
    }

    Component {
        id: selectionToolbarComponent
        SelectionToolbar {
            objectName: "selection-toolbar"
            visible: historyModel.selecting
            width: root.width
            height: visible ? implicitHeight : 0
            history: historyModel
        }
    }

    Component {
        id: failedComponent
        VelmoStateView {
            objectName: "history-failed"
            anchors.fill: parent
            visible: historyModel.status === "failed"
            status: "empty"
            iconName: "chat"
            title: L10n.tr("Couldn’t load the data", "Не удалось загрузить данные")
            message: L10n.tr("Please try again.", "Попробуйте ещё раз.")
            actionLabel: L10n.tr("Try again", "Повторить")
            action: function () { historyModel.refresh() }
        }
    }

    Component {
        id: emptyComponent
        VelmoStateView {
            objectName: "history-empty"
            anchors.fill: parent
            visible: historyModel.status === "empty"
            status: "empty"
            iconName: "chat"
            title: L10n.tr("Start a conversation", "Начните разговор")
            message: L10n.tr("Write your first local demo message.", "Напишите первое локальное демосообщение.")
        }
    }

    // At the oldest end (the top): the older page's spinner or its retry.
    Component {
        id: olderEndComponent
        Item {
            anchors.top: parent.top
            width: parent.width
            height: 52
            visible: historyModel.status === "list" && (historyModel.loadingOlder || historyModel.olderFailed)
            VelmoProgressRing {
                anchors.centerIn: parent
                visible: historyModel.loadingOlder
                Accessible.name: L10n.tr("Loading", "Загрузка")
            }
            VelmoButton {
                objectName: "load-older-messages"
                anchors.centerIn: parent
                visible: !historyModel.loadingOlder && historyModel.olderFailed
                variant: "text"
                text: L10n.tr("Try again", "Повторить")
                onClicked: historyModel.retryOlder()
            }
        }
    }

    Component {
        id: backToPositionComponent
        VelmoIconButton {
            objectName: "back-to-position"
            visible: historyModel.hasSavedPosition
            anchors.left: parent.left
            anchors.leftMargin: 12
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 12
            tonal: true
            iconName: "back"
            tooltip: L10n.tr("Back to position", "Вернуться к сообщению")
            pressAction: function () { historyModel.returnToPosition() }
        }
    }

    Component {
        id: latestComponent
        VelmoIconButton {
            objectName: "latest-messages"
            visible: historyModel.showLatest && historyModel.status === "list"
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 12
            tonal: true
            iconName: "arrowDown"
            tooltip: L10n.tr("Latest messages", "К последним сообщениям")
            pressAction: function () { historyModel.goToLatest() }
        }
    }
}
