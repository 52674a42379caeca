import QtQuick
import Velmo.Controls
import Velmo.Theme
import Velmo.L10n
import Velmo.Settings

// The appearance page at "/settings/appearance": theme mode, dark palette, accent (presets or the
// picker) and a sample conversation. Every choice applies at once through the theme settings
// controller and is saved in the background; a failed save shows the error card with "Try again".
SettingsPage {
    id: root

    objectName: "appearance-screen"
    title: L10n.tr("Appearance", "Оформление")
    description: L10n.tr("Choose your theme, background and accent.", "Выберите тему, фон и акцент.")
    backToSettings: true

    AppearanceSettingsModel {
        id: appearance
        page: root
    }

    SettingsSection {
        id: themeSection
        title: L10n.tr("Theme", "Режим темы")
        padding: 16

        ThemeModeSelector {
            preference: appearance.preference
            segmented: appearance.segmentedSelector(Theme.isDesktop, themeSection.width - 2 * themeSection.padding,
                                                    Theme.textScaleFactor)
            options: [
                { value: "dark", label: L10n.text(appearance.preferenceLabel("dark")) },
                { value: "light", label: L10n.text(appearance.preferenceLabel("light")) },
                { value: "system", label: L10n.text(appearance.preferenceLabel("system")) }
            ]
            onChosen: function (value) { appearance.setThemePreference(value) }
        }
    }

    SettingsSection {
        padding: 16

        DarkPaletteSelector {
            model: appearance
            palette: appearance.darkPalette
            onChosen: function (palette) { appearance.setDarkPalette(palette) }
        }
    }

    SettingsSection {
        title: L10n.tr("Accent color", "Акцентный цвет")
        padding: 16

        AccentSelector {
            model: appearance
        }
    }

    SettingsSection {
        padding: 16

        ThemePreview {}
    }

    Item {
        implicitHeight: previewLink.implicitHeight + 8

        VelmoButton {
            id: previewLink
            objectName: "interface-preview-link"
            variant: "text"
            text: L10n.tr("Interface preview", "Предпросмотр интерфейса")
            onClicked: appearance.openInterfacePreview()
        }
    }

    Text {
        objectName: "appearance-loading"
        textFormat: Text.PlainText
        visible: appearance.loading
        text: L10n.tr("Loading settings…", "Загрузка настроек…")
        font: Theme.bodyMedium
        color: Theme.textSecondary
        wrapMode: Text.Wrap
        topPadding: 8
        bottomPadding: 8
    }

    SettingsSaveError {
        visible: appearance.saveFailed
        message: L10n.tr("Couldn’t save your settings. Your selection is still applied.",
                         "Не удалось сохранить настройки. Выбранное оформление продолжает действовать.")
        retry: function () { appearance.retry() }
    }
}
