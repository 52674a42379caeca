#pragma once

#include "features/chats/presentation/message_actions/message_action_tile.h"

#include <QQuickItem>

#include <memory>

namespace velmo::state {
class ProviderScope;
}

namespace velmo::chats {

class ConversationHistoryModel;

// The history's side of the selection's commands: its dialogs open over the window of `view`, its
// snack bars are the model's, and it shows no tile of its own.
std::shared_ptr<MessageActionTile> historySelectionHost(ConversationHistoryModel* model, QQuickItem* view,
                                                        state::ProviderScope* scope);

}  // namespace velmo::chats
