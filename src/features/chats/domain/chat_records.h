#pragma once

#include "core/time/date_time.h"
#include "features/chats/domain/chat_message.h"
#include "features/chats/domain/enum_names.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace velmo::chats {

class ChatReadCursor;
using ChatReadCursorPtr = std::shared_ptr<const ChatReadCursor>;

// How far a chat has been read: the newest read message (the empty id when the cursor lies before
// the oldest message) and its creation time, in UTC. Compared by identity.
class ChatReadCursor {
 public:
  ChatReadCursor(QString messageId, DateTime createdAt)
      : _messageId(std::move(messageId)), _createdAt(createdAt.toUtc()) {}
  static ChatReadCursorPtr create(QString messageId, DateTime createdAt);

  const QString& messageId() const { return _messageId; }
  DateTime createdAt() const { return _createdAt; }

 private:
  QString _messageId;
  DateTime _createdAt;
};

struct ChatReadPosition {
  std::optional<QString> readMessageId{};
  std::optional<QString> firstUnreadMessageId{};  // the oldest unread incoming message
  int unreadCount = 0;
};

// One page of a chat's history, newest first. Pass `nextBeforeId` as the before-id to continue
// with older messages; it is absent at the oldest end.
struct MessagePage {
  QList<ChatMessagePtr> messages{};
  std::optional<QString> nextBeforeId{};
};

// A window around or after a message, newest first, that can continue in both directions.
struct MessageContextPage {
  QList<ChatMessagePtr> messages{};
  std::optional<QString> nextBeforeId{};
  std::optional<QString> nextAfterId{};  // absent at the newest end
};

struct MessageSearchResult {
  ChatMessagePtr message{};
  QString snippet{};
};

struct MessageSearchPage {
  QList<MessageSearchResult> results{};  // newest first
  int totalMatches = 0;                // matches in the whole chat
  std::optional<QString> nextBeforeId{};
};

enum class MessageOperationKind { edit, delete_, reactions };

template <>
struct EnumNames<MessageOperationKind> {
  static constexpr std::array<const char*, 3> names = {"edit", "delete", "reactions"};
};

class PendingMessageOperation;
using PendingMessageOperationPtr = std::shared_ptr<const PendingMessageOperation>;

// A message operation the stored workspace keeps until it is done. For a delete only the identity
// fields of the message matter. Compared by identity.
class PendingMessageOperation {
 public:
  PendingMessageOperation(QString id, MessageOperationKind kind, ChatMessagePtr message)
      : _id(std::move(id)), _kind(kind), _message(std::move(message)) {}
  static PendingMessageOperationPtr create(QString id, MessageOperationKind kind, ChatMessagePtr message);

  const QString& id() const { return _id; }
  MessageOperationKind kind() const { return _kind; }
  const ChatMessagePtr& message() const { return _message; }

 private:
  QString _id;
  MessageOperationKind _kind;
  ChatMessagePtr _message;
};

class DeletedMessage;
using DeletedMessagePtr = std::shared_ptr<const DeletedMessage>;

// What remains of a deleted message (a tombstone): its id stays taken in its chat, and paging can
// still start at it. The time is kept as given. Compared by identity.
class DeletedMessage {
 public:
  DeletedMessage(QString id, QString chatId, DateTime createdAt)
      : _id(std::move(id)), _chatId(std::move(chatId)), _createdAt(createdAt) {}
  static DeletedMessagePtr create(QString id, QString chatId, DateTime createdAt);
  static DeletedMessagePtr fromMessage(const ChatMessage& message);

  const QString& id() const { return _id; }
  const QString& chatId() const { return _chatId; }
  DateTime createdAt() const { return _createdAt; }

 private:
  QString _id;
  QString _chatId;
  DateTime _createdAt;
};

// One committed change of one message; `message` is null when the message was deleted.
struct ChatMessageChange {
  QString chatId{};
  QString messageId{};
  ChatMessagePtr message{};
};

}  // namespace velmo::chats
