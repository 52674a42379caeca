/*
 * Records the session and conversation version a command started under and later compares them
 * with the engine's present values.
 */
#include "features/chats/presentation/message_actions/message_action_scope.h"

#include "features/chats/presentation/message_actions/message_action_engine.h"
#include "features/chats/presentation/message_actions/message_action_tile.h"

namespace velmo::chats {

MessageActionScope MessageActionScope::capture(const MessageActionEngine& engine, const QString& chatId) {
  return {chatId, engine.session(), engine.conversationVersion(chatId)};
}

bool MessageActionScope::isCurrent(const MessageActionTile& tile, const MessageActionEngine& engine) const {
  // The mounted test short-circuits, so the engine is not read for a tile that is gone.
  return tile.isMounted() && engine.session() == session && engine.conversationVersion(chatId) == conversationVersion;
}

}  // namespace velmo::chats
