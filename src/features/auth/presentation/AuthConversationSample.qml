import QtQuick
import Velmo.Auth
import Velmo.Controls
import Velmo.Theme
import Velmo.L10n

// A sample conversation on a bordered card: the participant, then one incoming and one outgoing
// message, each with its time under the text.
Rectangle {
    id: root

    readonly property string participant: L10n.tr("Siana", "Сиана")
    readonly property real bubbleWidth: Math.min(width * 0.86, Theme.isDesktop ? 320 : 227)

    implicitWidth: 408
    implicitHeight: column.implicitHeight + 32
    radius: 22
    color: Theme.background
    border.width: 1
    border.color: Theme.border

    Column {
        id: column
        x: 16
        y: 16
        width: root.width - 32
        spacing: 12

        Row {
            spacing: 12
            VelmoAvatar {
                anchors.verticalCenter: parent.verticalCenter
                size: 36
                initials: root.participant.substring(0, 1)
            }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                Text {
                    textFormat: Text.PlainText
                    text: root.participant
                    font: VelmoType.font("titleSmall", 14, 600)
                    color: Theme.textPrimary
                }
                Text {
                    textFormat: Text.PlainText
                    text: L10n.tr("A sample conversation", "Образец разговора")
                    font: Theme.bodySmall
                    color: Theme.textSecondary
                }
            }
        }

        AuthSampleBubble {
            bubbleWidth: root.bubbleWidth
            text: L10n.tr("A Saturday without work chats?", "В субботу без рабочих чатов?")
            time: "12:41"
        }
        AuthSampleBubble {
            bubbleWidth: root.bubbleWidth
            outgoing: true
            text: L10n.tr("Just coffee and good plans.", "Только кофе и хорошие планы.")
            time: "12:42"
        }
    }
}
