/*
 * Wraps each call on the in-memory engine in a closure and hands it to the workspace, which runs
 * the closures one after another on its chain. The first one triggers the restore, and a write
 * also gets a transaction around it. Closures that change messages update the pending operations
 * as well, and a failing write puts back both the engine and those operations. The engine and
 * operations are shared with the workspace, so change them only from inside a write closure.
 * Drafts have their own store on the same vault and bypass the chain.
 */
#include "features/chats/data/stored_chat_repository.h"

namespace velmo::chats {
namespace {

using Engine = std::shared_ptr<MockChatRepository>;
using Operations = std::shared_ptr<StoredMessageOperations>;

// Deletes through the engine, then replaces the message's pending operations by one delete that
// keeps only its identity (nothing for a message still in the queue).
QCoro::Task<void> deleteStoredMessage(Engine engine, Operations operations, QString chatId, QString messageId) {
  // Looked up before the delete because record() needs the message's status and identity
  // afterwards.
  const ChatMessagePtr before = engine->findStoredMessage(chatId, messageId);
  co_await engine->deleteMessage(chatId, messageId);
  if (before) {
    // record() replaces only an operation of the same kind, so edits and reactions must be dropped
    // here first. A sent message with one pending edit and one pending reactions operation goes
    // from two operations to none, then to a single delete.
    operations->removeMessage(chatId, messageId);
    operations->record(MessageOperationKind::delete_, before);
  }
}

void addAssetIds(QSet<QString>& ids, const ChatMessagePtr& message) {
  if (!message || !message->attachment()) return;
  const MessageAttachment& attachment = *message->attachment();
  if (attachment.localId()) ids.insert(*attachment.localId());
  if (attachment.thumbnailId()) ids.insert(*attachment.thumbnailId());
}

// Takes the union of both sources: a pending operation holds its own copy of a message, so an
// asset may be referenced there and no longer in the histories. An id found in several places
// appears once.
QSet<QString> referencedAssetIds(const MockChatRepository& engine, const StoredMessageOperations& operations) {
  QSet<QString> ids;
  for (const ChatMessagePtr& message : engine.storedMessages()) addAssetIds(ids, message);
  for (const PendingMessageOperationPtr& operation : operations.values()) addAssetIds(ids, operation->message());
  return ids;
}

}  // namespace

// Members initialize in declaration order, and the workspace is built from the members _engine and
// _operations, so both must stay declared before it. The vault is copied into _vault first and
// only then moved into the workspace; the drafts need that copy later. Nothing is restored here;
// that waits for the first read or write.
StoredChatRepository::StoredChatRepository(std::shared_ptr<MockChatRepository> engine, storage::PendingVault vault,
                                           std::shared_ptr<async::TimerService> timers, const Clock& clock)
    : _engine(std::move(engine)),
      _vault(vault),
      _operations(std::make_shared<StoredMessageOperations>(clock)),
      _workspace(std::make_shared<StoredWorkspace>(_engine, _operations, std::move(vault), std::move(timers))) {}

StoredChatRepository::~StoredChatRepository() = default;

// ---- reads ------------------------------------------------------------------------------------

QCoro::Task<QList<ChatSummaryPtr>> StoredChatRepository::loadChats() {
  // The pattern of all the plain reads and writes here: the function is no coroutine, so its
  // parameters and locals are gone once it returns, while the closure may still be queued behind
  // other calls. It therefore captures the engine pointer and every argument by value, and never
  // `this`.
  auto action = [engine = _engine]() { return engine->loadChats(); };
  return _workspace->read(std::move(action));
}

QCoro::Task<MessagePage> StoredChatRepository::loadMessages(QString chatId, std::optional<QString> beforeId,
                                                            int limit) {
  auto action = [engine = _engine, chatId, beforeId, limit]() { return engine->loadMessages(chatId, beforeId, limit); };
  return _workspace->read(std::move(action));
}

QCoro::Task<std::optional<MessageContextPage>> StoredChatRepository::loadMessagesAround(QString chatId,
                                                                                        QString messageId, int before,
                                                                                        int after) {
  auto action = [engine = _engine, chatId, messageId, before, after]() {
    return engine->loadMessagesAround(chatId, messageId, before, after);
  };
  return _workspace->read(std::move(action));
}

QCoro::Task<MessageContextPage> StoredChatRepository::loadMessagesAfter(QString chatId, QString messageId, int count) {
  auto action = [engine = _engine, chatId, messageId, count]() {
    return engine->loadMessagesAfter(chatId, messageId, count);
  };
  return _workspace->read(std::move(action));
}

QCoro::Task<MessageSearchPage> StoredChatRepository::searchMessages(QString chatId, QString query,
                                                                    std::optional<QString> beforeId, int limit) {
  auto action = [engine = _engine, chatId, query, beforeId, limit]() {
    return engine->searchMessages(chatId, query, beforeId, limit);
  };
  return _workspace->read(std::move(action));
}

QCoro::Task<ChatReadPosition> StoredChatRepository::loadReadPosition(QString chatId) {
  auto action = [engine = _engine, chatId]() { return engine->loadReadPosition(chatId); };
  return _workspace->read(std::move(action));
}

QCoro::Task<QList<ContactProfilePtr>> StoredChatRepository::loadContacts() {
  auto action = [engine = _engine]() { return engine->loadContacts(); };
  return _workspace->read(std::move(action));
}

QCoro::Task<ChatGroupPtr> StoredChatRepository::loadGroup(QString chatId) {
  auto action = [engine = _engine, chatId]() { return engine->loadGroup(chatId); };
  return _workspace->read(std::move(action));
}

// Skips the chain, so while a write is waiting for the journal this may already show its change,
// even one that is rolled back afterwards.
QList<ChatSummaryPtr> StoredChatRepository::contacts() const { return _engine->contacts(); }

// ---- writes -----------------------------------------------------------------------------------

QCoro::Task<ChatMessagePtr> StoredChatRepository::sendText(QString chatId, QString id, QString text,
                                                           QList<TextEntity> entities, MessageAttachmentPtr attachment,
                                                           std::optional<MessageQuote> quote) {
  // This closure is itself a coroutine, and its captures live in the closure object, not in the
  // coroutine frame. Whoever runs it has to keep the closure alive until the task ends.
  auto action = [engine = _engine, chatId, id, text, entities, attachment, quote]() -> QCoro::Task<ChatMessagePtr> {
    // Checked inside the write, not before it: the workspace is restored by then and earlier sends
    // have ended. If the same id is sent twice in a row, the second call finds the first one's
    // queued message and returns it.
    const ChatMessagePtr stored = engine->findStoredMessage(chatId, id);
    if (stored && stored->status() != ChatMessageStatus::failed) co_return stored;
    co_await engine->sendText(chatId, id, text, entities, attachment, quote);
    // Runs in the same transaction as the send, so the journal and the change stream get one
    // record, already queued. The engine's own result is dropped because it predates this status.
    co_return engine->setMessageStatus(chatId, id);
  };
  return _workspace->write(std::move(action));
}

QCoro::Task<ChatMessagePtr> StoredChatRepository::forwardMessage(QString targetChatId, QString newMessageId,
                                                                 QString messageId, QString sourceChatId) {
  auto action = [engine = _engine, targetChatId, newMessageId, messageId,
                 sourceChatId]() -> QCoro::Task<ChatMessagePtr> {
    // Only the target chat and the new id are looked up, so a repeated forward returns the stored
    // copy without needing the source message again.
    const ChatMessagePtr stored = engine->findStoredMessage(targetChatId, newMessageId);
    if (stored && stored->status() != ChatMessageStatus::failed) co_return stored;
    co_await engine->forwardMessage(targetChatId, newMessageId, messageId, sourceChatId);
    co_return engine->setMessageStatus(targetChatId, newMessageId);
  };
  return _workspace->write(std::move(action));
}

QCoro::Task<ChatMessagePtr> StoredChatRepository::editMessage(QString chatId, QString messageId,
                                                              FormattedMessageText text) {
  auto action = [engine = _engine, operations = _operations, chatId, messageId, text]() -> QCoro::Task<ChatMessagePtr> {
    ChatMessagePtr edited = co_await engine->editMessage(chatId, messageId, text);
    // Reached only when the engine accepted the edit. A second edit replaces the first one's
    // operation, so only the latest text stays pending. A message that is still queued or has
    // failed gets no operation.
    operations->record(MessageOperationKind::edit, edited);
    co_return edited;
  };
  return _workspace->write(std::move(action));
}

QCoro::Task<void> StoredChatRepository::deleteMessage(QString chatId, QString messageId) {
  auto action = [engine = _engine, operations = _operations, chatId, messageId]() {
    return deleteStoredMessage(engine, operations, chatId, messageId);
  };
  return _workspace->write(std::move(action));
}

QCoro::Task<bool> StoredChatRepository::cancelQueuedMessage(QString chatId, QString messageId) {
  auto action = [engine = _engine, operations = _operations, chatId, messageId]() -> QCoro::Task<bool> {
    const ChatMessagePtr message = engine->findStoredMessage(chatId, messageId);
    // A missing, incoming or no longer queued message gives false and changes nothing. Check and
    // delete share one write, so no other write can change the status in between.
    if (!message || !message->outgoing() || message->status() != ChatMessageStatus::queued) co_return false;
    co_await deleteStoredMessage(engine, operations, chatId, messageId);
    co_return true;
  };
  return _workspace->write(std::move(action));
}

QCoro::Task<ChatMessagePtr> StoredChatRepository::toggleReaction(QString chatId, QString messageId, QString emoji) {
  auto action = [engine = _engine, operations = _operations, chatId, messageId,
                 emoji]() -> QCoro::Task<ChatMessagePtr> {
    ChatMessagePtr changed = co_await engine->toggleReaction(chatId, messageId, emoji);
    // Kept apart from edits by its kind: one edit and two reaction changes on a sent message leave
    // two operations, the edit and the latest reactions.
    operations->record(MessageOperationKind::reactions, changed);
    co_return changed;
  };
  return _workspace->write(std::move(action));
}

QCoro::Task<void> StoredChatRepository::markRead(QString chatId) {
  // Read marks, like the chat flags, contacts and groups below, record no pending operation. The
  // commit picks them up by comparing the engine's records with those held since the transaction
  // began.
  auto action = [engine = _engine, chatId]() { return engine->markRead(chatId); };
  return _workspace->write(std::move(action));
}

QCoro::Task<ChatReadPosition> StoredChatRepository::markReadThrough(QString chatId, QString messageId) {
  auto action = [engine = _engine, chatId, messageId]() { return engine->markReadThrough(chatId, messageId); };
  return _workspace->write(std::move(action));
}

QCoro::Task<void> StoredChatRepository::setPinned(QString chatId, bool value) {
  auto action = [engine = _engine, chatId, value]() { return engine->setPinned(chatId, value); };
  return _workspace->write(std::move(action));
}

QCoro::Task<void> StoredChatRepository::setMuted(QString chatId, bool value) {
  auto action = [engine = _engine, chatId, value]() { return engine->setMuted(chatId, value); };
  return _workspace->write(std::move(action));
}

QCoro::Task<void> StoredChatRepository::setArchived(QString chatId, bool value) {
  auto action = [engine = _engine, chatId, value]() { return engine->setArchived(chatId, value); };
  return _workspace->write(std::move(action));
}

QCoro::Task<void> StoredChatRepository::setMarkedUnread(QString chatId, bool value) {
  auto action = [engine = _engine, chatId, value]() { return engine->setMarkedUnread(chatId, value); };
  return _workspace->write(std::move(action));
}

QCoro::Task<void> StoredChatRepository::deleteChat(QString chatId) {
  auto action = [engine = _engine, operations = _operations, chatId]() -> QCoro::Task<void> {
    co_await engine->deleteChat(chatId);
    // No delete operation is recorded for the chat's messages. Operations left behind would also
    // keep their assets counted as referenced.
    operations->removeConversation(chatId);
  };
  return _workspace->write(std::move(action));
}

QCoro::Task<ChatSummaryPtr> StoredChatRepository::openContact(QString contactId) {
  auto action = [engine = _engine, contactId]() { return engine->openContact(contactId); };
  return _workspace->write(std::move(action));
}

QCoro::Task<void> StoredChatRepository::saveContact(ContactProfilePtr contact) {
  auto action = [engine = _engine, contact]() { return engine->saveContact(contact); };
  return _workspace->write(std::move(action));
}

QCoro::Task<void> StoredChatRepository::removeContact(QString contactId) {
  auto action = [engine = _engine, contactId]() { return engine->removeContact(contactId); };
  return _workspace->write(std::move(action));
}

QCoro::Task<ChatSummaryPtr> StoredChatRepository::createGroup(QString title, QList<QString> memberIds) {
  // Takes no client id, unlike sendText, so each call runs the engine again.
  auto action = [engine = _engine, title, memberIds]() { return engine->createGroup(title, memberIds); };
  return _workspace->write(std::move(action));
}

QCoro::Task<void> StoredChatRepository::updateGroup(ChatGroupPtr group) {
  auto action = [engine = _engine, group]() { return engine->updateGroup(group); };
  return _workspace->write(std::move(action));
}

QCoro::Task<void> StoredChatRepository::leaveGroup(QString chatId) {
  auto action = [engine = _engine, operations = _operations, chatId]() -> QCoro::Task<void> {
    co_await engine->leaveGroup(chatId);
    operations->removeConversation(chatId);
  };
  return _workspace->write(std::move(action));
}

// ---- outside the engine -----------------------------------------------------------------------

MessageChangeStream& StoredChatRepository::messageChanges() { return _workspace->messageChanges(); }

// The action is awaited on the chain, which holds back later writes until it ends. It must not
// await a read, a write or flush() of this repository: that call would queue behind the action and
// neither would finish.
QCoro::Task<void> StoredChatRepository::withAssetReferences(AssetReferencesAction action) {
  auto collect = [engine = _engine, operations = _operations, action = std::move(action)]() -> QCoro::Task<void> {
    const QSet<QString> ids = referencedAssetIds(*engine, *operations);
    co_await action(ids);
  };
  // Held locally because this function is a coroutine and the repository may be destroyed while it
  // is suspended; nothing after the await touches `this`.
  const std::shared_ptr<StoredWorkspace> workspace = _workspace;
  std::function<QCoro::Task<void>()> body = std::move(collect);
  // Until a restore has completed the action is not called at all, so it is never given ids
  // collected from an engine without the account's messages. This call does not start a restore
  // either.
  co_await workspace->readIfRestored(std::move(body));
}

QCoro::Task<void> StoredChatRepository::flush() {
  const std::shared_ptr<StoredWorkspace> workspace = _workspace;
  // drafts() comes first since it creates the store that _drafts then points to. Both are fetched
  // before the first await, and `keep` holds the store alive should the repository go away
  // meanwhile.
  LocalDraftStore& store = drafts();
  const std::shared_ptr<LocalDraftStore> keep = _drafts;
  // Waits its turn on the chain, so calls queued earlier end first, then compacts the journal if
  // that is due. It does this after close() too, unlike the compaction started by the timer.
  co_await workspace->flush();
  co_await store.waitForWrites();
}

QCoro::Task<DraftMap> StoredChatRepository::loadDrafts() { return drafts().load(); }

// `this->` is needed because the parameter hides the member function of the same name.
QCoro::Task<void> StoredChatRepository::saveDrafts(DraftMap drafts) { return this->drafts().save(std::move(drafts)); }

// Closes the workspace only; drafts can still be loaded and saved. A write whose body is still
// running fails and is rolled back, while one already committing to the journal is left to end.
// Message events stop at once.
void StoredChatRepository::close() { _workspace->close(); }

// The store is never replaced once made, so the reference holds as long as the repository does.
// Creation takes no lock and relies on calls staying on one thread.
LocalDraftStore& StoredChatRepository::drafts() {
  if (!_drafts) _drafts = std::make_shared<LocalDraftStore>(_vault);
  return *_drafts;
}

}  // namespace velmo::chats
