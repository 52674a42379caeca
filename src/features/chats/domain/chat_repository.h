#pragma once

#include "features/chats/domain/chat_failure.h"
#include "features/chats/domain/chat_message.h"
#include "features/chats/domain/chat_records.h"
#include "features/chats/domain/chat_summary.h"
#include "features/chats/domain/directory_records.h"
#include "features/chats/domain/message_change_stream.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>

namespace velmo::chats {

// The chat repositories. Every asynchronous operation fails by throwing ChatFailureError; callers
// treat any other exception as ChatFailure::unavailable (chatFailureOf). Once a repository is
// closed every operation fails with `unavailable`, except the synchronous contacts().
// A `limit` below 1 is a programming error and throws ArgumentError named "limit".
//
// Coroutine parameters are taken by value so that they outlive the caller's arguments.

// Reading and moving the read cursor of a chat.
class ChatReadCursorRepository {
 public:
  virtual ~ChatReadCursorRepository() = default;
  // The chat is read up to this message. notFound: chat or message.
  virtual QCoro::Task<ChatReadPosition> markReadThrough(QString chatId, QString messageId) = 0;
  // notFound: chat.
  virtual QCoro::Task<ChatReadPosition> loadReadPosition(QString chatId) = 0;
};

// Searching a chat's history.
class ChatHistorySearchRepository {
 public:
  virtual ~ChatHistorySearchRepository() = default;
  // notFound: chat, or a before-id that is neither a message nor a deleted message of the chat.
  virtual QCoro::Task<MessageSearchPage> searchMessages(QString chatId, QString query,
                                                        std::optional<QString> beforeId = std::nullopt,
                                                        int limit = 50) = 0;
};

// Windows of history around a message, widened so that no album is cut.
class ChatMessageContextRepository {
 public:
  virtual ~ChatMessageContextRepository() = default;
  // Up to `before` newer messages, the message and up to `after` older ones; none when the message
  // is not in the chat. notFound: chat.
  virtual QCoro::Task<std::optional<MessageContextPage>> loadMessagesAround(QString chatId, QString messageId,
                                                                            int before = 20, int after = 20) = 0;
  // Up to `count` messages newer than the given one (which may be a deleted message).
  // notFound: chat, or an id that is neither a message nor a deleted message.
  virtual QCoro::Task<MessageContextPage> loadMessagesAfter(QString chatId, QString messageId, int count = 20) = 0;
};

// Marking a whole chat read.
class MessageReceiptRepository {
 public:
  virtual ~MessageReceiptRepository() = default;
  // The chat is read up to its newest message. notFound: chat.
  virtual QCoro::Task<void> markRead(QString chatId) = 0;
};

// Sending, forwarding and withdrawing queued messages. Message ids are chosen by the caller and
// make sends idempotent: an id already stored returns the stored message; the id of a deleted
// message stays taken (notFound).
class OutboxRepository {
 public:
  virtual ~OutboxRepository() = default;
  // Returns the stored message (status local from the in-memory engine, queued from the stored
  // repository). notFound: chat, deleted id, quoted message; forbidden: blocked contact, source
  // not quotable; invalidMessage: entities, empty id, blank or too long text; invalidQuote.
  virtual QCoro::Task<ChatMessagePtr> sendText(QString chatId, QString id, QString text, QList<TextEntity> entities,
                                               MessageAttachmentPtr attachment = nullptr,
                                               std::optional<MessageQuote> quote = std::nullopt) = 0;
  // The new message in the target chat. notFound: either chat, source message, deleted new id;
  // forbidden: blocked target contact, source not forwardable; invalidMessage: empty new id.
  virtual QCoro::Task<ChatMessagePtr> forwardMessage(QString targetChatId, QString newMessageId, QString messageId,
                                                     QString sourceChatId) = 0;
  // True when a queued outgoing message was found and deleted; false otherwise, without failing.
  virtual QCoro::Task<bool> cancelQueuedMessage(QString chatId, QString messageId) = 0;
};

// Chats, messages, read state and chat flags.
class ChatRepository : public ChatReadCursorRepository,
                       public ChatHistorySearchRepository,
                       public ChatMessageContextRepository,
                       public MessageReceiptRepository,
                       public OutboxRepository {
 public:
  // Every chat, sorted by ChatSummary::compareByActivity.
  virtual QCoro::Task<QList<ChatSummaryPtr>> loadChats() = 0;
  // Newest first, older than `beforeId` (or from the newest), widened so that no album is cut.
  // notFound: chat, or a before-id that is neither a message nor a deleted message of the chat.
  virtual QCoro::Task<MessagePage> loadMessages(QString chatId, std::optional<QString> beforeId = std::nullopt,
                                                int limit = 20) = 0;
  // The edited message with its edit time set. notFound, forbidden (not editable), invalidMessage.
  virtual QCoro::Task<ChatMessagePtr> editMessage(QString chatId, QString messageId,
                                                  FormattedMessageText text) = 0;
  // Deleting an already deleted message does nothing. notFound, forbidden (a message being sent).
  virtual QCoro::Task<void> deleteMessage(QString chatId, QString messageId) = 0;
  // notFound, invalidMessage (blank emoji or more than 16 code points), forbidden (no reactions).
  virtual QCoro::Task<ChatMessagePtr> toggleReaction(QString chatId, QString messageId, QString emoji) = 0;
  virtual QCoro::Task<void> setPinned(QString chatId, bool value) = 0;
  virtual QCoro::Task<void> setMuted(QString chatId, bool value) = 0;
  virtual QCoro::Task<void> setArchived(QString chatId, bool value) = 0;
  // Callers pass true; the mark is cleared by reading.
  virtual QCoro::Task<void> setMarkedUnread(QString chatId, bool value) = 0;
  // The chat, its history, its tombstones, its read cursor and its group go. notFound.
  virtual QCoro::Task<void> deleteChat(QString chatId) = 0;
  // The chat of a contact (created empty when missing), or the saved-messages chat for "saved".
  // notFound: no such contact.
  virtual QCoro::Task<ChatSummaryPtr> openContact(QString contactId) = 0;
  // The contacts as chat summaries; synchronous, and still answers after close.
  virtual QList<ChatSummaryPtr> contacts() const = 0;
};

// Contacts and groups.
class DirectoryRepository {
 public:
  virtual ~DirectoryRepository() = default;
  // In insertion order.
  virtual QCoro::Task<QList<ContactProfilePtr>> loadContacts() = 0;
  // A chat of the same id takes the new name and initials. invalidMessage.
  virtual QCoro::Task<void> saveContact(ContactProfilePtr contact) = 0;
  // An id that is not stored changes nothing.
  virtual QCoro::Task<void> removeContact(QString contactId) = 0;
  // The group of a chat, or null.
  virtual QCoro::Task<ChatGroupPtr> loadGroup(QString chatId) = 0;
  // The new group chat. invalidMessage.
  virtual QCoro::Task<ChatSummaryPtr> createGroup(QString title, QList<QString> memberIds) = 0;
  // notFound, forbidden, invalidMessage.
  virtual QCoro::Task<void> updateGroup(ChatGroupPtr group) = 0;
  // The group, its chat, its history and its read cursor go. notFound, forbidden (an owner who is
  // not the last member).
  virtual QCoro::Task<void> leaveGroup(QString chatId) = 0;
};

// Offered only by repositories that publish committed changes (the stored repository). Callers
// test for it with dynamic_cast and subscribe when it is there.
class ChatRepositoryUpdates {
 public:
  virtual ~ChatRepositoryUpdates() = default;
  virtual MessageChangeStream& messageChanges() = 0;
};

}  // namespace velmo::chats
