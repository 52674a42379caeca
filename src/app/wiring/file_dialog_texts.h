#pragma once

#include "core/platform/file_dialog_names.h"
#include "core/state/override.h"

namespace velmo::l10n {
class AppLocalizations;
}

namespace velmo::app {

// The file dialogs' titles and the names of their parts in the catalogue's language.
platform::FileDialogTexts fileDialogTexts(const l10n::AppLocalizations& catalogue);

// The application's file dialogs, titled and named in the language of the window they show over.
state::Override localizedFileDialogsOverride();

}  // namespace velmo::app
