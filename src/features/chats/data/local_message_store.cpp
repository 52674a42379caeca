/*
 * Keeps the messages and tombstones of the chats in memory and carries out the changes to them. An
 * operation checks its input, builds a new message object and passes it to insert or replace,
 * which change the history and, during a transaction, log an undo step and the new state.
 * Deletions do the same logging themselves. A transaction starts with beginTransaction and ends
 * with either finishTransaction, which keeps the changes, or rollbackTransaction, which takes them
 * back. Reads of pages and searches go to a query object that refers to the same histories.
 */
#include "features/chats/data/local_message_store.h"

#include <QHash>
#include <algorithm>

#include "core/errors/errors.h"
#include "core/text/text.h"
#include "features/chats/domain/chat_failure.h"
#include "features/chats/domain/message_markers.h"

namespace velmo::chats {
namespace {

// Keys from the list come first, in its order, and entries it does not name follow in their
// present order. Keys that are no longer in the map are skipped, so keys a, b, c over a map c, a,
// d give a, c, d.
template <typename V>
OrderedMap<QString, V> reordered(const OrderedMap<QString, V>& map, const QStringList& keys) {
  OrderedMap<QString, V> result;
  for (const QString& key : keys) {
    if (const V* value = map.find(key)) result.insert(key, *value);
  }
  for (const auto& [key, value] : map) {
    if (!result.contains(key)) result.insert(key, value);
  }
  return result;
}

}  // namespace

// The query holds a reference to this store's histories and a lambda that captures this, so both
// are tied to this very object. _histories and _tombstones are declared before _query and so exist
// when it is built.
LocalMessageStore::LocalMessageStore(QString ownAuthorName, const Clock& clock)
    : _clock(clock),
      _factory(std::move(ownAuthorName)),
      _query(_histories,
             [this](const QString& chatId, const QString& messageId) { return tombstone(chatId, messageId); }) {}

DeletedMessagePtr LocalMessageStore::tombstone(const QString& chatId, const QString& messageId) const {
  return _tombstones.valueOr(messageRecordKey(chatId, messageId), nullptr);
}

ChatMessagePtr LocalMessageStore::latest(const QString& chatId) const {
  const MessageHistory* history = _histories.find(chatId);
  // Histories are newest first, so the first entry is the latest; an unknown chat and an empty
  // history both give null.
  return history && !history->isEmpty() ? history->first() : nullptr;
}

FormattedMessageText LocalMessageStore::normalized(const FormattedMessageText& text, bool hasAttachment) const {
  FormattedMessageText result = normalizeMessageInput(text);
  // Both checks look at the normalized text, since that is what gets stored. The length counts
  // code points, so a character that takes two UTF-16 units counts once: 4000 pass, 4001 fail.
  if ((text::isBlank(result.text()) && !hasAttachment) || text::codePointCount(result.text()) > kMaxTextCodePoints) {
    throwChatFailure(ChatFailure::invalidMessage);
  }
  return result;
}

// Makes repeating a send harmless: an id already stored in the chat gives back its message. A
// deleted id is refused, so that a late repeat cannot bring the message back.
ChatMessagePtr LocalMessageStore::existingSend(const QString& chatId, const QString& messageId) const {
  if (messageId.isEmpty()) throwChatFailure(ChatFailure::invalidMessage);
  if (tombstone(chatId, messageId)) throwChatFailure(ChatFailure::notFound);
  return find(chatId, messageId);
}

LocalMessageStore::SendResult LocalMessageStore::send(const QString& chatId, const QString& messageId,
                                                      const FormattedMessageText& text,
                                                      const MessageAttachmentPtr& attachment, const QString& chatName,
                                                      const std::optional<MessageQuote>& quote) {
  // This comes before the other checks, so a repeated id returns the stored message even if the
  // text or quote passed now differs or would be refused.
  if (ChatMessagePtr existing = existingSend(chatId, messageId)) return {existing, false};
  const FormattedMessageText body = normalized(text, attachment != nullptr);
  std::optional<MessageQuote> storedQuote;
  if (quote) {
    // The quoted message must be in the same chat. The stored quote is built by the factory from
    // that source, and a failure there still leaves the store unchanged.
    const ChatMessagePtr source = find(chatId, quote->sourceMessageId());
    if (!source) throwChatFailure(ChatFailure::notFound);
    storedQuote = _factory.replyQuote(*source, *quote, chatName);
  }
  ChatMessage::Fields fields;
  fields.id = messageId;
  fields.chatId = chatId;
  fields.text = body.text();
  fields.entities = body.entities();
  fields.createdAt = _clock.now();
  fields.outgoing = true;
  fields.senderName = _factory.ownAuthorName();
  fields.status = ChatMessageStatus::local;
  fields.replyTo = std::move(storedQuote);
  fields.attachment = attachment;
  ChatMessagePtr message = ChatMessage::create(std::move(fields));
  insert(message);
  return {message, true};
}

LocalMessageStore::SendResult LocalMessageStore::forward(const QString& targetChatId, const QString& newMessageId,
                                                         const QString& sourceMessageId, const QString& sourceChatId,
                                                         const QString& sourceChatName) {
  // A repeated forward returns here before the source is looked up, so it succeeds even when the
  // source has been deleted since.
  if (ChatMessagePtr existing = existingSend(targetChatId, newMessageId)) return {existing, false};
  const ChatMessagePtr source = find(sourceChatId, sourceMessageId);
  if (!source) throwChatFailure(ChatFailure::notFound);
  if (!MessageCapabilities::of(*source).forward) throwChatFailure(ChatFailure::forbidden);

  // A forwarded album item stands alone.
  MessageAttachmentPtr attachment = source->attachment();
  // Either field alone marks an album item. copyWith gives a separate attachment, so the source
  // message keeps its album.
  if (attachment && (attachment->albumId() || attachment->albumIndex())) {
    MessageAttachment::Changes changes;
    changes.clearAlbum = true;
    attachment = attachment->copyWith(changes);
  }
  ChatMessage::Fields fields;
  fields.id = newMessageId;
  fields.chatId = targetChatId;
  fields.text = source->text();
  fields.entities = source->formattedText().entities();
  fields.createdAt = _clock.now();
  fields.outgoing = true;
  fields.senderName = _factory.ownAuthorName();
  fields.status = ChatMessageStatus::local;
  fields.forwardedFrom = _factory.forwardingOrigin(*source, sourceChatName);
  fields.attachment = std::move(attachment);
  ChatMessagePtr message = ChatMessage::create(std::move(fields));
  insert(message);
  return {message, true};
}

ChatMessagePtr LocalMessageStore::edit(const QString& chatId, const QString& messageId,
                                       const FormattedMessageText& text) {
  const ChatMessagePtr message = find(chatId, messageId);
  if (!message) throwChatFailure(ChatFailure::notFound);
  if (!MessageCapabilities::of(*message).edit) throwChatFailure(ChatFailure::forbidden);
  ChatMessage::Changes changes;
  // An attachment lets the text be edited down to blank; without one, blank text is refused as it
  // is on sending.
  changes.formattedText = normalized(text, message->attachment() != nullptr);
  changes.editedAt = _clock.now();
  ChatMessagePtr edited = message->copyWith(std::move(changes));
  replace(edited);
  return edited;
}

bool LocalMessageStore::deleteMessage(const QString& chatId, const QString& messageId) {
  const QString key = messageRecordKey(chatId, messageId);
  // Checked before the history, where a deleted message is missing too: deleting twice returns
  // false, while an id that was never there throws notFound.
  if (_tombstones.contains(key)) return false;
  const qsizetype at = _histories.indexOf(chatId, messageId);
  if (at < 0) throwChatFailure(ChatFailure::notFound);
  // Holds its own pointer to the message, which the undo entry needs after removeAt has taken it
  // out of the history.
  const ChatMessagePtr message = _histories.find(chatId)->at(at);
  if (!MessageCapabilities::of(*message).delete_) throwChatFailure(ChatFailure::forbidden);

  const DeletedMessagePtr deleted = DeletedMessage::fromMessage(*message);
  // Must run before the insert below, as it logs the tombstone state to go back to, here none.
  rememberTombstone(key);
  _tombstones.insert(key, deleted);
  _histories.removeAt(chatId, at);
  if (_transaction) {
    _transaction->rememberHistoryChange(HistoryUndo::removed(message));
    // A null message records the key as removed, next to the tombstone that takes its place.
    _transaction->recordMessage(key, nullptr);
    _transaction->recordTombstone(key, deleted);
  }
  return true;
}

ChatMessagePtr LocalMessageStore::toggleReaction(const QString& chatId, const QString& messageId,
                                                 const QString& emoji) {
  // The limit is above one because a single visible emoji can be made of several code points.
  if (text::isBlank(emoji) || text::codePointCount(emoji) > kMaxReactionCodePoints) {
    throwChatFailure(ChatFailure::invalidMessage);
  }
  const ChatMessagePtr message = find(chatId, messageId);
  if (!message) throwChatFailure(ChatFailure::notFound);
  if (!MessageCapabilities::of(*message).react) throwChatFailure(ChatFailure::forbidden);

  // The list is rebuilt in its old order, with only the entry for this emoji changed.
  QList<MessageReaction> reactions;
  bool found = false;
  for (const MessageReaction& reaction : message->reactions()) {
    if (reaction.emoji != emoji) {
      reactions.append(reaction);
      continue;
    }
    found = true;
    MessageReaction toggled = reaction;
    // Someone else's reaction with count 3 becomes 4 and mine; toggled again it returns to 3. A
    // reaction of count 1 that is mine falls to 0 and is left out.
    toggled.count += reaction.mine ? -1 : 1;
    toggled.mine = !reaction.mine;
    if (toggled.count > 0) reactions.append(toggled);
  }
  if (!found) reactions.append(MessageReaction{emoji, true, 1});

  ChatMessage::Changes changes;
  changes.reactions = std::move(reactions);
  ChatMessagePtr changed = message->copyWith(std::move(changes));
  replace(changed);
  return changed;
}

// Whatever status the message had, it becomes queued; unlike an edit, this checks no capability.
ChatMessagePtr LocalMessageStore::setStatus(const QString& chatId, const QString& messageId) {
  const ChatMessagePtr message = find(chatId, messageId);
  if (!message) throwChatFailure(ChatFailure::notFound);
  ChatMessage::Changes changes;
  changes.status = ChatMessageStatus::queued;
  ChatMessagePtr queued = message->copyWith(std::move(changes));
  replace(queued);
  return queued;
}

void LocalMessageStore::createHistory(const QString& chatId) {
  // The old state has to be logged first, because createEmpty leaves nothing to read it from.
  rememberWholeHistory(chatId);
  _histories.createEmpty(chatId);
}

void LocalMessageStore::deleteChat(const QString& chatId) {
  // The order and the history are logged before the removal, while the chat is still in its place.
  rememberOrder();
  rememberWholeHistory(chatId);
  _histories.remove(chatId);
  if (_transaction) {
    _transaction->recordRemovedHistory(chatId);
    // The removed history covers every message change of the chat made earlier in this write; kept
    // in the delta they would bring the messages back after the history was dropped.
    const QString prefix = messageRecordKey(chatId, QString());
    // An empty message id leaves only the part of the key shared by the chat's messages, so the
    // prefix test relies on the chat part coming first in a key.
    for (const QString& key : _transaction->changedMessages.keys()) {
      if (key.startsWith(prefix)) _transaction->changedMessages.remove(key);
    }
  }
  // Keys are collected first, since removing entries while walking the map would disturb the loop.
  QStringList keys;
  for (const auto& [key, deleted] : _tombstones) {
    if (deleted->chatId() == chatId) keys.append(key);
  }
  for (const QString& key : std::as_const(keys)) {
    rememberTombstone(key);
    _tombstones.remove(key);
    // Null records the tombstone as gone, just as a null message records a removed message.
    if (_transaction) _transaction->recordTombstone(key, nullptr);
  }
}

QList<ChatMessagePtr> LocalMessageStore::storedMessages() const {
  QList<ChatMessagePtr> messages;
  _histories.forEach([&messages](const QString&, const MessageHistory& history) { messages.append(history); });
  return messages;
}

QList<DeletedMessagePtr> LocalMessageStore::deletedMessages() const {
  QList<DeletedMessagePtr> deleted;
  deleted.reserve(_tombstones.size());
  for (const auto& [key, tombstone] : _tombstones) deleted.append(tombstone);
  return deleted;
}

// Sorts the messages into histories first and then shares the other overload.
void LocalMessageStore::restore(const QList<ChatMessagePtr>& messages, const QList<DeletedMessagePtr>& deleted) {
  restore(MessageHistories::fromMessages(messages), deleted);
}

void LocalMessageStore::restore(MessageHistories histories, const QList<DeletedMessagePtr>& deleted) {
  _histories = std::move(histories);
  _tombstones.clear();
  for (const DeletedMessagePtr& tombstone : deleted) {
    // The key is built from the tombstone's own chat and message id, the same way tombstone()
    // builds it for a lookup.
    _tombstones.insert(messageRecordKey(tombstone->chatId(), tombstone->id()), tombstone);
  }
}

// Only the contents move. This store's query keeps working because it refers to the member
// objects, which stay where they are.
void LocalMessageStore::adoptRestored(LocalMessageStore&& restored) {
  _histories = std::move(restored._histories);
  _tombstones = std::move(restored._tombstones);
  // A moved-from container may hold anything valid, so clearing is what makes the other store
  // surely empty.
  restored._histories.clear();
  restored._tombstones.clear();
}

void LocalMessageStore::insert(const ChatMessagePtr& message) {
  // Has to be asked before the insert, which creates a missing history. The undo then drops the
  // whole history instead of leaving an empty one behind.
  const bool createsHistory = !_histories.contains(message->chatId());
  _histories.insert(message);
  if (!_transaction) return;
  _transaction->rememberHistoryChange(HistoryUndo::inserted(message, createsHistory));
  _transaction->recordMessage(messageRecordKey(message->chatId(), message->id()), message);
}

// The new message takes the index of the old one and nothing is sorted again, so a caller must
// keep its id, chat and creation time.
void LocalMessageStore::replace(const ChatMessagePtr& message) {
  const qsizetype at = _histories.indexOf(message->chatId(), message->id());
  if (at < 0) throwChatFailure(ChatFailure::notFound);
  // Copies the pointer before the slot is overwritten, so that the undo entry still has the former
  // message.
  const ChatMessagePtr before = _histories.find(message->chatId())->at(at);
  _histories.replaceAt(message->chatId(), at, message);
  if (!_transaction) return;
  _transaction->rememberHistoryChange(HistoryUndo::replaced(before));
  _transaction->recordMessage(messageRecordKey(message->chatId(), message->id()), message);
}

void LocalMessageStore::rememberWholeHistory(const QString& chatId) {
  if (!_transaction) return;
  // The list is about to be replaced or dropped, not changed, so keeping it copies nothing.
  _transaction->rememberHistoryChange(HistoryUndo::wholeHistory(chatId, _histories.history(chatId)));
}

// Works on the histories directly rather than through insert and replace, which would log new
// changes while the log is being taken back.
void LocalMessageStore::undo(const HistoryUndo& change) {
  switch (change.kind) {
    case HistoryUndo::Kind::inserted:
      if (change.createdHistory) {
        _histories.remove(change.chatId);
      } else {
        // The index is looked up now, not stored in the log, because positions shift as messages
        // come and go.
        _histories.removeAt(change.chatId, _histories.indexOf(change.chatId, change.message->id()));
      }
      break;
    case HistoryUndo::Kind::replaced:
      _histories.replaceAt(change.chatId, _histories.indexOf(change.chatId, change.message->id()), change.message);
      break;
    case HistoryUndo::Kind::removed:
      // The log keeps no index for a removed message; insert finds its place again.
      _histories.insert(change.message);
      break;
    case HistoryUndo::Kind::history:
      _histories.set(change.chatId, change.history);
      break;
  }
}

void LocalMessageStore::rememberTombstone(const QString& key) {
  if (!_transaction) return;
  // Null stands for a key that had no tombstone, which tells the rollback to remove it.
  _transaction->rememberTombstone(key, _tombstones.valueOr(key, nullptr));
}

void LocalMessageStore::rememberOrder() {
  if (!_transaction) return;
  // Only the first order of a transaction is kept. One taken at a second chat deletion would
  // already lack the first chat.
  if (!_historyOrderBefore) _historyOrderBefore = _histories.chatIds();
  if (!_tombstoneOrderBefore) {
    QStringList keys;
    keys.reserve(_tombstones.size());
    for (const auto& [key, tombstone] : _tombstones) keys.append(key);
    _tombstoneOrderBefore = std::move(keys);
  }
}

void LocalMessageStore::beginTransaction(std::shared_ptr<LocalWorkspaceTransaction> transaction) {
  // Checked before anything is assigned, so a refused begin leaves the running transaction and its
  // remembered orders untouched.
  if (_transaction) throw StateError(QStringLiteral("A local workspace transaction is already active"));
  _transaction = std::move(transaction);
  _historyOrderBefore.reset();
  _tombstoneOrderBefore.reset();
}

// Ends the logging and drops the remembered orders; the changes already made to the histories and
// tombstones stay.
void LocalMessageStore::finishTransaction() {
  _transaction.reset();
  _historyOrderBefore.reset();
  _tombstoneOrderBefore.reset();
}

void LocalMessageStore::rollbackTransaction(const LocalWorkspaceTransaction& transaction) {
  // Newest first: each change is taken back from the very state it left.
  for (auto change = transaction.historyUndo.crbegin(); change != transaction.historyUndo.crend(); ++change) {
    undo(*change);
  }
  // Reordering waits until the undo steps have brought removed chats back, since a chat can only
  // be placed once it exists again.
  if (_historyOrderBefore) _histories.reorder(*_historyOrderBefore);
  // These entries hold former states, not steps, so each key is simply set back to what it was.
  for (const auto& [key, tombstone] : transaction.tombstonesBefore) {
    if (tombstone) {
      _tombstones.insert(key, tombstone);
    } else {
      _tombstones.remove(key);
    }
  }
  if (_tombstoneOrderBefore) _tombstones = reordered(_tombstones, *_tombstoneOrderBefore);
  // Comes last because it clears the remembered orders used above and lets go of the store's hold
  // on the transaction.
  finishTransaction();
}

}  // namespace velmo::chats
