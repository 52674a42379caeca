import QtQuick
import Velmo.Auth
import Velmo.L10n

// The language menu and the theme menu of the sign-in page. The marked entry is the effective
// choice when the menu opens; a choice applies at once.
Row {
    id: root

    spacing: 4

    AuthPreferencesModel { id: preferences }

    AuthMenuButton {
        id: languageMenu
        objectName: "auth-language-menu"
        iconName: "language"
        tooltip: L10n.tr("Language", "Язык")
        keyPrefix: "auth-language-"
        readChoice: function () { return preferences.languageChoice() }

        AuthMenuEntry {
            objectName: "auth-language-system"
            value: "system"
            text: L10n.tr("Use system language", "Как в системе")
            marked: languageMenu.marked === value
            onClicked: root.chooseLanguage(value)
        }
        AuthMenuEntry {
            objectName: "auth-language-russian"
            value: "russian"
            text: "Русский"
            marked: languageMenu.marked === value
            onClicked: root.chooseLanguage(value)
        }
        AuthMenuEntry {
            objectName: "auth-language-english"
            value: "english"
            text: "English"
            marked: languageMenu.marked === value
            onClicked: root.chooseLanguage(value)
        }
    }

    AuthMenuButton {
        id: themeMenu
        objectName: "auth-theme-menu"
        iconName: "moon"
        tooltip: L10n.tr("Theme", "Режим темы")
        keyPrefix: "auth-theme-"
        readChoice: function () { return preferences.themeChoice() }

        AuthMenuEntry {
            objectName: "auth-theme-dark"
            value: "dark"
            text: L10n.tr("Dark", "Тёмная")
            marked: themeMenu.marked === value
            onClicked: root.chooseTheme(value)
        }
        AuthMenuEntry {
            objectName: "auth-theme-light"
            value: "light"
            text: L10n.tr("Light", "Светлая")
            marked: themeMenu.marked === value
            onClicked: root.chooseTheme(value)
        }
        AuthMenuEntry {
            objectName: "auth-theme-system"
            value: "system"
            text: L10n.tr("System", "Системная")
            marked: themeMenu.marked === value
            onClicked: root.chooseTheme(value)
        }
    }

    function closeMenus() {
        languageMenu.close()
        themeMenu.close()
    }
    function chooseLanguage(value) {
        languageMenu.close()
        preferences.chooseLanguage(value)
    }
    function chooseTheme(value) {
        themeMenu.close()
        preferences.chooseTheme(value)
    }
}
