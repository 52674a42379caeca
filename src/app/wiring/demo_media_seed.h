#pragma once

#include "core/state/override.h"

#include <optional>

namespace velmo::app {

// For the desktop acceptance runs only: with VELMO_DEMO_MEDIA=1 in the environment, a session of
// the demonstration account also sends two generated pictures to "nelya" (the chat that speaks of
// the evening's photos), stored through the account's attachment store like any sent picture, so
// that the running application has media to open in the gallery. A restored workspace that holds
// them already gets none again. Without the variable there is no override and the demonstration
// chats stay text only.
std::optional<state::Override> demoMediaSeedOverride();

}  // namespace velmo::app
