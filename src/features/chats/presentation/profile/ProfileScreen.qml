import QtQuick
import Velmo.Chats.Common
import Velmo.Chats.Directory
import Velmo.Chats.Profile
import Velmo.Controls
import Velmo.Theme
import Velmo.L10n

// The profile page of a chat's route ("/chats/:id/profile"): finds the chat in the chat list and
// shows its profile standing alone, or why it cannot. Closing it goes back a page when there is
// one, else to the chat.
FocusScope {
    id: root

    // The decoded chat id of the route ("" or undefined when it has none).
    property var chatId
    // Opens the group editor for a chat id; handed to the profile.
    property var manageGroup: function (chatId) { return GroupEditing.openGroupEditor(root, chatId) }

    readonly property string shownChatId: chatId !== undefined && chatId !== null ? String(chatId) : ""
    // "profile", "loading", "failed" or "notFound".
    readonly property string shownState: profile.found ? "profile"
                                       : profile.catalogLoading ? "loading"
                                       : profile.catalogFailed ? "failed"
                                       : "notFound"

    objectName: "profile-screen"
    focus: true

    // A system back closes the page the same way as the back button.
    Keys.onBackPressed: function (event) {
        event.accepted = true
        profile.closePage(root)
    }

    ProfileModel {
        id: profile
        chatId: root.shownChatId
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.background
    }

    VelmoProgressRing {
        objectName: "profile-loading"
        anchors.centerIn: parent
        visible: root.shownState === "loading"
        Accessible.name: L10n.tr("Loading", "Загрузка")
    }

    VelmoStateView {
        objectName: "profile-failed"
        anchors.fill: parent
        visible: root.shownState === "failed"
        status: "empty"
        iconName: "chat"
        title: L10n.tr("Couldn’t load the data", "Не удалось загрузить данные")
        message: L10n.tr("Please try again.", "Попробуйте ещё раз.")
        actionLabel: L10n.tr("Try again", "Повторить")
        action: function () { profile.refreshCatalog() }
    }

    VelmoStateView {
        objectName: "profile-not-found"
        anchors.fill: parent
        visible: root.shownState === "notFound"
        status: "empty"
        iconName: "chat"
        title: L10n.tr("Profile not found", "Профиль не найден")
        message: L10n.tr("Choose another chat.", "Выберите другой чат.")
        actionLabel: L10n.tr("Back to chats", "Назад к чатам")
        action: function () { ChatNavigation.goToChats(root) }
    }

    ProfileView {
        anchors.fill: parent
        visible: root.shownState === "profile"
        focus: visible
        chatId: root.shownChatId
        standalone: true
        manageGroup: root.manageGroup
        onCloseRequested: profile.closePage(root)
    }
}
