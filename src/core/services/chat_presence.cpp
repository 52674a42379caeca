/*
 * Supplies a constant false as the answer until a scope overrides it.
 */
#include "core/services/chat_presence.h"

namespace velmo::services {

const state::Provider<bool> hasChatsProvider{state::Lifetime::kept, [](state::Ref&) { return false; }};

}  // namespace velmo::services
