import QtQuick
import Velmo.Controls
import Velmo.L10n
import Velmo.Settings

// The frame of every settings page: a content page with the title, the description and, with
// `backToSettings`, the back action that goes back one page or else to the settings home.
VelmoContentPage {
    id: root

    property bool backToSettings: false

    backAction: backToSettings ? function () { SettingsNavigation.popOrGo(root) } : null
    backTooltip: L10n.tr("Back to settings", "Назад к настройкам")
}
