import QtQuick
import Velmo.Controls
import Velmo.Theme
import Velmo.L10n
import Velmo.Settings

// The language page at "/settings/language": three options, the effective one selected; a choice
// shows at once, and a failed save shows the error card with "Try again".
SettingsPage {
    id: root

    objectName: "language-screen"
    title: L10n.tr("Language", "Язык")
    description: L10n.tr("Choose the language of the interface. Messages stay in their original language.",
                         "Выберите язык интерфейса. Сообщения останутся на исходном языке.")
    backToSettings: true

    LanguageSettingsModel { id: language }

    SettingsSection {
        padding: 16
        Column {
            VelmoRadioRow {
                objectName: "language-system"
                width: parent.width
                title: L10n.text(language.label("system"))
                subtitle: L10n.tr("Follow the language of your device.", "Использовать язык устройства.")
                checked: language.selected === "system"
                onChosen: language.choose("system")
            }
            VelmoRadioRow {
                objectName: "language-russian"
                width: parent.width
                title: L10n.text(language.label("russian"))
                checked: language.selected === "russian"
                onChosen: language.choose("russian")
            }
            VelmoRadioRow {
                objectName: "language-english"
                width: parent.width
                title: L10n.text(language.label("english"))
                checked: language.selected === "english"
                onChosen: language.choose("english")
            }
        }
    }

    SettingsSaveError {
        visible: language.saveFailed
        message: L10n.tr("Couldn’t save the language. Try again.", "Не удалось сохранить язык. Попробуйте ещё раз.")
        retry: function () { language.retry() }
    }
}
