#pragma once

#include "features/chats/presentation/conversation/conversation_history_controller.h"

#include <QString>

#include <memory>

namespace velmo::state {
class ProviderScope;
}

namespace velmo::chats {

// The history's timeline in the running application: the timeline and read-position providers of
// one chat in `scope`, which outlives it.
std::unique_ptr<HistoryTimeline> providerHistoryTimeline(state::ProviderScope& scope, QString chatId);

}  // namespace velmo::chats
