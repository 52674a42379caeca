#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "core/collections/ordered_map.h"
#include "core/time/date_time.h"
#include "features/chats/data/local_message_query.h"
#include "features/chats/data/message_histories.h"
#include "features/chats/domain/chat_message.h"
#include "features/chats/domain/chat_records.h"
#include "features/chats/domain/message_context_factory.h"
#include "features/chats/domain/workspace_transaction.h"

namespace velmo::chats {

// Every chat's history and the tombstones of deleted messages, and the message operations on
// them: send, forward, edit, delete, react and the queued status. Every operation checks before
// it changes anything, so a failed one leaves the store as it was.
//
// While a workspace transaction is active the store logs how to undo each change of a history,
// remembers each tombstone before its first change, and records every changed message and
// tombstone, so that the write can be stored as a delta or rolled back.
class LocalMessageStore {
 public:
  static constexpr qsizetype kMaxTextCodePoints = 4000;
  static constexpr qsizetype kMaxReactionCodePoints = 16;

  // What a send or forward gave: the message, and whether it was stored just now (false when the
  // id was already stored and that message came back unchanged).
  struct SendResult {
    ChatMessagePtr message;
    bool inserted = false;
  };

  LocalMessageStore(QString ownAuthorName, const Clock& clock);
  LocalMessageStore(const LocalMessageStore&) = delete;
  LocalMessageStore& operator=(const LocalMessageStore&) = delete;

  // Failures (ChatFailureError): invalidMessage for an empty id or a text that is blank without an
  // attachment or longer than 4000 code points; notFound for the id of a deleted message or a
  // missing quoted message; forbidden and invalidQuote from the quote.
  SendResult send(const QString& chatId, const QString& messageId, const FormattedMessageText& text,
                  const MessageAttachmentPtr& attachment, const QString& chatName,
                  const std::optional<MessageQuote>& quote);
  // The source's text, entities and attachment (without its album) as a new outgoing message.
  SendResult forward(const QString& targetChatId, const QString& newMessageId, const QString& sourceMessageId,
                     const QString& sourceChatId, const QString& sourceChatName);
  ChatMessagePtr edit(const QString& chatId, const QString& messageId, const FormattedMessageText& text);
  // Returns false when the message was deleted before (nothing happens then).
  bool deleteMessage(const QString& chatId, const QString& messageId);
  ChatMessagePtr toggleReaction(const QString& chatId, const QString& messageId, const QString& emoji);
  // The message with the status queued.
  ChatMessagePtr setStatus(const QString& chatId, const QString& messageId);

  ChatMessagePtr find(const QString& chatId, const QString& messageId) const {
    return _histories.message(chatId, messageId);
  }
  ChatMessagePtr latest(const QString& chatId) const;
  DeletedMessagePtr tombstone(const QString& chatId, const QString& messageId) const;
  // The chat gets a new, empty history.
  void createHistory(const QString& chatId);
  // The chat's history and every tombstone of the chat go.
  void deleteChat(const QString& chatId);

  MessagePage page(const QString& chatId, const std::optional<QString>& beforeId, int limit) const {
    return _query.page(chatId, beforeId, limit);
  }
  std::optional<MessageContextPage> around(const QString& chatId, const QString& messageId, int before,
                                           int after) const {
    return _query.around(chatId, messageId, before, after);
  }
  MessageContextPage after(const QString& chatId, const QString& messageId, int count) const {
    return _query.after(chatId, messageId, count);
  }
  MessageSearchPage search(const QString& chatId, const std::optional<QString>& beforeId, int limit,
                           const QString& query) const {
    return _query.search(chatId, beforeId, limit, query);
  }

  const MessageHistories& histories() const { return _histories; }
  // Every message of every history, chat by chat in map order, each chat newest first.
  QList<ChatMessagePtr> storedMessages() const;
  QList<DeletedMessagePtr> deletedMessages() const;
  // Replaces every history by the given messages (any order; a later message with the same chat
  // and id replaces an earlier one) and every tombstone by the given ones. Outside transactions.
  void restore(const QList<ChatMessagePtr>& messages, const QList<DeletedMessagePtr>& deleted);
  // The same with histories built beforehand (MessageHistories::fromMessages): taken as they are.
  void restore(MessageHistories histories, const QList<DeletedMessagePtr>& deleted);
  // Takes over the histories and tombstones of a store restored elsewhere (another thread may have
  // built it), which is left empty: a few moves, however long the histories. Outside transactions.
  void adoptRestored(LocalMessageStore&& restored);

  // Throws StateError "A local workspace transaction is already active" when one is.
  void beginTransaction(std::shared_ptr<LocalWorkspaceTransaction> transaction);
  void finishTransaction();
  // Takes back every change of a history, newest first, and writes back every remembered
  // tombstone, in their former order.
  void rollbackTransaction(const LocalWorkspaceTransaction& transaction);
  bool hasActiveTransaction() const { return _transaction != nullptr; }

 private:
  FormattedMessageText normalized(const FormattedMessageText& text, bool hasAttachment) const;
  // The existing-send checks of send and forward; returns the stored message with that id, if any.
  ChatMessagePtr existingSend(const QString& chatId, const QString& messageId) const;
  void insert(const ChatMessagePtr& message);
  void replace(const ChatMessagePtr& message);
  // Before a whole history is replaced or dropped inside a transaction.
  void rememberWholeHistory(const QString& chatId);
  void undo(const HistoryUndo& change);
  void rememberTombstone(const QString& key);
  // Before a history or tombstone leaves its map inside a transaction, the order of the map is
  // kept, so that a rollback puts it back in its place.
  void rememberOrder();

  const Clock& _clock;
  MessageContextFactory _factory;
  MessageHistories _histories;
  OrderedMap<QString, DeletedMessagePtr> _tombstones;  // message key → tombstone
  LocalMessageQuery _query;
  std::shared_ptr<LocalWorkspaceTransaction> _transaction;
  std::optional<QStringList> _historyOrderBefore;
  std::optional<QStringList> _tombstoneOrderBefore;
};

}  // namespace velmo::chats
