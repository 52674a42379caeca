pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Velmo.Chats.ChatList
import Velmo.Controls
import Velmo.Theme
import Velmo.L10n

// One scrollable page of chat rows with the list header and the refresh banner above it (or
// scrolling with the rows when the page is short), and the empty, no-match, loading and failure
// states. Rows animate from the values the rows model gives them: a new chat grows in, a removed
// one shrinks out in place, a chat that changes position slides from its old place. The list's
// own transitions stay off: delegates stay bound to their chat as rows move.
Item {
    id: page

    property ChatListPaneModel paneModel: null
    // Whether the page carries the list header (desktop); on mobile it stands above the pages.
    property bool showHeader: true
    property var searchFocusNode: null
    property string selectedChatId: ""
    // A page of the mobile folder pager shows this filter's chats ("": the catalog's own filter).
    property string filter: ""

    // A page's rows exist once the pane model is complete, when it announces its own rows.
    readonly property ChatListRowsModel rows: !paneModel || !paneModel.rows ? null
                                            : filter.length > 0 ? paneModel.pageRows(filter) : paneModel.rows
    // Where this page keeps its scroll offset (each archive view and filter its own).
    readonly property string storageSuffix: !paneModel ? ""
                                          : filter.length > 0 ? "-" + paneModel.archive + "-" + filter
                                          : paneModel.storageSuffix

    // The banner and the header scroll with the rows when the page is this short.
    readonly property bool shortPage: showHeader && height < 300 * Theme.textScaleFactor
    readonly property bool empty: list.count === 0
    readonly property int rowExtent: paneModel ? paneModel.rowExtent : 80
    property alias list: list

    signal openRequested(var row)
    signal actionsRequested(var row, point position)
    signal previewRequested(var row)
    // A drag started scrolling the rows.
    signal dragScrollStarted()

    clip: true

    // The header and the banner: above the rows, or in short mode riding on the list's header
    // space so that they scroll away with the rows.
    Column {
        id: topArea
        z: 1
        width: page.width
        y: page.shortPage ? -list.contentY - topArea.height : 0

        ChatListHeader {
            id: header
            width: parent.width
            visible: page.showHeader
            paneModel: page.paneModel
            searchFocusNode: page.showHeader ? page.searchFocusNode : null
        }
        ChatListRefreshBanner {
            width: parent.width
            paneModel: page.paneModel
        }
    }

    ListView {
        id: list
        objectName: "chat-list-scroll" + page.storageSuffix
        anchors.fill: parent
        anchors.topMargin: page.shortPage ? 0 : topArea.height
        clip: true
        model: page.rows
        boundsBehavior: Flickable.DragOverBounds
        // No transitions of the list's own: the rows animate themselves.
        add: null
        remove: null
        displaced: null
        move: null
        reuseItems: false
        cacheBuffer: page.rowExtent * 4
        keyNavigationEnabled: true
        activeFocusOnTab: false
        Accessible.role: Accessible.List
        Accessible.name: L10n.tr("Chats", "Чаты")

        // Rows keep their chat as they move: the reading order follows where they stand.
        VelmoReadingOrder { container: list.contentItem }

        // Room for the header and the banner when they scroll with the rows.
        topMargin: page.shortPage ? topArea.height : 0

        onDragStarted: page.dragScrollStarted()
        onMovementEnded: if (page.paneModel) page.paneModel.rememberScrollOffset(page.storageSuffix, contentY - originY)

        delegate: ChatListMotionRow {
            rowsModel: page.rows
            width: list.width
            rowExtent: page.rowExtent
            horizontalInset: Theme.isDesktop ? 8 : 0
            selected: chatId === page.selectedChatId
            busy: page.paneModel !== null && page.listed(page.paneModel.busyChatIds, chatId)
            onOpenRequested: row => page.openRequested(row)
            onActionsRequested: (row, position) => page.actionsRequested(row, position)
            onPreviewRequested: row => page.previewRequested(row)
        }

        // On touch it only shows the position: the right edge belongs to the folder swipe.
        T.ScrollBar.vertical: VelmoScrollBar {
            interactive: Theme.isDesktop
            Accessible.name: L10n.tr("Chats", "Чаты")
        }
    }

    // The remembered offset of the view shown now (each archive view and filter keeps its own).
    onStorageSuffixChanged: restoreScroll()
    function listed(ids, chatId) {
        for (let i = 0; i < ids.length; ++i) {
            if (ids[i] === chatId) return true
        }
        return false
    }
    function restoreScroll() {
        if (!paneModel)
            return
        const offset = paneModel.scrollOffset(storageSuffix)
        list.contentY = list.originY + Math.min(offset, Math.max(0, list.contentHeight - list.height))
    }

    // In place of rows: the loading or failure status, "Nothing found", the welcome view on a
    // narrow window, or a quiet line.
    Item {
        id: emptyArea
        objectName: "chat-list-empty"
        readonly property string kind: !page.empty || !page.paneModel ? ""
                                     : page.paneModel.loading ? "loading"
                                     : page.paneModel.failed ? "failure"
                                     : page.paneModel.hasChats ? "noMatch"
                                     : page.Window.width < 760 ? "welcome"
                                     : "quiet"
        y: list.y + list.topMargin
        width: page.width
        height: Math.max(0, page.height - y)
        visible: kind.length > 0

        Item {
            objectName: "chat-list-loading"
            anchors.fill: parent
            visible: emptyArea.kind === "loading"
            Accessible.role: Accessible.Indicator
            Accessible.name: L10n.tr("Loading", "Загрузка")
            VelmoProgressRing {
                anchors.centerIn: parent
                width: 32
                height: 32
            }
        }
        VelmoStateView {
            objectName: "chat-list-failure"
            anchors.fill: parent
            visible: emptyArea.kind === "failure"
            title: L10n.tr("Couldn’t load the data", "Не удалось загрузить данные")
            message: L10n.tr("Please try again.", "Попробуйте ещё раз.")
            status: "empty"
            iconName: "chat"
            actionLabel: L10n.tr("Try again", "Повторить")
            action: function () { page.paneModel.refresh() }
        }
        VelmoStateView {
            objectName: "chat-list-no-match"
            anchors.fill: parent
            visible: emptyArea.kind === "noMatch"
            title: L10n.tr("Nothing found", "Ничего не найдено")
            message: L10n.tr("Try another name or change the filter.", "Попробуйте другое имя или смените фильтр.")
            status: "empty"
            iconName: "chat"
            actionLabel: L10n.tr("Reset search", "Сбросить поиск")
            action: function () { page.paneModel.resetSearch() }
        }
        EmptyChatsView {
            anchors.fill: parent
            visible: emptyArea.kind === "welcome"
        }
        Text {
            objectName: "chat-list-quiet"
            textFormat: Text.PlainText
            anchors.fill: parent
            anchors.margins: 20
            visible: emptyArea.kind === "quiet"
            text: L10n.tr("Your conversations will appear here", "Здесь появятся ваши переписки")
            font: Theme.bodySmall
            color: Theme.bodySmallColor
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            wrapMode: Text.Wrap
        }
    }
}
