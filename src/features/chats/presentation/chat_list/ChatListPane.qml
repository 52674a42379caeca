import QtQuick
import Velmo.Chats.ChatList
import Velmo.Chats.Common
import Velmo.Theme

// The list column of the chats screen: the header (title, contacts, search, filter tabs, archive
// entry) and the animated list of the chats of the current view. It owns no chat data: the pane
// model reads the catalog and drives it. Inputs come as properties so the screen around it can
// place it anywhere.
Rectangle {
    id: pane
    objectName: "chat-list-pane"

    // The chat open in the conversation pane ("" for none); its row shows as selected.
    property string selectedChatId: ""
    // The shell's chat search focus, handed over while the route lets the list take it: Ctrl+K
    // then lands in the search field.
    property var searchFocusNode: null
    // The row's actions menu: created on request with `summary`, `anchorItem` and `context`,
    // opened, and destroyed when it closes. Without one a request does nothing. A Component, or
    // a function that gives one when a menu is first wanted.
    property var actionsMenu: null
    // On mobile the folder pager takes the place of the header and the single page: it is given
    // `paneModel` and shows the header above one page per filter. Without one, mobile shows the
    // header above the current filter's page.
    property Component folderPager: Component {
        ChatFolderPager {
            objectName: "chat-folder-pages"
            // Given by the pane when it loads the pager; handed on to the header and the pages.
            property ChatListPaneModel paneModel: null
            selectedFilter: paneModel ? paneModel.filter : "all"
            // Nothing to page through without a chat.
            pagingEnabled: paneModel !== null && paneModel.hasChats
            scrollableHeader: height < 300 * Theme.textScaleFactor
            onFilterSelected: filter => { if (paneModel) paneModel.setFilter(filter) }
            header: Component {
                ChatListHeader {
                    property var host: null
                    paneModel: host ? host.model : null
                    searchFocusNode: host ? host.searchFocusNode : null
                }
            }
            page: Component {
                ChatListPage {
                    property var host: null
                    paneModel: host ? host.model : null
                    showHeader: false
                    selectedChatId: host ? host.selectedChatId : ""
                    onOpenRequested: row => host.openChat(row)
                    onActionsRequested: (row, position) => host.showActions(row, position)
                    onPreviewRequested: row => host.requestPreview(row)
                    onDragScrollStarted: host.dragScrollStarted()
                }
            }
        }
    }

    readonly property ChatListPaneModel model: paneModel
    property var _openMenu: null

    // A long press on a mobile row: the chat preview belongs to the screen around.
    signal previewRequested(var summary, Item row)
    // The user started scrolling the rows by dragging (not a wheel or a programmatic scroll): an
    // open swipe row closes.
    signal dragScrollStarted()

    color: Theme.surface

    // A drag that scrolls the rows closes an open swipe row.
    onDragScrollStarted: closeSwipeRows()

    ChatListPaneModel {
        id: paneModel
        desktop: Theme.isDesktop
        textScale: Theme.textScaleFactor
        animationsDisabled: Theme.animationsDisabled
        view: pane
    }

    // Desktop: one page for the current filter, the header inside it. Mobile: the folder pager,
    // which holds the header above its pages; without one, the header above the single page.
    ChatListHeader {
        id: mobileHeader
        width: pane.width
        visible: !Theme.isDesktop && pane.folderPager === null
        height: visible ? implicitHeight : 0
        paneModel: paneModel
        searchFocusNode: visible ? pane.searchFocusNode : null
    }

    ChatListPage {
        id: page
        y: mobileHeader.height
        width: pane.width
        height: pane.height - y
        readonly property bool used: pane.folderPager === null || Theme.isDesktop
        visible: used
        // Replaced by the folder pager, it builds no rows.
        paneModel: used ? paneModel : null
        showHeader: Theme.isDesktop
        searchFocusNode: pane.searchFocusNode
        selectedChatId: pane.selectedChatId
        onOpenRequested: row => pane.openChat(row)
        onActionsRequested: (row, position) => pane.showActions(row, position)
        onPreviewRequested: row => pane.requestPreview(row)
        onDragScrollStarted: pane.dragScrollStarted()
    }

    Loader {
        id: pagerLoader
        width: pane.width
        height: pane.height
        active: pane.folderPager !== null && !Theme.isDesktop
        sourceComponent: pane.folderPager
        onLoaded: {
            item.host = pane
            if ("paneModel" in item) item.paneModel = paneModel
        }
    }

    function closeSwipeRows() {
        paneModel.closeSwipeRows()
    }

    // A tap on a row whose swipe actions are open only closes them.
    function openChat(row) {
        if (paneModel.closeSwipeRow(row.chatId))
            return
        paneModel.closeSwipeRows()
        ChatNavigation.goToChat(row, row.chatId)
    }

    function requestPreview(row) {
        paneModel.closeSwipeRow(row.chatId)
        pane.previewRequested(row.rowData.summary, row)
    }

    // The actions menu of a row, anchored to it; one at a time.
    function showActions(row, position) {
        const given = actionsMenu
        const component = typeof given === "function" ? given() : given
        if (!component || !row)
            return
        paneModel.closeSwipeRows()
        if (_openMenu)
            _openMenu.close()
        const menu = component.createObject(pane, {
            summary: row.rowData.summary,
            anchorItem: row,
            context: row
        })
        if (!menu)
            return
        _openMenu = menu
        menu.closed.connect(function () {
            if (pane._openMenu === menu)
                pane._openMenu = null
            menu.destroy()
        })
        menu.open()
    }
}
