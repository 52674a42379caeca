import QtQuick
import Velmo.Chats
import Velmo.Chats.ChatList
import Velmo.Chats.Common
import Velmo.Chats.Conversation
import Velmo.Controls
import Velmo.Theme

// The chats destination: the chat list, the conversation of the routed chat and the chat's
// profile inspector side by side (one pane below 760 px). ChatsScreenLayoutModel decides the
// panes, the list width and what Escape and back do; this file places them.
FocusScope {
    id: root
    objectName: "chats-screen"

    // The decoded chat id of a chat location; undefined for the chat list.
    property var chatId
    property bool searchFocus: false
    property var searchFocusNode: null
    // The chat route's "search" and "message" query parameters.
    property var searchParameter
    property var jumpMessageId

    // The chat list pane; the loader hands it the selected chat, `searchFocusNode` and the preview.
    property Component listPane: Component {
        ChatListPane {
            actionsMenu: () => VelmoUi.deferredComponent(Qt.resolvedUrl("ChatList/ChatActionsMenu.qml"))
        }
    }

    // A phone's long press on a row: the chat's preview, whose chosen action runs like a menu's.
    function showChatPreview(summary, row) {
        const preview = VelmoUi.deferredComponent(Qt.resolvedUrl("ChatList/ChatPreviewDialog.qml"))
        const dialog = preview.createObject(root, { summary: summary, context: row })
        dialog.finished.connect(function (action) {
            if (action.length > 0) ChatActions.run(root, summary, action)
            dialog.destroy()
        })
        dialog.open()
    }

    // The profile the inspector shows (the chat's ProfileView, loaded when an inspector first
    // shows), made with whichever of `summary`, `chatId`, `closeFocus` and the inspector mode it
    // declares; its `closeRequested` closes the inspector and its `searchRequested` opens the
    // chat's message search.
    function inspectorContent() {
        return VelmoUi.deferredComponent(Qt.resolvedUrl("Profile/ProfileView.qml"))
    }

    // Whether the user opened the inspector (desktop platforms only). A chat opened in place of
    // another starts with it closed, as a chat opened on a page of its own does.
    property bool inspectorOpen: false
    onChatIdChanged: inspectorOpen = false

    readonly property bool hasChatId: chatId !== undefined && chatId !== null
    readonly property alias compact: layout.compact
    readonly property alias screenLayout: layout
    // The width the application layout gives its pages, from the nearest ancestor that publishes
    // it; the screen's own width when there is none.
    readonly property real viewportWidth: {
        const host = root._viewportHost
        return host !== null ? host["velmoViewportWidth"] : root.width
    }
    property Item _viewportHost: null
    property real _lastViewportWidth: -1

    function openProfile() {
        if (!root.hasChatId) return
        if (Theme.isDesktop) {
            root.inspectorOpen = !root.inspectorOpen
            root.restoreFocusAfterLayout()
        } else {
            layout.openProfileRoute(String(root.chatId))
        }
    }
    function closeInspector() {
        root.inspectorOpen = false
        root.restoreFocusAfterLayout()
    }
    function searchConversation() {
        if (!root.hasChatId) return
        root.inspectorOpen = false
        layout.searchChat(String(root.chatId))
    }
    // After the layout has followed, the focus goes to the inspector's close button while the
    // inspector is open, else back to the header's profile button.
    function restoreFocusAfterLayout() {
        focusRestore.restart()
    }
    function _runEscape() {
        const action = layout.handleEscape()
        if (action === "closeInspector") root.closeInspector()
        else if (action === "goToChats") layout.goToChats()
        return action !== "none"
    }
    function _runBack() {
        const action = layout.handleBack(layout.canPop())
        if (action === "closeInspector") root.closeInspector()
        else if (action === "goToChats") layout.goToChats()
        else if (action === "popNormally") {
            if (!layout.canPop()) return false
            layout.pop()
        }
        return true
    }
    function _findViewportHost() {
        let at = root.parent
        while (at && !("velmoViewportWidth" in at))
            at = at.parent
        _viewportHost = at ? at : null
    }

    Component.onCompleted: _findViewportHost()
    onParentChanged: _findViewportHost()
    onViewportWidthChanged: {
        if (root.inspectorOpen && root._lastViewportWidth >= 0 && root.viewportWidth !== root._lastViewportWidth)
            root.restoreFocusAfterLayout()
        root._lastViewportWidth = root.viewportWidth
    }

    Keys.onEscapePressed: function (event) {
        event.accepted = event.modifiers === Qt.NoModifier && root._runEscape()
    }
    Keys.onBackPressed: function (event) {
        event.accepted = root._runBack()
    }
    Keys.onPressed: function (event) {
        if (Theme.isDesktop && event.key === Qt.Key_Left && event.modifiers === Qt.AltModifier) {
            root._runBack()
            event.accepted = true
        }
    }
    TapHandler {
        enabled: Theme.isDesktop
        acceptedButtons: Qt.BackButton
        onTapped: root._runBack()
    }

    Timer {
        id: focusRestore
        interval: 0
        onTriggered: {
            if (root.inspectorOpen && layout.inspectorShown) closeFocusNode.requestFocus()
            else profileFocusNode.requestFocus()
        }
    }

    ChatsScreenModel {
        id: screenModel
        chatId: root.chatId
    }

    ChatsScreenLayoutModel {
        id: layout
        page: root
        viewportWidth: root.viewportWidth
        availableWidth: root.width
        desktop: Theme.isDesktop
        hasChatId: root.hasChatId
        inspectorOpen: root.inspectorOpen
        chatFound: screenModel.summary !== undefined && screenModel.summary !== null
        dismissal: screenModel.dismissal
    }

    ChatFocusNode {
        id: profileFocusNode
        label: "contact-profile"
    }
    ChatFocusNode {
        id: closeFocusNode
        label: "close-profile"
    }

    // The panes, left to right. Behind the overlay inspector they take no focus and are gone for
    // assistive technology (transparent, and shown through a live picture of themselves).
    Item {
        id: panes
        objectName: "chats-panes"
        anchors.fill: parent
        enabled: !layout.inspectorOverlay
        opacity: layout.inspectorOverlay ? 0 : 1
        // A node of its own, so that hiding it hides everything in it.
        Accessible.role: Accessible.Pane

        // Inside, so the picture of the panes is opaque.
        Rectangle {
            anchors.fill: parent
            color: Theme.background
        }

        Row {
            anchors.fill: parent

            Loader {
                id: listLoader
                objectName: "chats-list-host"
                visible: layout.showList
                active: layout.showList
                width: visible ? layout.listWidth : 0
                height: parent.height
                sourceComponent: root.listPane
                onLoaded: {
                    if ("chatId" in item) item.chatId = Qt.binding(function () { return root.chatId })
                    if ("searchFocusNode" in item) item.searchFocusNode = Qt.binding(function () { return root.searchFocusNode })
                    if ("selectedChatId" in item)
                        item.selectedChatId = Qt.binding(function () { return root.hasChatId ? String(root.chatId) : "" })
                    if (item.previewRequested) item.previewRequested.connect(root.showChatPreview)
                }
            }

            Item {
                id: separator
                visible: layout.showSeparator
                width: visible ? (layout.resizable ? 8 : 1) : 0
                height: parent.height

                ChatListResizeHandle {
                    visible: layout.resizable
                    anchors.fill: parent
                    layout: root.screenLayout
                }
                Rectangle {
                    visible: !layout.resizable
                    anchors.fill: parent
                    color: Theme.border
                }
            }

            ConversationContent {
                id: conversation
                objectName: "chats-conversation-pane"
                visible: layout.showConversation
                width: visible ? Math.max(0, root.width - listLoader.width - separator.width - inlineInspector.width) : 0
                height: parent.height
                focus: true
                summary: screenModel.summary
                chatId: root.chatId
                compact: layout.compact
                hasChats: screenModel.hasChats
                profileFocus: profileFocusNode
                openProfile: root.openProfile
                catalogLoading: screenModel.loading
                catalogFailed: screenModel.failed
                retry: function () { screenModel.refresh() }
                dismissal: screenModel.dismissal
                searchParameter: root.searchParameter
                jumpMessageId: root.jumpMessageId
                conversation: Component {
                    ConversationView {}
                }
            }

            InlineChatInspector {
                id: inlineInspector
                visible: layout.inspectorInline
                width: visible ? implicitWidth : 0
                height: parent.height
                summary: screenModel.summary
                chatId: root.chatId
                closeFocus: layout.inspectorInline ? closeFocusNode : null
                content: visible ? root.inspectorContent() : null
                onCloseRequested: root.closeInspector()
                onSearchRequested: root.searchConversation()
            }
        }
    }

    ShaderEffectSource {
        anchors.fill: panes
        visible: layout.inspectorOverlay
        sourceItem: visible ? panes : null
        live: true
    }

    ChatInspectorOverlay {
        id: overlay
        anchors.fill: parent
        visible: layout.inspectorOverlay
        focus: visible
        summary: screenModel.summary
        chatId: root.chatId
        panelWidth: layout.overlayPanelWidth
        closeFocus: visible ? closeFocusNode : null
        content: visible ? root.inspectorContent() : null
        onCloseRequested: root.closeInspector()
        onSearchRequested: root.searchConversation()
        onVisibleChanged: if (visible) takeFocus()
    }
}
