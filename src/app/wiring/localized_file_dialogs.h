#pragma once

#include "core/platform/file_dialog_look.h"
#include "core/state/override.h"

class QQmlEngine;

namespace velmo::l10n {
class AppLocalizations;
}
namespace velmo::theme {
class Theme;
}

namespace velmo::app {

// The file dialogs' titles and the names of their parts in the catalogue's language.
platform::FileDialogTexts fileDialogTexts(const l10n::AppLocalizations& catalogue);

// The toolkit's palette roles in the theme's colours, so that a dialog of the toolkit's controls
// reads like the application around it, dark or light.
QPalette fileDialogPalette(const theme::Theme& theme);

// Both, in the language and theme of `engine` as they are now.
platform::FileDialogLook fileDialogLook(QQmlEngine* engine);

// The application's file dialogs, titled, named and coloured in the language and theme of the
// window they show over.
state::Override localizedFileDialogsOverride();

}  // namespace velmo::app
