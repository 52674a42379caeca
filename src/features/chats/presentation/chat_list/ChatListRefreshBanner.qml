import QtQuick
import Velmo.Chats.ChatList
import Velmo.Controls
import Velmo.Theme
import Velmo.L10n

// Shown while a refresh or an action failed with chats in place; any search, filter or archive
// change clears it.
Item {
    id: banner
    objectName: "chat-list-refresh-banner"

    property ChatListPaneModel paneModel: null

    visible: paneModel !== null && paneModel.refreshFailed
    implicitHeight: visible ? bannerRow.implicitHeight + 8 : 0
    Accessible.role: Accessible.AlertMessage
    Accessible.name: bannerText.text

    Flow {
        id: bannerRow
        x: 16
        y: 4
        width: banner.width - 32
        spacing: 8
        Text {
            id: bannerText
            textFormat: Text.PlainText
            width: Math.min(implicitWidth, bannerRow.width)
            height: Math.max(implicitHeight, retry.height)
            wrapMode: Text.Wrap
            text: L10n.tr("Couldn't refresh the chat list.", "Не удалось обновить список чатов.")
            font: Theme.bodyMedium
            color: Theme.error
            verticalAlignment: Text.AlignVCenter
            Accessible.ignored: true
        }
        VelmoButton {
            id: retry
            objectName: "chat-list-refresh-retry"
            variant: "text"
            text: L10n.tr("Try again", "Повторить")
            onClicked: if (banner.paneModel) banner.paneModel.refresh()
        }
    }
}
