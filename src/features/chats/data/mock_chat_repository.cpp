/*
 * Runs a chat workspace in memory: summaries live in `_chats`, while messages, contacts with
 * groups, and read cursors are left to `_store`, `_directory` and `_readState`. Each asynchronous
 * operation first awaits enter(), then does its checks and changes without suspending again.
 * Operations that add, edit or delete a message rebuild the chat's summary through refreshChat.
 * The synchronous hooks at the end snapshot, compare, roll back, export and restore the whole
 * state; in a restore the messages must be in the store before summaries are projected from them.
 */
#include "features/chats/data/mock_chat_repository.h"

#include <algorithm>

#include "core/async/yield.h"
#include "core/errors/errors.h"

namespace velmo::chats {
namespace {

// Takes a plain function pointer, to which a member function does not convert, so the getters are
// wrapped in the small functions below. Of two records with the same key the later one stands.
template <typename T>
OrderedMap<QString, std::shared_ptr<const T>> keyed(const QList<std::shared_ptr<const T>>& records,
                                                    QString (*keyOf)(const T&)) {
  OrderedMap<QString, std::shared_ptr<const T>> map;
  for (const auto& record : records) map.insert(keyOf(*record), record);
  return map;
}

QString chatKey(const ChatSummary& chat) { return chat.id(); }
QString contactKey(const ContactProfile& contact) { return contact.id(); }
QString groupKey(const ChatGroup& group) { return group.chatId(); }

template <typename T>
QList<T> valuesOf(const OrderedMap<QString, T>& map) {
  QList<T> values;
  values.reserve(map.size());
  for (const auto& [key, value] : map) values.append(value);
  return values;
}

}  // namespace

// The temporary fixtures live until the delegated constructor has returned, so its body can still
// read them.
MockChatRepository::MockChatRepository(QString ownAuthorName, bool withExamples, const Clock& clock)
    : MockChatRepository(std::move(ownAuthorName), withExamples, clock, ChatFixtures(clock)) {}

MockChatRepository::MockChatRepository(QString ownAuthorName, bool withExamples, const Clock& clock,
                                       const ChatFixtures& fixtures)
    : _clock(clock),
      _store(std::move(ownAuthorName), clock),
      _directory(_chats, fixtures.contacts(), clock),
      _readState(_chats, _store.histories()) {
  // Only chats and messages depend on `withExamples`; the directory has received the fixture
  // contacts in either case.
  if (withExamples) {
    for (const ChatSummaryPtr& chat : fixtures.chats()) _chats.insert(chat->id(), chat);
    QList<ChatMessagePtr> messages;
    for (const auto& [chatId, history] : fixtures.messages()) messages.append(history);
    _store.restore(messages, {});
  }
  _directory.seedGroups();
  // Projection reads each chat's latest messages, so it has to follow the restore of the store.
  reprojectAll();
  _readState.restoreMissingCursors();
}

// Each task in this class awaits this before touching any state, and none suspends again
// afterwards. A check made after it, such as requireChat, therefore still holds when the same task
// makes its change.
QCoro::Task<void> MockChatRepository::enter() {
  // The token sits in the coroutine's own frame, so it can be read after the wait even if the
  // repository is gone by then. It is tested before `_closed`, a member that must not be read in
  // that case. The exception passes through the awaiting task and ends it before it uses the
  // repository.
  const async::LifetimeToken alive = _lifetime.token();
  co_await async::yieldOnce();
  if (!alive || _closed) throwChatFailure(ChatFailure::unavailable);
}

// The returned pointer shares ownership, so a caller can go on using the summary after another has
// taken its place in `_chats`.
ChatSummaryPtr MockChatRepository::requireChat(const QString& chatId) const {
  ChatSummaryPtr chat = _chats.valueOr(chatId, nullptr);
  if (!chat) throwChatFailure(ChatFailure::notFound);
  return chat;
}

// openContact stores a contact's chat under the contact's own id, so the chat id serves to look up
// the contact. A chat whose id matches no contact passes.
void MockChatRepository::requireNotBlocked(const QString& chatId) const {
  const ContactProfilePtr contact = _directory.contact(chatId);
  if (contact && contact->blocked()) throwChatFailure(ChatFailure::forbidden);
}

// Gives the messages the summary is projected from: none for an empty chat, the newest one alone,
// or all items of its album. If the newest is a photo of album X, followed by a text and another
// photo of X, both photos are returned, newest first.
QList<ChatMessagePtr> MockChatRepository::latestGroup(const QString& chatId) const {
  const MessageHistory* history = _store.histories().find(chatId);
  if (!history || history->isEmpty()) return {};
  const ChatMessagePtr& latest = history->first();
  // Stays empty both without an attachment and with one that belongs to no album.
  const std::optional<QString> album = latest->attachment() ? latest->attachment()->albumId() : std::nullopt;
  if (!album) return {latest};
  // Album items usually stand together, but nothing guarantees it: the projection needs them all.
  QList<ChatMessagePtr> group;
  // This walk covers the whole history, but runs only when the newest message is an album item.
  for (const ChatMessagePtr& message : *history) {
    if (message->attachment() && message->attachment()->albumId() == album) group.append(message);
  }
  return group;
}

// Rebuilds the summary from the newest messages, then has the unread count refreshed. It goes
// after the change in the store, since latestGroup reads the history as it stands. When the last
// message is gone, the projection gets an empty list.
void MockChatRepository::refreshChat(const QString& chatId, bool updatePreview, bool updateActivity) {
  const ChatSummaryPtr chat = requireChat(chatId);
  _chats.insert(chatId, projectChatSummary(*chat, latestGroup(chatId), updatePreview, updateActivity));
  _readState.refreshUnreadCount(chatId);
}

void MockChatRepository::reprojectAll() {
  // Unlike refreshChat, this leaves unread counts alone and asks for neither a new preview nor new
  // activity.
  for (const QString& chatId : _chats.keys()) {
    // Held by value, so the old summary outlives its replacement in the map.
    const ChatSummaryPtr chat = *_chats.find(chatId);
    _chats.insert(chatId, projectChatSummary(*chat, latestGroup(chatId), false, false));
  }
}

// --- ChatRepository ---

QCoro::Task<QList<ChatSummaryPtr>> MockChatRepository::loadChats() {
  co_await enter();
  QList<ChatSummaryPtr> chats = valuesOf(_chats);
  // Sorts a copy, so `_chats` keeps its own order; chats that compare equal stay in that order.
  std::stable_sort(chats.begin(), chats.end(), [](const ChatSummaryPtr& a, const ChatSummaryPtr& b) {
    return ChatSummary::compareByActivity(*a, *b) < 0;
  });
  co_return chats;
}

// Parameters are taken by value here and in the other tasks, because the body goes on after a
// suspension, when a reference to the caller's argument could dangle. An unknown chat fails with
// notFound instead of giving an empty page.
QCoro::Task<MessagePage> MockChatRepository::loadMessages(QString chatId, std::optional<QString> beforeId, int limit) {
  co_await enter();
  requireChat(chatId);
  co_return _store.page(chatId, beforeId, limit);
}

QCoro::Task<std::optional<MessageContextPage>> MockChatRepository::loadMessagesAround(QString chatId, QString messageId,
                                                                                      int before, int after) {
  co_await enter();
  requireChat(chatId);
  co_return _store.around(chatId, messageId, before, after);
}

QCoro::Task<MessageContextPage> MockChatRepository::loadMessagesAfter(QString chatId, QString messageId, int count) {
  co_await enter();
  requireChat(chatId);
  co_return _store.after(chatId, messageId, count);
}

QCoro::Task<MessageSearchPage> MockChatRepository::searchMessages(QString chatId, QString query,
                                                                  std::optional<QString> beforeId, int limit) {
  co_await enter();
  requireChat(chatId);
  co_return _store.search(chatId, beforeId, limit, query);
}

QCoro::Task<ChatMessagePtr> MockChatRepository::sendText(QString chatId, QString id, QString text,
                                                         QList<TextEntity> entities, MessageAttachmentPtr attachment,
                                                         std::optional<MessageQuote> quote) {
  co_await enter();
  const ChatSummaryPtr chat = requireChat(chatId);
  requireNotBlocked(chatId);
  // The optional lets the text be built inside the try block and used after it.
  std::optional<FormattedMessageText> formatted;
  try {
    formatted.emplace(std::move(text), std::move(entities));
  } catch (const ArgumentError&) {
    // The text is checked before the store is touched, so a rejected message leaves neither a
    // record nor a changed summary.
    throwChatFailure(ChatFailure::invalidMessage);
  }
  const LocalMessageStore::SendResult sent = _store.send(chatId, id, *formatted, attachment, chat->name(), quote);
  // A repeated id stores nothing, so the chat stays as it is.
  if (sent.inserted) refreshChat(chatId, true, true);
  co_return sent.message;
}

QCoro::Task<ChatMessagePtr> MockChatRepository::forwardMessage(QString targetChatId, QString newMessageId,
                                                               QString messageId, QString sourceChatId) {
  co_await enter();
  requireChat(targetChatId);
  // Only the target is checked for a block and refreshed. The source is just read, so it merely
  // has to exist, and a blocked contact's messages can be forwarded elsewhere.
  requireNotBlocked(targetChatId);
  const ChatSummaryPtr source = requireChat(sourceChatId);
  const LocalMessageStore::SendResult sent =
      _store.forward(targetChatId, newMessageId, messageId, sourceChatId, source->name());
  if (sent.inserted) refreshChat(targetChatId, true, true);
  co_return sent.message;
}

QCoro::Task<ChatMessagePtr> MockChatRepository::editMessage(QString chatId, QString messageId,
                                                            FormattedMessageText text) {
  co_await enter();
  requireChat(chatId);
  ChatMessagePtr edited = _store.edit(chatId, messageId, text);
  // Runs whichever message was edited. The projection reads the newest messages again, so an edit
  // further back does not become the preview's source.
  refreshChat(chatId, true, true);
  co_return edited;
}

QCoro::Task<void> MockChatRepository::deleteMessage(QString chatId, QString messageId) {
  co_await enter();
  requireChat(chatId);
  // Deleting a deleted message does nothing, the chat included.
  if (_store.deleteMessage(chatId, messageId)) refreshChat(chatId, true, true);
}

QCoro::Task<bool> MockChatRepository::cancelQueuedMessage(QString chatId, QString messageId) {
  co_await enter();
  const ChatMessagePtr message = _store.find(chatId, messageId);
  // Answers false instead of failing when the message is not found, is incoming or is no longer
  // queued. Nothing suspends between this test and the deletion, so the status cannot change in
  // between.
  if (!message || !message->outgoing() || message->status() != ChatMessageStatus::queued) co_return false;
  _store.deleteMessage(chatId, messageId);
  refreshChat(chatId, true, true);
  co_return true;
}

QCoro::Task<ChatMessagePtr> MockChatRepository::toggleReaction(QString chatId, QString messageId, QString emoji) {
  co_await enter();
  requireChat(chatId);
  // No refreshChat follows, so a reaction leaves the chat's preview, activity and unread count as
  // they were.
  co_return _store.toggleReaction(chatId, messageId, emoji);
}

QCoro::Task<void> MockChatRepository::markRead(QString chatId) {
  co_await enter();
  requireChat(chatId);
  // An empty chat has no message to mark, but its unread marks are still cleared below.
  if (const ChatMessagePtr latest = _store.latest(chatId)) _readState.markThrough(chatId, *latest);
  // Fetched only after markThrough, so that the copy below starts from the summary as it is now.
  const ChatSummaryPtr chat = *_chats.find(chatId);
  // Without this test each call would put a new summary object in the map even with nothing to
  // clear.
  if (chat->unread() != 0 || chat->markedUnread()) {
    ChatSummary::Changes changes;
    changes.unread = 0;
    changes.markedUnread = false;
    _chats.insert(chatId, chat->copyWith(changes));
  }
}

QCoro::Task<ChatReadPosition> MockChatRepository::markReadThrough(QString chatId, QString messageId) {
  co_await enter();
  requireChat(chatId);
  const ChatMessagePtr message = _store.find(chatId, messageId);
  if (!message) throwChatFailure(ChatFailure::notFound);
  _readState.markThrough(chatId, *message);
  // The position is read back from `_readState`, so the caller gets what is recorded there and not
  // merely the message it named. This method does not itself clear the marked-unread flag, as
  // markRead does.
  co_return _readState.position(chatId);
}

QCoro::Task<ChatReadPosition> MockChatRepository::loadReadPosition(QString chatId) {
  co_await enter();
  requireChat(chatId);
  co_return _readState.position(chatId);
}

// `flag` reads the present value and `change` names the field that sets it, so a caller must pass
// two that belong together. For setPinned(id, true) on an unpinned chat, only `pinned` is set in
// the changes and the other fields stay unset.
void MockChatRepository::setFlag(const QString& chatId, bool (ChatSummary::*flag)() const,
                                 std::optional<bool> ChatSummary::Changes::*change, bool value) {
  const ChatSummaryPtr chat = requireChat(chatId);
  // Setting a flag to the value it has changes nothing, so the write stays empty.
  if (((*chat).*flag)() == value) return;
  ChatSummary::Changes changes;
  changes.*change = value;
  _chats.insert(chatId, chat->copyWith(changes));
}

QCoro::Task<void> MockChatRepository::setPinned(QString chatId, bool value) {
  co_await enter();
  setFlag(chatId, &ChatSummary::pinned, &ChatSummary::Changes::pinned, value);
}

QCoro::Task<void> MockChatRepository::setMuted(QString chatId, bool value) {
  co_await enter();
  setFlag(chatId, &ChatSummary::muted, &ChatSummary::Changes::muted, value);
}

QCoro::Task<void> MockChatRepository::setArchived(QString chatId, bool value) {
  co_await enter();
  setFlag(chatId, &ChatSummary::archived, &ChatSummary::Changes::archived, value);
}

QCoro::Task<void> MockChatRepository::setMarkedUnread(QString chatId, bool value) {
  co_await enter();
  setFlag(chatId, &ChatSummary::markedUnread, &ChatSummary::Changes::markedUnread, value);
}

QCoro::Task<void> MockChatRepository::deleteChat(QString chatId) {
  co_await enter();
  // An unknown chat fails here, before any of the four parts is touched. Contacts are not among
  // them: a contact outlives its chat.
  requireChat(chatId);
  _chats.remove(chatId);
  _readState.removeChat(chatId);
  _directory.removeGroup(chatId);
  _store.deleteChat(chatId);
}

QCoro::Task<ChatSummaryPtr> MockChatRepository::openContact(QString contactId) {
  co_await enter();
  // An existing chat comes back as it is, with neither its time nor its history touched.
  if (ChatSummaryPtr existing = _chats.valueOr(contactId, nullptr)) co_return existing;
  ChatSummaryPtr chat;
  // The saved chat is built from constants, without asking the directory for a contact.
  if (contactId == kSavedChatId) {
    ChatSummary::Fields fields;
    fields.id = kSavedChatId;
    fields.name = kSavedChatName;
    fields.kind = ChatKind::saved;
    fields.updatedAt = _clock.now();
    chat = ChatSummary::create(std::move(fields));
  } else {
    const ChatSummaryPtr contact = _directory.contactSummary(contactId);
    if (!contact) throwChatFailure(ChatFailure::notFound);
    ChatSummary::Changes changes;
    changes.updatedAt = _clock.now();
    chat = contact->copyWith(changes);
  }
  // Storing the chat under the contact's id is what lets requireNotBlocked find the contact from a
  // chat id.
  _chats.insert(contactId, chat);
  _store.createHistory(contactId);
  co_return chat;
}

QList<ChatSummaryPtr> MockChatRepository::contacts() const { return _directory.contacts(); }

// --- DirectoryRepository ---

QCoro::Task<QList<ContactProfilePtr>> MockChatRepository::loadContacts() {
  co_await enter();
  co_return valuesOf(_directory.contactMap());
}

QCoro::Task<void> MockChatRepository::saveContact(ContactProfilePtr contact) {
  co_await enter();
  _directory.saveContact(contact);
}

QCoro::Task<void> MockChatRepository::removeContact(QString contactId) {
  co_await enter();
  _directory.removeContact(contactId);
}

QCoro::Task<ChatGroupPtr> MockChatRepository::loadGroup(QString chatId) {
  co_await enter();
  co_return _directory.group(chatId);
}

QCoro::Task<ChatSummaryPtr> MockChatRepository::createGroup(QString title, QList<QString> memberIds) {
  co_await enter();
  co_return _directory.createGroup(title, memberIds);
}

QCoro::Task<void> MockChatRepository::updateGroup(ChatGroupPtr group) {
  co_await enter();
  _directory.updateGroup(group);
}

QCoro::Task<void> MockChatRepository::leaveGroup(QString chatId) {
  co_await enter();
  // There is no requireChat here, so a refusal is up to the directory. It goes first: if it
  // throws, the messages and the read cursor are still there.
  _directory.leaveGroup(chatId);
  _store.deleteChat(chatId);
  _readState.removeChat(chatId);
}

// --- Workspace hooks ---

std::shared_ptr<LocalWorkspaceTransaction> MockChatRepository::beginTransaction() {
  // Checked before the snapshots are taken, so a refused call leaves the running transaction as it
  // was.
  if (_store.hasActiveTransaction()) {
    throw StateError(QStringLiteral("A local workspace transaction is already active"));
  }
  // Keeps the state before the transaction for chats, contacts, groups and cursors. Messages are
  // not copied here; the store receives the transaction and notes their changes in it.
  auto transaction = std::make_shared<LocalWorkspaceTransaction>(_chats, _directory.contactMap(), _directory.groupMap(),
                                                                 _readState.cursors());
  _store.beginTransaction(transaction);
  return transaction;
}

void MockChatRepository::finishTransaction() { _store.finishTransaction(); }

// The four snapshots go back whole, and the store undoes the message changes from what the
// transaction holds. The maps are copied from the transaction, which keeps its own.
void MockChatRepository::rollbackTransaction(const std::shared_ptr<LocalWorkspaceTransaction>& transaction) {
  _chats = transaction->chatsBefore;
  _directory.setContacts(transaction->contactsBefore);
  _directory.setGroups(transaction->groupsBefore);
  _readState.restoreCursors(transaction->readCursorsBefore);
  _store.rollbackTransaction(*transaction);
}

// Chats, contacts, groups and cursors are compared now with their snapshots, while message changes
// are taken as recorded along the way. It has to run before a rollback, after which the maps equal
// their snapshots again. It changes nothing, so a rollback can still follow.
WorkspaceDelta MockChatRepository::transactionChanges(const LocalWorkspaceTransaction& transaction) const {
  WorkspaceDelta delta;
  delta.chats = changedRecords(transaction.chatsBefore, _chats);
  delta.messages = transaction.changedMessages;
  delta.deleted = transaction.changedTombstones;
  delta.contacts = changedRecords(transaction.contactsBefore, _directory.contactMap());
  delta.groups = changedRecords(transaction.groupsBefore, _directory.groupMap());
  delta.readCursors = changedRecords(transaction.readCursorsBefore, _readState.cursors());
  delta.removedHistories = transaction.removedHistories;
  return delta;
}

// The pending operations come from the caller, as this class keeps none. Messages go out as
// `messages` and `histories` is not filled, so a restore from this archive has to build the
// histories again.
WorkspaceArchive MockChatRepository::exportArchive(QList<PendingMessageOperationPtr> operations) const {
  WorkspaceArchive archive;
  archive.chats = valuesOf(_chats);
  archive.messages = _store.storedMessages();
  archive.deleted = _store.deletedMessages();
  archive.contacts = valuesOf(_directory.contactMap());
  archive.groups = valuesOf(_directory.groupMap());
  archive.operations = std::move(operations);
  archive.readCursors = _readState.cursors();
  return archive;
}

void MockChatRepository::restoreArchive(const WorkspaceArchive& archive) {
  _chats = keyed(archive.chats, &chatKey);
  // Histories that were built beforehand are used as they are; otherwise the store starts from the
  // plain message list.
  if (archive.histories) {
    _store.restore(*archive.histories, archive.deleted);
  } else {
    _store.restore(archive.messages, archive.deleted);
  }
  _readState.restoreCursors(archive.readCursors);
  // Needs both the chats and the messages in place, because it looks up the latest messages of
  // each chat.
  reprojectAll();
  // Follows restoreCursors, so that the archived cursors are in place before missing ones are
  // looked for.
  _readState.restoreMissingCursors();
  _directory.setContacts(keyed(archive.contacts, &contactKey));
  _directory.setGroups(keyed(archive.groups, &groupKey));
}

std::unique_ptr<MockChatRepository> MockChatRepository::restoredFrom(const WorkspaceArchive& archive) {
  // The author name and the clock only matter to later operations, which run on the adopting
  // engine.
  auto restored = std::make_unique<MockChatRepository>(QString(), false, SystemClock::instance());
  restored->restoreArchive(archive);
  return restored;
}

// Takes over records that restoreArchive has already projected, so no summary is rebuilt here.
// Chats are moved, while cursors, contacts and groups are passed on from the restored repository's
// own maps.
void MockChatRepository::adoptRestored(MockChatRepository&& restored) {
  _chats = std::move(restored._chats);
  // A moved-from map has no guaranteed content; clearing it leaves the restored repository with no
  // chats for certain.
  restored._chats.clear();
  _store.adoptRestored(std::move(restored._store));
  _readState.restoreCursors(restored._readState.cursors());
  _directory.setContacts(restored._directory.contactMap());
  _directory.setGroups(restored._directory.groupMap());
}

ChatMessagePtr MockChatRepository::findStoredMessage(const QString& chatId, const QString& messageId) const {
  return _store.find(chatId, messageId);
}

// Works at once, without enter(). Both flags are false, so the summary is projected again without
// asking for a new preview or new activity.
ChatMessagePtr MockChatRepository::setMessageStatus(const QString& chatId, const QString& messageId) {
  requireChat(chatId);
  ChatMessagePtr queued = _store.setStatus(chatId, messageId);
  refreshChat(chatId, false, false);
  return queued;
}

}  // namespace velmo::chats
