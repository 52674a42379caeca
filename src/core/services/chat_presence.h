#pragma once

#include "core/state/provider.h"

namespace velmo::services {

// Whether the chat list of the current session holds any chat. The shell's chats destination
// chooses between the first-use view and the "choose a chat" view by it. False by default; the
// main window's root scope overrides it with the chat catalog's answer.
extern const state::Provider<bool> hasChatsProvider;

}  // namespace velmo::services
