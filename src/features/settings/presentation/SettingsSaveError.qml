import QtQuick
import Velmo.Controls
import Velmo.Theme
import Velmo.L10n
import Velmo.Settings

// An error card: the message in the danger colour and "Try again", which runs `retry`.
SettingsSection {
    id: root

    property string message
    property var retry: null
    property bool retryEnabled: true

    objectName: "settings-save-error"
    padding: 16

    Column {
        spacing: 12

        Text {
            objectName: "settings-save-error-message"
            textFormat: Text.PlainText
            width: parent.width
            text: root.message
            font: Theme.bodyMedium
            color: Theme.danger
            wrapMode: Text.Wrap
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
        }
        VelmoButton {
            objectName: "settings-save-error-retry"
            variant: "outlined"
            enabled: root.retryEnabled
            text: L10n.tr("Try again", "Повторить")
            onClicked: {
                const retry = root.retry
                if (typeof retry === "function") retry()
            }
        }
    }
}
