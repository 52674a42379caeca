/*
 * Yields false in a scope that does not override it.
 */
#include "app/services/chat_presence.h"

namespace velmo::app {

const state::Provider<bool> hasChatsProvider{state::Lifetime::kept, [](state::Ref&) { return false; }};

}  // namespace velmo::app
