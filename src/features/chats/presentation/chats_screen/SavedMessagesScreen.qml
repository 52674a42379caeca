import QtQuick
import Velmo.Chats
import Velmo.Controls
import Velmo.Theme
import Velmo.L10n

// "/saved": opens (or creates) the saved-messages chat and moves on to its route; while it waits
// a progress ring, when it fails a state view with "Try again".
FocusScope {
    id: root
    objectName: "saved-messages-screen"

    SavedMessagesModel {
        id: saved
        page: root
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.background
    }

    VelmoProgressRing {
        objectName: "saved-messages-loading"
        anchors.centerIn: parent
        visible: !saved.failed
        Accessible.name: L10n.tr("Loading", "Загрузка")
    }

    VelmoStateView {
        objectName: "saved-messages-failed"
        anchors.fill: parent
        visible: saved.failed
        focus: true
        status: "empty"
        iconName: "chat"
        title: L10n.tr("Couldn’t load the data", "Не удалось загрузить данные")
        message: L10n.tr("Please try again.", "Попробуйте ещё раз.")
        actionLabel: L10n.tr("Try again", "Повторить")
        action: function () { saved.openSaved() }
    }
}
