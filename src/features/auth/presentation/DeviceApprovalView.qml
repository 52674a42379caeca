import QtQuick
import Velmo.Auth
import Velmo.Controls
import Velmo.Theme
import Velmo.L10n

// The approval card "Link this device?": the failure, the requesting device, a caution, and the
// buttons to approve (busy while approving) or decline (always available).
Column {
    id: root

    property var approveAction: null
    property var declineAction: null
    property bool busy: false
    // A localizedText; an empty English text means no failure.
    property var failure: ({ en: "", ru: "" })

    spacing: 16

    AuthFailureNotice {
        failure: root.failure
    }

    Rectangle {
        objectName: "auth-device-card"
        width: root.width
        height: deviceRow.implicitHeight + 32
        radius: 18
        color: Theme.surfaceRaised
        border.width: 1
        border.color: Theme.border

        Row {
            id: deviceRow
            x: 16
            y: 16
            width: parent.width - 32
            spacing: 14

            Rectangle {
                width: 44
                height: 44
                radius: 12
                color: Theme.accentSoft
                VelmoIcon {
                    anchors.centerIn: parent
                    name: "desktop"
                    size: 22
                    color: Theme.controlColor
                }
            }
            Column {
                width: deviceRow.width - 58
                spacing: 2
                Text {
                    textFormat: Text.PlainText
                    width: parent.width
                    text: L10n.tr("Work computer", "Рабочий компьютер")
                    font: Theme.titleMedium
                    color: Theme.textPrimary
                    wrapMode: Text.Wrap
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                Text {
                    textFormat: Text.PlainText
                    width: parent.width
                    text: "Windows · Velmo Desktop"
                    font: Theme.bodyMedium
                    color: Theme.textSecondary
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                Text {
                    textFormat: Text.PlainText
                    width: parent.width
                    text: L10n.tr("Requested just now · demo data", "Запрос только что · демоданные")
                    font: Theme.bodySmall
                    color: Theme.textMuted
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
        }
    }

    AuthNotice {
        icon: "warning"
        text: L10n.tr("Did you start this sign-in? A new device will have access to your account and chats.",
                      "Вы инициировали этот вход? Новое устройство получит доступ к вашему аккаунту и чатам.")
    }

    AuthButton {
        objectName: "auth-link-device"
        busy: root.busy
        text: L10n.tr("Link device", "Подключить устройство")
        pressAction: root.approveAction
    }
    AuthButton {
        objectName: "auth-decline-device"
        outlined: true
        text: L10n.tr("This wasn't me", "Это не я")
        pressAction: root.declineAction
    }

    AuthNotice {
        icon: "info"
        text: L10n.tr("Forms and messages work locally. Email and device linking are simulated.",
                      "Формы и сообщения работают локально. Письма и подключение устройств имитируются.")
    }
}
