import QtQuick
import Velmo.Chats.ChatList
import Velmo.Chats.Common
import Velmo.Chats.Conversation
import Velmo.Controls
import Velmo.L10n

// The conversation pane beside the chat list. With a chat summary it shows that chat's
// conversation (`conversation`, keyed "conversation-" + the chat id); without one, the first
// that applies of: loading, failed, no chat chosen (the welcome view when there are no chats at
// all), chat not found.
Item {
    id: root

    // The selected chat's summary, or null.
    property var summary: null
    // The selected chat id, or undefined / null for none.
    property var chatId
    property bool compact: false
    property bool hasChats: false
    // The focus target of the conversation header's profile button, and the action that opens
    // the profile.
    property var profileFocus: null
    property var openProfile: null
    property bool catalogLoading: false
    property bool catalogFailed: false
    // Runs on "Try again" after a failed load.
    property var retry: null
    property var dismissal: null
    // The chat route's "search" and "message" query parameters (undefined when absent).
    property var searchParameter
    property var jumpMessageId
    // The view of one conversation, made with the properties summary, chatId, compact,
    // profileFocus, openProfile, dismissal, searchParameter and jumpMessageId.
    property Component conversation: null

    readonly property bool hasChatId: chatId !== undefined && chatId !== null
    // "conversation", "loading", "failed", "welcome", "choose" or "notFound".
    readonly property string shownPane: summary ? "conversation"
                                   : catalogLoading ? "loading"
                                   : catalogFailed ? "failed"
                                   : !hasChatId ? (hasChats ? "choose" : "welcome")
                                   : "notFound"

    Loader {
        id: conversationLoader
        anchors.fill: parent
        active: root.shownPane === "conversation" && root.conversation !== null
        sourceComponent: root.conversation
        onLoaded: {
            item.objectName = Qt.binding(function () { return "conversation-" + root.chatId })
            item.summary = Qt.binding(function () { return root.summary })
            item.chatId = Qt.binding(function () { return root.chatId })
            item.compact = Qt.binding(function () { return root.compact })
            item.profileFocus = Qt.binding(function () { return root.profileFocus })
            item.openProfile = Qt.binding(function () { return root.openProfile })
            item.dismissal = Qt.binding(function () { return root.dismissal })
            item.searchParameter = Qt.binding(function () { return root.searchParameter })
            item.jumpMessageId = Qt.binding(function () { return root.jumpMessageId })
            // The opened chat takes the keyboard from the row or the search that opened it.
            item.takeFocus()
        }
    }
    // Another chat opened in the view that shows one (the page shows the new route in place) takes
    // the keyboard as a newly made view does.
    onChatIdChanged: {
        const view = conversationLoader.item as ConversationView
        if (view && hasChatId) view.takeFocus()
    }

    VelmoProgressRing {
        objectName: "conversation-loading"
        anchors.centerIn: parent
        visible: root.shownPane === "loading"
        Accessible.name: L10n.tr("Loading", "Загрузка")
    }

    VelmoStateView {
        objectName: "conversation-failed"
        anchors.fill: parent
        visible: root.shownPane === "failed"
        status: "empty"
        iconName: "chat"
        title: L10n.tr("Couldn’t load the data", "Не удалось загрузить данные")
        message: L10n.tr("Please try again.", "Попробуйте ещё раз.")
        actionLabel: L10n.tr("Try again", "Повторить")
        action: typeof root.retry === "function" ? root.retry : null
    }

    EmptyChatsView {
        anchors.fill: parent
        visible: root.shownPane === "welcome"
    }

    VelmoStateView {
        objectName: "conversation-choose"
        anchors.fill: parent
        visible: root.shownPane === "choose"
        status: "empty"
        iconName: "chat"
        title: L10n.tr("Your space for conversations", "Ваше пространство для разговоров")
        message: L10n.tr("Choose a chat to open the conversation.", "Выберите диалог, чтобы открыть переписку.")
    }

    VelmoStateView {
        objectName: "conversation-not-found"
        anchors.fill: parent
        visible: root.shownPane === "notFound"
        status: "empty"
        iconName: "chat"
        title: L10n.tr("Chat not found", "Диалог не найден")
        message: L10n.tr("Return to the list and choose another chat.", "Вернитесь к списку и выберите другой диалог.")
        actionLabel: L10n.tr("Back to chats", "Назад к чатам")
        action: function () { ChatNavigation.goToChats(root) }
    }
}
