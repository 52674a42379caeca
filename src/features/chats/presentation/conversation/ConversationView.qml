import QtQuick
import Velmo.Chats.Common
import Velmo.Chats.Composer
import Velmo.Chats.Conversation
import Velmo.Controls
import Velmo.Theme
import Velmo.L10n

// One open conversation: the header (or, when the search is open in very little height, only
// the search bar), the in-chat search with its results, the history and the composer under it,
// with the layer the copies of just-sent bubbles fly in.
FocusScope {
    id: root

    property var summary: null
    property var chatId
    property bool compact: false
    property var profileFocus: null
    property var openProfile: null
    property var dismissal: null
    property var searchParameter
    property var jumpMessageId

    readonly property bool searchOnly: ConversationRules.searchBarOnly(searchModel.searching, height)
    readonly property ConversationSearchModel search: searchModel

    focus: true

    // Off stage (another page covers the chat, or it is hidden) no copy may keep flying.
    onVisibleChanged: if (!visible) flights.cancelAll()

    ConversationSearchModel {
        id: searchModel
        chatId: root.chatId !== undefined && root.chatId !== null ? root.chatId : ""
        searchParameter: root.searchParameter
        page: root
        onFocusRequested: searchBar.focusField()
        onOpenMessageRequested: function (messageId) { history.openMessage(messageId) }
        onReturnToPositionRequested: history.returnToPosition()
    }

    CallOpener {
        id: callOpener
        onOpenFailed: VelmoUi.showSnackBar(root, L10n.tr("Could not open the call window. Please try again.",
                                                         "Не удалось открыть окно звонка. Попробуйте ещё раз."))
    }

    // The keyboard goes to the composer: when the chat is opened (on the desktop, so that the
    // view's shortcuts work at once and typing starts a message) and when the search closes,
    // whose field must not keep taking keys while hidden. While the composer is hidden (the search
    // fills a very low view) the view itself keeps the focus.
    function focusComposer() {
        if (composer.visible) composer.focusEditor()
        else root.forceActiveFocus()
    }
    function takeFocus() {
        // A route that opens the search has given its field the focus already.
        if (Theme.isDesktop && !searchModel.searching) root.focusComposer()
    }

    Connections {
        target: searchModel
        function onSearchingChanged() {
            if (!searchModel.searching) root.focusComposer()
        }
    }

    function startCall(video) {
        if (!root.summary) return
        callOpener.open(root.summary.id, root.summary.name, root.summary.initials, video, root.summary.imageAsset)
    }

    // Ctrl+F (Cmd+F) toggles the search; Escape closes it while it is open.
    Keys.onPressed: function (event) {
        if (event.matches(StandardKey.Find)) {
            event.accepted = true
            searchModel.toggleSearch()
        } else if (event.key === Qt.Key_Escape && searchModel.searching) {
            event.accepted = true
            searchModel.toggleSearch()
        }
    }

    Column {
        id: top
        objectName: "conversation-preview"
        width: root.width

        ConversationHeader {
            width: top.width
            visible: !root.searchOnly
            summary: root.summary
            compact: root.compact
            condensed: ConversationRules.condensed(root.height)
            profileFocus: root.profileFocus
            openProfile: root.openProfile
            searchAction: function () { searchModel.toggleSearch() }
            voiceCallAction: function () { root.startCall(false) }
            videoCallAction: Theme.isDesktop ? function () { root.startCall(true) }
                                         : function () { ChatNavigation.go(root, "/calls") }
            backAction: function () { ChatNavigation.goToChats(root) }
        }

        ConversationSearchBar {
            id: searchBar
            objectName: "conversation-search-bar"
            width: top.width
            visible: searchModel.searching
            compact: root.searchOnly
            search: searchModel
            windowHeight: root.Window.height > 0 ? root.Window.height : root.height
        }
    }

    // One per open chat: the flights of bubbles sent from the composer.
    OutgoingMessageTransitionCoordinator {
        id: flights
        chatId: searchModel.chatId
        overlay: flightLayer
        targetSearchRoot: history
        animationsDisabled: Theme.animationsDisabled
    }

    ConversationHistory {
        id: history
        objectName: "conversation-history"
        anchors.top: top.bottom
        anchors.bottom: composer.top
        width: root.width
        chatId: searchModel.chatId
        jumpMessageId: root.jumpMessageId
        searchQuery: searchModel.text
        coordinator: flights
    }

    MessageComposer {
        id: composer
        objectName: "message-composer"
        anchors.bottom: parent.bottom
        width: root.width
        height: visible ? implicitHeight : 0
        visible: !root.searchOnly
        chatId: searchModel.chatId
        dismissal: root.dismissal
        coordinator: flights
        availableHeight: Math.max(0, root.height - top.height)
        focus: true
    }

    // A persistent snack bar (an archived chat's "Undo") sits above the composer, never over the
    // text being typed or the reply bar.
    VelmoSnackBarClearance {
        item: composer
    }

    OutgoingFlightLayer {
        id: flightLayer
        anchors.fill: parent
        coordinator: flights
    }
}
