import QtQuick
import Velmo.Controls
import Velmo.Theme
import Velmo.L10n
import Velmo.Settings

// The settings home at "/settings": the profile card, the account, PREFERENCES and COMFORT
// sections, and the sign-out.
SettingsPage {
    id: root

    objectName: "settings-home-screen"
    title: L10n.tr("Settings", "Настройки")

    SettingsHomeModel {
        id: home
        page: root
    }

    // The dialogs belong to this page: when the page goes first, so do they, and their answers are
    // never acted on.
    function showDialog(component, properties, onAnswer) {
        const dialog = component.createObject(root, properties)
        dialog.finished.connect(function (confirmed) {
            dialog.destroy()
            if (onAnswer) onAnswer(confirmed)
        })
        dialog.open()
        return dialog
    }
    // A page opened from a row hands the keyboard back to that row when it goes back here.
    function go(rowName, location) {
        SettingsNavigation.noteOpener(rowName)
        home.go(location)
    }
    function signOut() {
        showDialog(signOutDialog, {}, function (confirmed) { if (confirmed) home.signOut() })
    }
    function showShortcuts() {
        const modifier = home.shortcutModifier
        showDialog(shortcutsDialog, {
            text: modifier + "+K — " + L10n.tr("Search chats", "Поиск по чатам") + "\n"
                  + modifier + "+N — " + L10n.tr("Choose a contact", "Выбрать собеседника") + "\n"
                  + modifier + "+, — " + L10n.tr("Settings", "Настройки") + "\n"
                  + "Esc — " + L10n.tr("Close profile", "Закрыть профиль") + "\n"
                  + L10n.tr("+ — Zoom in on a picture in the gallery", "+ — Приблизить снимок в галерее") + "\n"
                  + L10n.tr("− or 0 — Zoom out in the gallery", "− или 0 — Отдалить снимок в галерее")
        }, null)
    }
    function showAbout() { showDialog(aboutDialog, { text: home.licenceText() }, null) }

    Component {
        id: signOutDialog
        VelmoAlertDialog {
            objectName: "settings-sign-out-dialog"
            title: L10n.tr("Sign out of demo", "Выйти из демоаккаунта")
            text: L10n.tr("Sign out? Local history, drafts and settings will remain on this device.",
                          "Выйти из аккаунта? Локальная история, черновики и настройки сохранятся на этом устройстве.")
            cancelLabel: L10n.tr("Cancel", "Отмена")
            confirmLabel: L10n.tr("Sign out of demo", "Выйти из демоаккаунта")
        }
    }
    Component {
        id: shortcutsDialog
        VelmoAlertDialog {
            objectName: "settings-shortcuts-dialog"
            title: L10n.tr("Keyboard shortcuts", "Горячие клавиши")
            confirmLabel: L10n.tr("Close", "Закрыть")
        }
    }
    Component {
        id: aboutDialog
        VelmoAlertDialog {
            objectName: "settings-about-dialog"
            title: "Velmo"
            selectable: true
            confirmLabel: L10n.tr("Close", "Закрыть")
        }
    }

    SettingsProfile {
        objectName: "settings-profile"
        displayName: home.displayName
        initials: home.initials
        userName: home.userName
    }
    Item { width: 1; height: 24 }

    SettingsSection {
        objectName: "settings-account-section"
        SettingsRowGroup {
            SettingsRow {
                objectName: "settings-row-saved"
                iconName: "bookmark"
                title: L10n.tr("Saved messages", "Избранное")
                action: function () { home.go("/saved") }
            }
            SettingsRow {
                objectName: "settings-row-devices"
                iconName: "device"
                title: L10n.tr("Devices", "Устройства")
                action: function () { root.go("settings-row-devices", "/settings/devices") }
            }
            SettingsRow {
                objectName: "settings-row-privacy"
                iconName: "shield"
                title: L10n.tr("Privacy and security", "Приватность и безопасность")
                description: L10n.tr("Security controls require a connected account service.",
                                     "Настройки безопасности станут доступны после подключения сервиса аккаунта.")
            }
        }
    }

    SettingsSection {
        objectName: "settings-preferences-section"
        title: L10n.tr("PREFERENCES", "ПРЕДПОЧТЕНИЯ")
        SettingsRowGroup {
            SettingsRow {
                objectName: "settings-row-storage"
                iconName: "archive"
                title: L10n.tr("Data and storage", "Данные и память")
                action: function () { root.go("settings-row-storage", "/settings/storage") }
            }
            SettingsRow {
                objectName: "settings-row-appearance"
                iconName: "moon"
                title: L10n.tr("Appearance", "Оформление")
                value: L10n.text(home.themeValue)
                action: function () { root.go("settings-row-appearance", "/settings/appearance") }
            }
            SettingsRow {
                objectName: "settings-row-notifications"
                iconName: "bell"
                title: L10n.tr("Notifications", "Уведомления")
                action: function () { root.go("settings-row-notifications", "/settings/notifications") }
            }
            SettingsRow {
                objectName: "settings-row-emoji"
                iconName: "smile"
                title: L10n.tr("Emoji and stickers", "Эмодзи и стикеры")
                description: L10n.tr("Choose emoji in the message composer. Custom sticker settings are unavailable.",
                                     "Выбирайте эмодзи в редакторе сообщения. Настройки своих стикеров пока недоступны.")
            }
            SettingsRow {
                objectName: "settings-row-language"
                iconName: "language"
                title: L10n.tr("Language", "Язык")
                value: L10n.text(home.languageValue)
                action: function () { root.go("settings-row-language", "/settings/language") }
            }
        }
    }

    SettingsSection {
        objectName: "settings-comfort-section"
        title: L10n.tr("COMFORT", "УДОБСТВО")
        SettingsRowGroup {
            SettingsRow {
                objectName: "settings-row-shortcuts"
                iconName: "keyboard"
                title: L10n.tr("Keyboard shortcuts", "Горячие клавиши")
                action: root.showShortcuts
            }
            SettingsRow {
                objectName: "settings-row-transparency"
                iconName: "sun"
                title: L10n.tr("Reduce transparency", "Уменьшить прозрачность")
                description: L10n.tr("Transparency controls are unavailable in this version.",
                                     "В этой версии нет настройки прозрачности.")
            }
            SettingsRow {
                objectName: "settings-row-about"
                iconName: "info"
                title: L10n.tr("About Velmo", "О Velmo")
                action: root.showAbout
            }
        }
    }

    Item {
        implicitHeight: signOutButton.height
        VelmoButton {
            id: signOutButton
            objectName: "settings-sign-out"
            variant: "outlined"
            enabled: !home.signingOut
            text: L10n.tr("Sign out of demo", "Выйти из демоаккаунта")
            onClicked: root.signOut()
        }
    }
}
