#include "features/chats/data/local_chat_read_state.h"

#include "features/chats/domain/chat_failure.h"

namespace velmo::chats {

ChatReadPosition LocalChatReadState::position(const QString& chatId) const {
  ChatReadPosition position;
  const ChatReadCursorPtr* cursor = _cursors.find(chatId);
  if (cursor && !(*cursor)->messageId().isEmpty()) position.readMessageId = (*cursor)->messageId();
  // Unread are the incoming messages newer than the cursor, or all of them without one.
  const MessageHistories::IncomingSpan unread = _histories.incomingNewerThan(
      chatId, cursor ? std::optional(std::pair((*cursor)->createdAt(), (*cursor)->messageId())) : std::nullopt);
  position.unreadCount = int(unread.count);
  if (unread.count > 0) position.firstUnreadMessageId = unread.oldestId;
  return position;
}

void LocalChatReadState::markThrough(const QString& chatId, const ChatMessage& message) {
  const ChatReadCursorPtr* cursor = _cursors.find(chatId);
  if (cursor &&
      compareMessageOrder(message.createdAt(), message.id(), (*cursor)->createdAt(), (*cursor)->messageId()) >= 0) {
    if (message.id() == (*cursor)->messageId()) {
      const ChatSummaryPtr* chat = _chats.find(chatId);
      if (chat && (*chat)->markedUnread()) {
        ChatSummary::Changes changes;
        changes.markedUnread = false;
        _chats.insert(chatId, (*chat)->copyWith(changes));
      }
    }
    return;
  }
  const ChatSummaryPtr* chat = _chats.find(chatId);
  if (!chat) throw ChatFailureError(ChatFailure::notFound);
  const ChatSummaryPtr current = *chat;
  _cursors.insert(chatId, ChatReadCursor::create(message.id(), message.createdAt()));
  storeReadFields(chatId, current, true);
}

void LocalChatReadState::refreshUnreadCount(const QString& chatId) {
  const ChatSummaryPtr* chat = _chats.find(chatId);
  if (!chat) throw ChatFailureError(ChatFailure::notFound);
  storeReadFields(chatId, *chat, false);
}

void LocalChatReadState::storeReadFields(const QString& chatId, const ChatSummaryPtr& chat, bool clearMark) {
  const int unread = position(chatId).unreadCount;
  const bool clearsMark = clearMark && chat->markedUnread();
  if (unread == chat->unread() && !clearsMark) return;
  ChatSummary::Changes changes;
  changes.unread = unread;
  if (clearsMark) changes.markedUnread = false;
  _chats.insert(chatId, chat->copyWith(changes));
}

void LocalChatReadState::restoreMissingCursors() {
  for (const auto& [chatId, chat] : _chats) {
    if (_cursors.contains(chatId)) continue;
    const MessageHistory* history = _histories.find(chatId);
    if (!history || history->isEmpty()) continue;
    // The oldest of the chat's `unread` newest incoming messages.
    qsizetype oldestUnread = -1;
    int found = 0;
    for (qsizetype i = 0; i < history->size() && found < chat->unread(); ++i) {
      if (history->at(i)->outgoing()) continue;
      ++found;
      oldestUnread = i;
    }
    ChatReadCursorPtr cursor;
    if (oldestUnread < 0) {
      cursor = ChatReadCursor::create(history->first()->id(), history->first()->createdAt());
    } else if (oldestUnread + 1 < history->size()) {
      const ChatMessagePtr& read = history->at(oldestUnread + 1);
      cursor = ChatReadCursor::create(read->id(), read->createdAt());
    } else {
      cursor = ChatReadCursor::create(QString(), history->last()->createdAt().addMicroseconds(-1));
    }
    _cursors.insert(chatId, cursor);
  }
  for (const QString& chatId : [this] {
         QStringList ids;
         for (const auto& [id, chat] : _chats) ids.append(id);
         return ids;
       }()) {
    storeReadFields(chatId, *_chats.find(chatId), false);
  }
}

}  // namespace velmo::chats
