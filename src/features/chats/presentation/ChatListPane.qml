pragma ComponentBehavior: Bound
import QtQuick
import Velmo.Chats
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
    // opened, and destroyed when it closes. Without one a request does nothing.
    property Component actionsMenu: null
    // On mobile the folder pager takes the place of the single page when set: it is created below
    // the header, given `paneModel`, and shows the rows of each filter.
    property Component folderPager: null

    readonly property ChatListPaneModel model: paneModel
    property var _openMenu: null

    // A long press on a mobile row: the chat preview belongs to the screen around.
    signal previewRequested(var summary, Item row)
    // The user started scrolling the rows by dragging (not a wheel or a programmatic scroll): an
    // open swipe row closes.
    signal dragScrollStarted()

    color: Theme.surface

    ChatListPaneModel {
        id: paneModel
        desktop: Theme.isDesktop
        textScale: Theme.textScaleFactor
        animationsDisabled: Theme.animationsDisabled
        view: pane
    }

    // Desktop: one page for the current filter, the header inside it. Mobile: the header above the
    // page (or above the folder pager, once it is given).
    ChatListHeader {
        id: mobileHeader
        width: pane.width
        visible: !Theme.isDesktop
        height: visible ? implicitHeight : 0
        paneModel: paneModel
        searchFocusNode: visible ? pane.searchFocusNode : null
    }

    ChatListPage {
        id: page
        y: mobileHeader.height
        width: pane.width
        height: pane.height - y
        visible: pane.folderPager === null || Theme.isDesktop
        paneModel: paneModel
        showHeader: Theme.isDesktop
        searchFocusNode: pane.searchFocusNode
        selectedChatId: pane.selectedChatId
        onOpenRequested: row => pane.openChat(row)
        onActionsRequested: (row, position) => pane.showActions(row, position)
        onPreviewRequested: row => pane.previewRequested(row.rowData.summary, row)
        onDragScrollStarted: pane.dragScrollStarted()
    }

    Loader {
        y: page.y
        width: pane.width
        height: page.height
        active: pane.folderPager !== null && !Theme.isDesktop
        sourceComponent: pane.folderPager
        onLoaded: item.paneModel = paneModel
    }

    function openChat(row) {
        ChatNavigation.goToChat(row, row.chatId)
    }

    // The actions menu of a row, anchored to it; one at a time.
    function showActions(row, position) {
        if (!actionsMenu || !row)
            return
        if (_openMenu)
            _openMenu.close()
        const menu = actionsMenu.createObject(pane, {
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
