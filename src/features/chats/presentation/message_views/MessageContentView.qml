pragma ComponentBehavior: Bound

import QtQuick
import Velmo.Chats.MessageViews
import Velmo.Controls
import Velmo.Theme
import Velmo.L10n

// A message text as its display blocks stacked 4 px apart. A drag selects across the blocks (one
// selection for the message, from its first to its last selected character); a tap reveals a
// spoiler, opens a date's details, opens a link or copies a tag. The tile's Ctrl+C copies the
// selection. Expanding or collapsing a quote grows or shrinks the text over 160 ms from its top
// edge (at once with reduced motion).
// In a bubble (selectionMenus) the text's own menus lead to the message's: on the desktop a
// secondary click in the text asks, one frame later, for the message menu at the pointer with the
// selection as it is then; on phones a finished selection shows a toolbar with "Copy", "Quote
// selection" (when quoting is allowed and the selection can be quoted) and "Message actions".
FocusScope {
    id: root

    // A FormattedTextRef.
    property var text
    property string keyPrefix
    // Or the tile whose message text this shows (text and keyPrefix are then not read).
    property MessageTileModel tile: null
    property string searchQuery
    property font baseFont: VelmoType.font("bodyLarge", Theme.isDesktop ? 15 : 16, 0)
    property color textColor: Theme.textPrimary
    property color linkColor: Theme.primary
    // As the bubble's plain text: 1.5 (desktop) or 1.45 times the body size.
    property real lineHeight: (Theme.isDesktop ? 15 * 1.5 : 16 * 1.45) * Theme.textScaleFactor

    readonly property MessageContentModel content: contentModel

    // The selection menus of a bubble's text (the standalone body has none).
    property bool selectionMenus: false
    property bool quotingAllowed: false

    // `selection` is an opaque snapshot (MessageContentModel.selectionSnapshot) or null;
    // `scenePosition` a point of the window, or null for the centre of the tile.
    signal copyRequested(string text)
    signal quoteRequested(var selection)
    signal messageActionsRequested(var selection, var scenePosition)

    // Whether the owner reads the text's natural width (see MessageBlockView); 0 when it does not.
    property bool naturalWidthNeeded: true

    implicitWidth: {
        if (!naturalWidthNeeded) return 0
        let widest = 0
        for (let i = 0; i < _blockCount; ++i) {
            const item = _block(i)
            if (item) widest = Math.max(widest, item.implicitWidth)
        }
        return Math.ceil(widest)
    }

    // The first block has an item of its own that a new text refills (most messages are one
    // block, and a reused row then makes no items); the others come from the repeater.
    readonly property int _blockCount: contentModel.blockCount
    function _block(i: int): MessageBlockView {
        return i === 0 ? (_blockCount > 0 ? firstBlockView : null) : repeater.itemAt(i - 1) as MessageBlockView
    }
    implicitHeight: _sizing ? _shownHeight : column.implicitHeight
    clip: _sizing

    // A quote toggle rebuilds the blocks: the height shown moves from where it was to the new
    // layout's while the blocks take their place.
    property bool _sizing: false
    property real _shownHeight: 0

    function _toggleQuote(entityKey) {
        if (VelmoMotion.effective(160) > 0) {
            _shownHeight = _sizing ? _shownHeight : column.implicitHeight
            _sizing = true
            quoteAnimation.stop()
        }
        contentModel.toggleQuote(entityKey)
    }

    function _followQuote() {
        if (!_sizing) return
        quoteAnimation.stop()
        if (column.implicitHeight === _shownHeight) {
            _sizing = false
            return
        }
        quoteAnimation.from = _shownHeight
        quoteAnimation.to = column.implicitHeight
        quoteAnimation.start()
    }

    NumberAnimation {
        id: quoteAnimation
        objectName: "quote-size-animation"
        target: root
        property: "_shownHeight"
        duration: VelmoMotion.effective(160)
        easing.type: Easing.OutCubic
        onFinished: root._sizing = false
    }

    // Back to how a new view shows its text: a list reuses this view for another message. The first
    // block's document is built once the next message and the width it brings are both in
    // (finishReuse).
    function prepareForReuse() {
        firstBlockView.holdNaturalWidth()
        firstBlockView.blockText.beginRefill()
        quoteAnimation.stop()
        _sizing = false
        _dragging = false
        _anchorBlock = -1
        _toolbarDismissed = false
        if (_toolbar) _toolbar.close()
        contentModel.forgetReaderState()
    }

    function finishReuse() {
        firstBlockView.releaseNaturalWidth()
        firstBlockView.blockText.endRefill()
    }

    property int _anchorBlock: -1
    property int _anchorPosition: 0
    property point _pressPoint
    property bool _dragging: false

    function _blockAt(scenePoint) {
        const local = column.mapFromItem(null, scenePoint.x, scenePoint.y)
        let best = -1
        for (let i = 0; i < _blockCount; ++i) {
            const item = _block(i)
            if (!item) continue
            best = i
            if (local.y < item.y + item.height) break
        }
        return best
    }

    function _positionIn(blockIndex, scenePoint) {
        const item = _block(blockIndex)
        const p = item.edit.mapFromItem(null, scenePoint.x, scenePoint.y)
        return item.edit.positionAt(p.x, p.y)
    }

    function _applySelection(ranges) {
        for (let i = 0; i < ranges.length; ++i) {
            const item = _block(ranges[i][0])
            if (!item) continue
            if (ranges[i][1] === ranges[i][2]) item.edit.deselect()
            else item.edit.select(ranges[i][1], ranges[i][2])
            contentModel.setBlockSelection(item.displayStart, ranges[i][1], ranges[i][2])
        }
    }

    function _pressed(blockIndex, position, scenePoint) {
        root.forceActiveFocus()
        _anchorBlock = blockIndex
        _anchorPosition = position
        _pressPoint = scenePoint
        _dragging = false
    }

    function _moved(scenePoint) {
        if (_anchorBlock < 0) return
        if (!_dragging && Math.abs(scenePoint.x - _pressPoint.x) + Math.abs(scenePoint.y - _pressPoint.y) < 4) return
        _dragging = true
        const focusBlock = _blockAt(scenePoint)
        if (focusBlock < 0) return
        _applySelection(contentModel.dragSelection(_anchorBlock, _anchorPosition, focusBlock,
                                                   _positionIn(focusBlock, scenePoint)))
    }

    function _released(scenePoint) {
        const blockIndex = _anchorBlock
        _anchorBlock = -1
        if (_dragging || blockIndex < 0) return
        const item = _block(blockIndex)
        if (!item) return
        const action = item.blockText.actionAt(_anchorPosition)
        if (action.kind === "spoiler") {
            root._revealSpoiler(blockIndex, action.offset)
        } else if (action.kind === "date") {
            root._dateDialog().show(action.date)
        } else if (action.kind === "link") {
            contentModel.openLink(root, action.value)
        } else if (action.kind === "tag") {
            contentModel.copyText(action.value, L10n.tr("Message copied", "Сообщение скопировано"))
        } else {
            contentModel.clearSelection()
        }
    }

    // A tap on a spoiler's mask, or a press of its accessibility node: that spoiler is revealed.
    function _revealSpoiler(blockIndex, offset) {
        const item = _block(blockIndex)
        if (item) contentModel.revealSpoiler(item.displayStart + offset)
    }

    // Desktop: the message menu in place of a text menu, opened after the click's frame.
    property point _menuPoint
    function _contextMenu(scenePoint) {
        if (!root.selectionMenus || !Theme.isDesktop) return
        _menuPoint = scenePoint
        menuLauncher.launch()
    }

    MessageMenuLauncher {
        id: menuLauncher
        item: root
        onLaunched: {
            root._toolbarDismissed = true
            root.messageActionsRequested(contentModel.selectionSnapshot(), root._menuPoint)
        }
    }

    // Phones: the toolbar over a finished selection. A button or a press outside hides it until
    // the selection changes.
    property bool _toolbarDismissed: false
    readonly property bool _toolbarWanted: selectionMenus && !Theme.isDesktop && contentModel.hasSelection
                                           && _anchorBlock < 0 && !_toolbarDismissed

    // Made the first time it is wanted: every message of the history has a text view, and few
    // ever show the toolbar.
    property MessageSelectionToolbar _toolbar: null
    on_ToolbarWantedChanged: {
        if (_toolbarWanted && !_toolbar) _toolbar = toolbarComponent.createObject(root) as MessageSelectionToolbar
        if (!_toolbar) return
        if (_toolbarWanted) _toolbar.showAt(_selectionAnchors())
        else _toolbar.close()
    }

    // The selection's first line (top) and last line (bottom), in this view's coordinates.
    function _selectionAnchors() {
        let top = null
        let bottom = null
        for (let i = 0; i < _blockCount; ++i) {
            const item = _block(i)
            if (!item || item.edit.selectionStart === item.edit.selectionEnd) continue
            const first = item.edit.positionToRectangle(item.edit.selectionStart)
            const last = item.edit.positionToRectangle(item.edit.selectionEnd)
            // The selected part of the first line: to the selection's end, or to the line's end.
            const firstWidth = Math.abs(first.y - last.y) < 1 ? last.x - first.x : item.edit.width - first.x
            if (top === null) top = item.edit.mapToItem(root, first.x, first.y, Math.max(1, firstWidth), first.height)
            bottom = item.edit.mapToItem(root, last.x, last.y, last.width, last.height)
        }
        if (top === null) top = bottom = Qt.rect(0, 0, root.width, 0)
        return { top: top, bottom: bottom }
    }

    Component {
        id: toolbarComponent
        MessageSelectionToolbar {
            parent: root
            quotable: root.quotingAllowed && contentModel.selectionQuotable
            onClosed: if (root._toolbarWanted) root._toolbarDismissed = true
            onCopyPressed: {
                root._toolbarDismissed = true
                if (contentModel.hasSelection) root.copyRequested(contentModel.selectedText)
            }
            onQuotePressed: {
                const selection = contentModel.selectionSnapshot()
                root._toolbarDismissed = true
                root.quoteRequested(selection)
            }
            onMessageActionsPressed: {
                const selection = contentModel.selectionSnapshot()
                root._toolbarDismissed = true
                root.messageActionsRequested(selection, null)
            }
        }
    }

    MessageContentModel {
        id: contentModel
        onSelectionChanged: root._toolbarDismissed = false
        tile: root.tile
        text: root.text
        keyPrefix: root.keyPrefix
        onCopied: feedback => {
            if (feedback.length > 0) VelmoUi.showClipboardFeedback(root, feedback)
        }
        onSelectionCleared: {
            for (let i = 0; i < root._blockCount; ++i) {
                const item = root._block(i)
                if (item) item.edit.deselect()
            }
        }
        // New blocks show no selection: the block items are refilled, not made anew.
        onBlocksChanged: {
            for (let i = 0; i < root._blockCount; ++i) {
                const item = root._block(i)
                if (item) item.edit.deselect()
            }
        }
        onLinkFailed: link => VelmoUi.showSnackBar(root, L10n.tr("Couldn't open the link. You can copy it instead.",
                                                                 "Не удалось открыть ссылку. Её можно скопировать."),
                                                   true, L10n.tr("Copy link", "Скопировать ссылку"),
                                                   () => contentModel.copyText(link, L10n.tr("Message copied",
                                                                                             "Сообщение скопировано")))
    }

    Column {
        id: column
        width: root.width
        spacing: 4
        onPositioningComplete: root._followQuote()

        MessageBlockView {
            id: firstBlockView
            content: contentModel
            visible: root._blockCount > 0
            width: column.width
            naturalWidthNeeded: root.naturalWidthNeeded
            searchQuery: root.searchQuery
            baseFont: root.baseFont
            lineHeight: root.lineHeight
            textColor: root.textColor
            linkColor: root.linkColor
            onCopyCode: code => contentModel.copyText(code, L10n.tr("Code copied", "Код скопирован"))
            onToggleQuote: entityKey => root._toggleQuote(entityKey)
            onLinkPressed: link => contentModel.openLink(root, link)
            onSpoilerPressed: offset => root._revealSpoiler(0, offset)
            onTextPressed: (position, scenePoint) => root._pressed(0, position, scenePoint)
            onTextMoved: scenePoint => root._moved(scenePoint)
            onTextReleased: scenePoint => root._released(scenePoint)
            contextMenuEnabled: root.selectionMenus && Theme.isDesktop
            onContextMenuRequested: scenePoint => root._contextMenu(scenePoint)
        }

        Repeater {
            id: repeater
            model: contentModel.laterBlockCount
            delegate: MessageBlockView {
                required property int index
                content: contentModel
                blockIndex: index + 1
                width: column.width
                naturalWidthNeeded: root.naturalWidthNeeded
                searchQuery: root.searchQuery
                baseFont: root.baseFont
                lineHeight: root.lineHeight
                textColor: root.textColor
                linkColor: root.linkColor
                onCopyCode: code => contentModel.copyText(code, L10n.tr("Code copied", "Код скопирован"))
                onToggleQuote: entityKey => root._toggleQuote(entityKey)
                onLinkPressed: link => contentModel.openLink(root, link)
                onSpoilerPressed: offset => root._revealSpoiler(index + 1, offset)
                onTextPressed: (position, scenePoint) => root._pressed(index + 1, position, scenePoint)
                onTextMoved: scenePoint => root._moved(scenePoint)
                onTextReleased: scenePoint => root._released(scenePoint)
                contextMenuEnabled: root.selectionMenus && Theme.isDesktop
                onContextMenuRequested: scenePoint => root._contextMenu(scenePoint)
            }
        }
    }

    // Made the first time a date is tapped: most texts have no date, and a dialog per message
    // would weigh on every row of the history.
    property MessageDateDetailsDialog _dateDialogItem: null
    function _dateDialog() {
        if (!_dateDialogItem) _dateDialogItem = dateDialogComponent.createObject(root) as MessageDateDetailsDialog
        return _dateDialogItem
    }

    Component {
        id: dateDialogComponent
        MessageDateDetailsDialog {
            content: contentModel
        }
    }
}
