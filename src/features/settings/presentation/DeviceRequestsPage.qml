import QtQuick
import Velmo.Auth
import Velmo.Controls
import Velmo.L10n
import Velmo.Settings

// The Devices page at "/settings/devices": a demonstration request to link another device, previewed
// after the demo-mode dialog, then approved or declined on the approval card.
SettingsPage {
    id: root

    readonly property bool pending: devices.status === "waiting" || devices.status === "busy"
    readonly property string previewText: L10n.tr("Device approval preview. No cameras, pairing tokens or real sessions are used.",
                                                  "Пример подтверждения устройства. Камера, токены подключения и реальные сеансы не используются.")

    objectName: "device-requests-page"
    title: L10n.tr("Devices", "Устройства")
    backToSettings: true

    DeviceRequestsModel { id: devices }

    // The dialog belongs to this page: when the page goes first, its answer is never acted on.
    function showDemoDialog() {
        const dialog = demoDialog.createObject(root, { text: root.previewText })
        dialog.finished.connect(function (confirmed) {
            dialog.destroy()
            if (confirmed) devices.previewRequest()
        })
        dialog.open()
    }

    Component {
        id: demoDialog
        VelmoAlertDialog {
            objectName: "devices-demo-dialog"
            title: L10n.tr("Demo mode", "Демонстрационный режим")
            cancelLabel: L10n.tr("Cancel", "Отмена")
            confirmLabel: L10n.tr("Preview device approval", "Посмотреть подтверждение устройства")
        }
    }

    Column {
        objectName: "devices-pending"
        visible: root.pending
        spacing: 24

        AuthHeading {
            width: parent.width
            title: ({ en: "Link this device?", ru: "Подключить устройство?" })
            subtitle: ({ en: "Only approve requests that you started yourself.",
                         ru: "Подтверждайте только запросы, которые инициировали сами." })
        }
        DeviceApprovalView {
            width: parent.width
            busy: devices.status === "busy"
            failure: devices.failure
            approveAction: function () { devices.approve() }
            declineAction: function () { devices.deny() }
        }
    }

    Column {
        objectName: "devices-idle"
        visible: !root.pending
        spacing: 16

        AuthNotice {
            objectName: "devices-preview-notice"
            width: parent.width
            text: root.previewText
        }
        AuthNotice {
            objectName: "devices-result-notice"
            width: parent.width
            visible: devices.status === "approved" || devices.status === "denied"
            text: devices.status === "approved"
                  ? L10n.tr("Demo request approved", "Демонстрационный запрос подтверждён")
                  : L10n.tr("Demo request declined", "Демонстрационный запрос отклонён")
        }
        AuthButton {
            objectName: "devices-link"
            width: parent.width
            text: L10n.tr("Link device", "Подключить устройство")
            pressAction: function () { root.showDemoDialog() }
        }
    }
}
