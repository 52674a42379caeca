#pragma once

#include <QString>

#include "core/collections/ordered_map.h"
#include "features/chats/data/message_histories.h"
#include "features/chats/domain/chat_records.h"
#include "features/chats/domain/chat_summary.h"

namespace velmo::chats {

// One read cursor per chat, and the read positions and unread counts that follow from it. A
// cursor names the newest message that has been read; every incoming message newer than it is
// unread. It works on the engine's chat map and the store's histories, which it shares.
class LocalChatReadState {
 public:
  LocalChatReadState(OrderedMap<QString, ChatSummaryPtr>& chats, const MessageHistories& histories)
      : _chats(chats), _histories(histories) {}

  ChatReadPosition position(const QString& chatId) const;
  // Moves the cursor forward to the message; it never moves back. Reading through the cursor's
  // own message clears a manual unread mark. ChatFailure::notFound when the chat is missing.
  void markThrough(const QString& chatId, const ChatMessage& message);
  // The chat's unread count becomes that of its read position.
  void refreshUnreadCount(const QString& chatId);
  // Gives every chat with messages but without a cursor one that leaves exactly its `unread`
  // newest incoming messages unread, then recomputes every chat's unread count.
  void restoreMissingCursors();
  void restoreCursors(OrderedMap<QString, ChatReadCursorPtr> cursors) { _cursors = std::move(cursors); }
  void removeChat(const QString& chatId) { _cursors.remove(chatId); }
  const OrderedMap<QString, ChatReadCursorPtr>& cursors() const { return _cursors; }

 private:
  // The chat with the unread count of its position (and the mark cleared when asked), stored only
  // when something changed.
  void storeReadFields(const QString& chatId, const ChatSummaryPtr& chat, bool clearMark);

  OrderedMap<QString, ChatSummaryPtr>& _chats;
  const MessageHistories& _histories;
  OrderedMap<QString, ChatReadCursorPtr> _cursors;
};

}  // namespace velmo::chats
