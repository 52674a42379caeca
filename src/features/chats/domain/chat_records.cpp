/*
 * Allocates the immutable chat records behind shared pointers to const, so holders share one
 * instance instead of copying it.
 */
#include "features/chats/domain/chat_records.h"

namespace velmo::chats {

ChatReadCursorPtr ChatReadCursor::create(QString messageId, DateTime createdAt) {
  return std::make_shared<const ChatReadCursor>(std::move(messageId), createdAt);
}

PendingMessageOperationPtr PendingMessageOperation::create(QString id, MessageOperationKind kind,
                                                           ChatMessagePtr message) {
  return std::make_shared<const PendingMessageOperation>(std::move(id), kind, std::move(message));
}

DeletedMessagePtr DeletedMessage::create(QString id, QString chatId, DateTime createdAt) {
  return std::make_shared<const DeletedMessage>(std::move(id), std::move(chatId), createdAt);
}

// Copies just the two ids and the creation time, so the tombstone keeps neither the message nor
// its attachments alive.
DeletedMessagePtr DeletedMessage::fromMessage(const ChatMessage& message) {
  return create(message.id(), message.chatId(), message.createdAt());
}

}  // namespace velmo::chats
