import QtQuick
import Velmo.Controls
import Velmo.Theme
import Velmo.L10n
import Velmo.Notifications
import Velmo.Settings

// The notification settings at "/settings/notifications": a live preview, the six switches in
// three groups, the state of the desktop's notification service with the way to its settings, a
// note, and the error block with "Try again".
SettingsPage {
    id: root

    objectName: "notification-settings-screen"
    title: L10n.tr("Notifications", "Уведомления")
    backToSettings: true

    NotificationSettingsModel { id: settingsModel }

    Text {
        objectName: "notification-settings-loading"
        textFormat: Text.PlainText
        visible: settingsModel.loading
        bottomPadding: 16
        text: L10n.tr("Loading settings…", "Загрузка настроек…")
        font: Theme.bodyMedium
        color: Theme.textSecondary
        wrapMode: Text.Wrap
    }

    Item {
        implicitHeight: preview.implicitHeight + 24

        Rectangle {
            id: preview
            objectName: "notification-preference-preview"
            width: parent.width
            implicitHeight: previewColumn.implicitHeight + 32
            radius: 17
            color: Theme.field

            Column {
                id: previewColumn
                x: 16
                y: 16
                width: preview.width - 32
                spacing: 8

                Text {
                    textFormat: Text.PlainText
                    width: parent.width
                    text: L10n.tr("Preview", "Предпросмотр")
                    font: VelmoType.font("titleSmall", 16, 600)
                    color: Theme.textPrimary
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                Text {
                    textFormat: Text.PlainText
                    width: parent.width
                    text: L10n.tr("Preview on this screen only. No notification is sent.",
                                  "Пример только на этом экране. Уведомление не отправляется.")
                    font: Theme.bodySmall
                    color: Theme.textSecondary
                    wrapMode: Text.Wrap
                }
                Text {
                    textFormat: Text.PlainText
                    width: parent.width
                    topPadding: 4
                    text: L10n.tr("Personal chats", "Личные чаты")
                    font: Theme.labelMedium
                    color: Theme.textSecondary
                }
                NotificationSample {
                    objectName: "notification-preview-personal"
                    width: parent.width
                    sample: settingsModel.personalSample
                }
                Text {
                    textFormat: Text.PlainText
                    width: parent.width
                    topPadding: 4
                    text: L10n.tr("Groups", "Группы")
                    font: Theme.labelMedium
                    color: Theme.textSecondary
                }
                NotificationSample {
                    objectName: "notification-preview-group"
                    width: parent.width
                    sample: settingsModel.groupSample
                }
                Flow {
                    width: parent.width
                    topPadding: 4
                    spacing: 16

                    Repeater {
                        model: [
                            { key: "notification-chip-sound", chip: settingsModel.soundChip },
                            { key: "notification-chip-vibration", chip: settingsModel.vibrationChip }
                        ]
                        delegate: Row {
                            required property var modelData
                            objectName: modelData.key
                            spacing: 6

                            VelmoIcon {
                                objectName: "notification-chip-icon"
                                anchors.verticalCenter: parent.verticalCenter
                                name: parent.modelData.chip.icon
                                size: 14
                                color: parent.modelData.chip.on ? Theme.controlColor : Theme.textSecondary
                            }
                            Text {
                                objectName: "notification-chip-text"
                                textFormat: Text.PlainText
                                anchors.verticalCenter: parent.verticalCenter
                                text: L10n.text(parent.modelData.chip.text)
                                font: Theme.bodySmall
                                color: Theme.textSecondary
                            }
                        }
                    }
                }
            }
        }
    }

    SettingsSection {
        title: L10n.tr("Notifications", "Уведомления")
        SettingsRowGroup {
            SettingsSwitchRow {
                objectName: "notification-switch-personal"
                title: L10n.tr("Personal chats", "Личные чаты")
                enabled: settingsModel.switchesEnabled
                checked: settingsModel.personal
                onToggledTo: function (value) { settingsModel.setValue("personal", value) }
            }
            SettingsSwitchRow {
                objectName: "notification-switch-groups"
                title: L10n.tr("Groups", "Группы")
                enabled: settingsModel.switchesEnabled
                checked: settingsModel.groups
                onToggledTo: function (value) { settingsModel.setValue("groups", value) }
            }
        }
    }

    SettingsSection {
        title: L10n.tr("Preview", "Предпросмотр")
        SettingsRowGroup {
            SettingsSwitchRow {
                objectName: "notification-switch-names"
                title: L10n.tr("Names in notifications", "Имена в уведомлениях")
                enabled: settingsModel.switchesEnabled
                checked: settingsModel.names
                onToggledTo: function (value) { settingsModel.setValue("names", value) }
            }
            SettingsSwitchRow {
                objectName: "notification-switch-previews"
                title: L10n.tr("Message previews", "Текст сообщений")
                enabled: settingsModel.switchesEnabled
                checked: settingsModel.previews
                onToggledTo: function (value) { settingsModel.setValue("previews", value) }
            }
        }
    }

    SettingsSection {
        title: L10n.tr("Sound", "Звук") + " · " + L10n.tr("Vibration", "Вибрация")
        SettingsRowGroup {
            SettingsSwitchRow {
                objectName: "notification-switch-sound"
                title: L10n.tr("Sound", "Звук")
                enabled: settingsModel.switchesEnabled
                checked: settingsModel.sound
                onToggledTo: function (value) { settingsModel.setValue("sound", value) }
            }
            SettingsSwitchRow {
                objectName: "notification-switch-vibration"
                title: L10n.tr("Vibration", "Вибрация")
                enabled: settingsModel.switchesEnabled
                checked: settingsModel.vibration
                onToggledTo: function (value) { settingsModel.setValue("vibration", value) }
            }
        }
    }

    SettingsSection {
        objectName: "notification-system-card"
        padding: 16

        Column {
            spacing: 12

            Item {
                width: parent.width
                implicitHeight: Math.max(20, status.implicitHeight)

                VelmoIcon {
                    objectName: "notification-status-icon"
                    y: Math.round((parent.height - height) / 2)
                    name: settingsModel.statusIcon
                    size: 20
                    color: Theme.controlColor
                }
                Text {
                    id: status
                    objectName: "notification-status-text"
                    textFormat: Text.PlainText
                    x: 32
                    width: parent.width - x
                    y: Math.round((parent.height - height) / 2)
                    text: L10n.text(settingsModel.statusText)
                    font: Theme.bodyMedium
                    color: Theme.textPrimary
                    wrapMode: Text.Wrap
                }
            }
            Flow {
                width: parent.width
                spacing: 8

                VelmoButton {
                    objectName: "notification-allow"
                    visible: settingsModel.permissionButtonShown
                    enabled: !settingsModel.busy
                    variant: "filled"
                    text: L10n.tr("Allow notifications", "Разрешить уведомления")
                    onClicked: settingsModel.requestPermission()
                }
                VelmoButton {
                    objectName: "notification-system-settings"
                    enabled: !settingsModel.busy
                    variant: "text"
                    text: L10n.tr("System settings", "Настройки системы")
                    onClicked: settingsModel.openSystemSettings()
                }
            }
        }
    }

    Text {
        objectName: "notification-settings-note"
        textFormat: Text.PlainText
        bottomPadding: 24
        text: L10n.tr("Preferences are saved on this device. Incoming message notifications will be available when the messaging service is connected.",
                      "Настройки сохраняются на этом устройстве. Уведомления о входящих сообщениях появятся после подключения сервиса сообщений.")
        font: Theme.bodySmall
        color: Theme.textSecondary
        wrapMode: Text.Wrap
    }

    SettingsSaveError {
        visible: settingsModel.errorShown
        retryEnabled: !settingsModel.busy
        message: L10n.tr("Could not load or save notification settings. Try again.",
                         "Не удалось загрузить или сохранить настройки уведомлений. Попробуйте ещё раз.")
        retry: function () { settingsModel.retrySettings() }
    }
}
