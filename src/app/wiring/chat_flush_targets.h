#pragma once

#include "core/state/providers.h"

namespace velmo::app {

// The workspace flush targets of the chat engine: the composition controller's drafts and, for a
// signed-in account, the stored chat repository and the attachment store. The main window's root scope takes this
// override so that going inactive, pausing and closing write the account's data to its vault.
state::Override chatWorkspaceFlushTargetsOverride();

// Whether the session's chat list holds any chat, from the chat catalog.
state::Override hasChatsFromCatalogOverride();

}  // namespace velmo::app
