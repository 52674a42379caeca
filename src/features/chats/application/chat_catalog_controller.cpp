/*
 * Keeps the chat list: it loads summaries from the repository, lays pending messages over them,
 * and publishes the merged, sorted result. The projection holds the loaded list, the pending
 * messages and the receipts seen so far; the controller feeds it loads, change notices and local
 * sends, then publishes its catalog. Mutations mark their chat busy, run against the repository,
 * and on success end with a fresh load. As work may finish after a rebuild or a newer load, each
 * coroutine takes a request first and checks it again after waiting.
 */
#include "features/chats/application/chat_catalog_controller.h"

#include "core/async/event_loop.h"
#include "core/session/client_session.h"
#include "core/text/case_fold.h"
#include "core/text/text.h"
#include "features/chats/application/chat_providers.h"

#include <algorithm>

namespace velmo::chats {
namespace {

bool isDelivered(ChatMessageStatus status) {
  return status == ChatMessageStatus::sent || status == ChatMessageStatus::read;
}

// The group a pending message belongs to: its album, or the message alone.
QString groupKeyOf(const ChatMessage& message) {
  const MessageAttachmentPtr& attachment = message.attachment();
  QString key = message.chatId() + QChar(u'\0');
  // The "album:" and "message:" prefixes keep an album and a message with the same id in separate
  // groups.
  if (attachment && attachment->albumId()) return key + QStringLiteral("album:") + *attachment->albumId();
  return key + QStringLiteral("message:") + message.id();
}

}  // namespace

// The NUL keeps the two ids apart: without it, chat "a" with message "b1" and chat "ab" with
// message "1" would share a key. removeChat relies on the same separator to find the keys of one
// chat.
QString catalogMessageKey(const QString& chatId, const QString& messageId) {
  return chatId + QChar(u'\0') + messageId;
}

// ---- state ---------------------------------------------------------------------------------------

QList<ChatSummaryPtr> ChatCatalogState::chats() const {
  // Without a value in the catalog the list is empty, so callers can't tell "not loaded" from "no
  // chats" here; they have to look at `catalog` for that.
  const QList<ChatSummaryPtr>* list = catalog.valueOrNull();
  return list ? *list : QList<ChatSummaryPtr>{};
}

ChatSummaryPtr ChatCatalogState::find(const QString& chatId) const {
  const QList<ChatSummaryPtr>* list = catalog.valueOrNull();
  if (!list) return nullptr;
  for (const ChatSummaryPtr& chat : *list) {
    if (chat->id() == chatId) return chat;
  }
  return nullptr;
}

QList<ChatSummaryPtr> ChatCatalogState::visibleChats(const QString& savedChatTitle) const {
  // Trimmed first, so a query of spaces alone filters nothing.
  const QString needle = text::foldCase(text::trimmed(query));
  QList<ChatSummaryPtr> result;
  for (const ChatSummaryPtr& chat : chats()) {
    if (chat->archived() != archive) continue;
    if (filter == ChatListFilter::unread && !(chat->unread() > 0 || chat->markedUnread())) continue;
    if (filter == ChatListFilter::work && !chat->work()) continue;
    if (!needle.isEmpty()) {
      // The saved chat is searched under the title the caller displays for it, not under its
      // stored name.
      const QString name = chat->kind() == ChatKind::saved ? savedChatTitle : chat->name();
      const QString attachmentName = chat->previewAttachment() ? chat->previewAttachment()->name() : QString();
      // Joined by spaces, the fields can match across their borders: name "Anna" with preview
      // "Hello" is found by "anna hello", but not by "annahello".
      const QString haystack =
          text::foldCase(name + QLatin1Char(' ') + chat->preview() + QLatin1Char(' ') + attachmentName);
      if (!haystack.contains(needle)) continue;
    }
    result.append(chat);
  }
  return result;
}

int ChatCatalogState::archivedCount() const {
  const QList<ChatSummaryPtr> list = chats();
  return int(std::count_if(list.cbegin(), list.cend(), [](const ChatSummaryPtr& c) { return c->archived(); }));
}

// Counts chats, not messages: a chat with five unread messages adds one, and an archived chat adds
// none.
int ChatCatalogState::unreadCount() const {
  const QList<ChatSummaryPtr> list = chats();
  return int(std::count_if(list.cbegin(), list.cend(), [](const ChatSummaryPtr& c) {
    return !c->archived() && (c->unread() > 0 || c->markedUnread());
  }));
}

// ---- projection ----------------------------------------------------------------------------------

std::optional<ChatMessageStatus> ChatCatalogProjection::receipt(const QString& key) const {
  auto it = _receipts.constFind(key);
  return it == _receipts.cend() ? std::nullopt : std::optional<ChatMessageStatus>(*it);
}

// Only ever raises a status. A remembered `read` wins over everything, and a remembered `sent`
// replaces `sending` or `failed` but leaves `read` alone, so a late copy of a message can't take
// back a receipt already seen. An unchanged message is returned as the same object.
ChatMessagePtr ChatCatalogProjection::preserveReceipt(const ChatMessagePtr& message) const {
  const std::optional<ChatMessageStatus> remembered = receipt(catalogMessageKey(message->chatId(), message->id()));
  ChatMessageStatus status = message->status();
  if (remembered == ChatMessageStatus::read) {
    status = ChatMessageStatus::read;
  } else if (remembered == ChatMessageStatus::sent && status != ChatMessageStatus::read) {
    status = ChatMessageStatus::sent;
  }
  if (status == message->status()) return message;
  ChatMessage::Changes changes;
  changes.status = status;
  return message->copyWith(changes);
}

bool ChatCatalogProjection::projectPendingMessages(const QList<ChatMessagePtr>& messages,
                                                   const QString& targetMessageId) {
  QList<ChatMessagePtr> raised;
  raised.reserve(messages.size());
  ChatMessagePtr target;
  // Collects into locals first: if the target is not among the messages, the method returns false
  // with the projection untouched.
  for (const ChatMessagePtr& message : messages) {
    raised.append(preserveReceipt(message));
    if (!target && message->id() == targetMessageId) target = raised.back();
  }
  if (!target) return false;
  const QString targetKey = catalogMessageKey(target->chatId(), target->id());
  _projected.insert(targetKey);
  // A target that is sending or has failed loses an earlier commit, so the next loaded list does
  // not drop its group.
  if (target->status() == ChatMessageStatus::sending || target->status() == ChatMessageStatus::failed) {
    _committed.remove(targetKey);
  } else {
    _committed.insert(targetKey);
  }
  // All the messages are stored, but only the target counts as projected. The others complete its
  // album; a group without a projected message is not shown.
  for (const ChatMessagePtr& message : std::as_const(raised)) {
    _pending.insert(catalogMessageKey(message->chatId(), message->id()), message);
  }
  return true;
}

void ChatCatalogProjection::applyMessageChange(const ChatMessageChange& change) {
  const QString key = catalogMessageKey(change.chatId, change.messageId);
  // No message means that it was deleted. Its receipt goes too, and so do the rest of its group
  // once none of them is projected.
  if (!change.message) {
    _receipts.remove(key);
    discardKey(key);
    discardInactiveGroups();
    return;
  }
  const ChatMessageStatus status = change.message->status();
  if (isDelivered(status)) {
    // A later `sent` does not lower a remembered `read`.
    const bool read = status == ChatMessageStatus::read || receipt(key) == ChatMessageStatus::read;
    _receipts.insert(key, read ? ChatMessageStatus::read : ChatMessageStatus::sent);
  }
  // Only replaces a message that is already pending; a change to any other one reaches the list
  // through the next load.
  if (_pending.contains(key)) _pending.insert(key, change.message);
  // Being committed does not remove the message yet. It stays over the old list until replaceChats
  // brings a new one, so the preview does not fall back in between.
  if (_projected.contains(key)) _committed.insert(key);
}

QList<ChatCatalogProjection::Group> ChatCatalogProjection::pendingGroups() const {
  QList<Group> groups;
  QHash<QString, qsizetype> indexByKey;
  for (const auto& [key, message] : _pending) {
    const QString groupKey = groupKeyOf(*message);
    auto it = indexByKey.constFind(groupKey);
    if (it == indexByKey.cend()) {
      // The size before the append is the index the new group is about to get.
      indexByKey.insert(groupKey, groups.size());
      groups.append(Group{groupKey, {message}});
    } else {
      groups[*it].messages.append(message);
    }
  }
  // Newest first: latestPendingGroups and projectChat take front() as the newest message of the
  // group.
  for (Group& group : groups) std::stable_sort(group.messages.begin(), group.messages.end(), newerThan);
  return groups;
}

// Picks one group per chat, the one whose newest message is the latest, among the groups with at
// least one projected message. A negative result of compareLatestMessages puts its first argument
// ahead.
QHash<QString, QList<ChatMessagePtr>> ChatCatalogProjection::latestPendingGroups() const {
  QHash<QString, QList<ChatMessagePtr>> latest;
  for (const Group& group : pendingGroups()) {
    const bool active = std::any_of(group.messages.cbegin(), group.messages.cend(), [this](const ChatMessagePtr& m) {
      return _projected.contains(catalogMessageKey(m->chatId(), m->id()));
    });
    if (!active) continue;
    const ChatMessagePtr& newest = group.messages.front();
    auto it = latest.find(newest->chatId());
    if (it == latest.end()) {
      latest.insert(newest->chatId(), group.messages);
    } else if (compareLatestMessages(*newest, *it->front()) < 0) {
      *it = group.messages;
    }
  }
  return latest;
}

ChatSummaryPtr ChatCatalogProjection::projectChat(const ChatSummaryPtr& summary,
                                                  const QList<ChatMessagePtr>& group) const {
  if (group.isEmpty()) return summary;
  const ChatMessagePtr& newest = group.front();
  // The loaded summary wins when it is more recent. At equal times the ids decide: against a
  // latest message "m5", a pending "m4" is left out, while "m5" or "m6" is projected. Without a
  // latest id, the pending group wins the tie.
  if (newest->createdAt() < summary->updatedAt()) return summary;
  if (newest->createdAt() == summary->updatedAt() && summary->latestMessageId() &&
      newest->id() < *summary->latestMessageId()) {
    return summary;
  }
  return projectChatSummary(*summary, group);
}

QList<ChatSummaryPtr> ChatCatalogProjection::catalog() const {
  const QHash<QString, QList<ChatMessagePtr>> latest = latestPendingGroups();
  QList<ChatSummaryPtr> result;
  result.reserve(_chats.size());
  // A chat with nothing pending gets an empty group here and passes through unchanged. Pending
  // messages of a chat that is not in `_chats` stay out of the result.
  for (const ChatSummaryPtr& chat : _chats) result.append(projectChat(chat, latest.value(chat->id())));
  // Sorted after projecting, because a pending message can change the activity the order depends
  // on.
  std::stable_sort(result.begin(), result.end(), [](const ChatSummaryPtr& a, const ChatSummaryPtr& b) {
    return ChatSummary::compareByActivity(*a, *b) < 0;
  });
  return result;
}

// Leaves the receipt in place, so that a message projected again later still gets its remembered
// status.
void ChatCatalogProjection::discardKey(const QString& key) {
  _pending.remove(key);
  _projected.remove(key);
  _committed.remove(key);
}

void ChatCatalogProjection::dropGroup(const Group& group) {
  for (const ChatMessagePtr& message : group.messages) discardKey(catalogMessageKey(message->chatId(), message->id()));
}

void ChatCatalogProjection::discardInactiveGroups() {
  // pendingGroups returns a copy, so dropping groups does not disturb the loop.
  for (const Group& group : pendingGroups()) {
    const bool active = std::any_of(group.messages.cbegin(), group.messages.cend(), [this](const ChatMessagePtr& m) {
      return _projected.contains(catalogMessageKey(m->chatId(), m->id()));
    });
    if (!active) dropGroup(group);
  }
}

// The new list takes the place of each group whose projected messages are all committed. An album
// with two projected photos, one committed and one still sending, stays whole until a list arrives
// after the second is committed as well.
void ChatCatalogProjection::replaceChats(const QList<ChatSummaryPtr>& chats) {
  _chats = chats;
  for (const Group& group : pendingGroups()) {
    bool anyProjected = false;
    bool allCommitted = true;
    for (const ChatMessagePtr& message : group.messages) {
      const QString key = catalogMessageKey(message->chatId(), message->id());
      // Messages stored only to complete an album have no say in whether it is finished.
      if (!_projected.contains(key)) continue;
      anyProjected = true;
      if (!_committed.contains(key)) allCommitted = false;
    }
    if (anyProjected && allCommitted) dropGroup(group);
  }
}

void ChatCatalogProjection::removePendingMessage(const QString& chatId, const QString& messageId) {
  discardKey(catalogMessageKey(chatId, messageId));
  // The removed message may have been the last projected one of its album; the others would then
  // stay pending for nothing.
  discardInactiveGroups();
}

void ChatCatalogProjection::removeChat(const QString& chatId) {
  _chats.removeIf([&chatId](const ChatSummaryPtr& chat) { return chat->id() == chatId; });
  // Ending the prefix with the separator keeps chat "c1" from also matching the keys of "c10".
  const QString prefix = chatId + QChar(u'\0');
  for (const QString& key : _pending.keys()) {
    if (key.startsWith(prefix)) discardKey(key);
  }
  // Catches projected keys that have no pending message. The loop runs over a copy because
  // discardKey removes from the set itself. `_committed` needs no sweep of its own, as its keys
  // are in `_projected` too.
  for (const QString& key : QSet<QString>(_projected)) {
    if (key.startsWith(prefix)) discardKey(key);
  }
  _receipts.removeIf([&prefix](const QHash<QString, ChatMessageStatus>::iterator& it) {
    return it.key().startsWith(prefix);
  });
}

// Replaces the chat's old entry, so there are never two. Appending is enough, since catalog()
// sorts.
void ChatCatalogProjection::includeChat(const ChatSummaryPtr& summary) {
  _chats.removeIf([&summary](const ChatSummaryPtr& chat) { return chat->id() == summary->id(); });
  _chats.append(summary);
}

// ---- controller ----------------------------------------------------------------------------------

ChatCatalogState ChatCatalogController::build(state::Ref& ref) {
  // The value is not used; watching it makes the catalog build again when the session changes. The
  // new projection below then starts without the pending messages and receipts of the previous
  // build.
  ref.watch(sessionControllerProvider);
  _repository = ref.watch(chatRepositoryProvider);
  _projection = std::make_shared<ChatCatalogProjection>();
  if (auto* updates = dynamic_cast<ChatRepositoryUpdates*>(_repository.get())) {
    // Shared, so that the dispose callback can hold the subscription after build returns and
    // cancel it.
    auto subscription = std::make_shared<MessageChangeStream::Subscription>(updates->messageChanges().listen(
        whileCurrent([this](const ChatMessageChange& change) { onMessageChange(change); })));
    ref.onDispose([subscription] { subscription->cancel(); });
  }
  // Raised at each build and again on disposal, which makes every request taken earlier fail
  // isCurrent.
  ++_requestGeneration;
  ref.onDispose([this] { ++_requestGeneration; });
  const Request request{ref.token(), _requestGeneration};
  const int load = _loadGeneration;
  // Posted, so that the first load starts after build has returned its initial state. If another
  // refresh starts before the post runs, `_loadGeneration` has moved on and this one is skipped.
  async::postToCurrentThread(whileCurrent([this, request, load] {
    if (isCurrentLoad(request, load)) refresh();
  }));
  return ChatCatalogState{};
}

bool ChatCatalogController::isCurrent(const Request& request) const {
  return request.token.isCurrent() && request.generation == _requestGeneration;
}

// The stricter check for loads: besides belonging to the current build, the load must be the
// newest. Mutations use isCurrent alone, since a newer load does not make them stale.
bool ChatCatalogController::isCurrentLoad(const Request& request, int load) const {
  return isCurrent(request) && load == _loadGeneration;
}

// Changes a copy and publishes it in one step. The last action failure is cleared unless
// `keepFailure` is set, so a new action or a successful load removes an old error.
void ChatCatalogController::update(const std::function<void(ChatCatalogState&)>& change, bool keepFailure) {
  ChatCatalogState next = state();
  if (!keepFailure) next.actionFailure.reset();
  change(next);
  setState(std::move(next));
}

void ChatCatalogController::publishCatalog() {
  const QList<ChatSummaryPtr> list = _projection->catalog();
  update([&list](ChatCatalogState& s) { s.catalog = state::AsyncValue<QList<ChatSummaryPtr>>::data(list); });
}

void ChatCatalogController::advanceConversationVersion(const QString& chatId) {
  // Anything watching this number builds again, and a ChatBuildGuard made at version 3 stops
  // holding once the chat is at 4, which discards results still on their way.
  update([&chatId](ChatCatalogState& s) { s.conversationVersions.insert(chatId, s.conversationVersion(chatId) + 1); });
}

void ChatCatalogController::removeConversation(const QString& chatId) {
  // The chat leaves the published list before its version changes, so builds started by the new
  // version already see it gone.
  _projection->removeChat(chatId);
  publishCatalog();
  advanceConversationVersion(chatId);
}

void ChatCatalogController::onMessageChange(const ChatMessageChange& change) {
  // Applied before the load starts, so that replaceChats finds the new receipts and commits. The
  // task is not awaited; a QCoro task runs on without its handle.
  _projection->applyMessageChange(change);
  refresh();
}

QCoro::Task<void> ChatCatalogController::refresh() {
  const Request request = takeRequest();
  // If load 5 starts while load 4 is waiting, the answer of load 4 is dropped, even when it
  // arrives last.
  const int load = ++_loadGeneration;
  // A copy of the pointer, because the controller may be gone while the coroutine waits.
  const std::shared_ptr<ChatRepository> repository = _repository;
  QList<ChatSummaryPtr> chats;
  std::optional<ChatFailure> failure;
  try {
    chats = co_await repository->loadChats();
  } catch (...) {
    failure = chatFailureOf(std::current_exception());
  }
  // `live` has to be tested first: isCurrentLoad is a member function and needs the controller
  // alive. The hold lasts to the end of the coroutine.
  const state::LiveBuild live = request.token.lock();
  if (!live || !isCurrentLoad(request, load)) co_return;
  if (!failure) {
    _projection->replaceChats(chats);
    publishCatalog();
    co_return;
  }
  // With a list on display, a failed load only reports an action failure and the list stays.
  // Without one, the catalog itself becomes the failure.
  if (state().catalog.hasValue()) {
    update([&failure](ChatCatalogState& s) { s.actionFailure = failure; }, true);
  } else {
    const ChatFailure value = *failure;
    update([value](ChatCatalogState& s) {
      s.catalog = state::AsyncValue<QList<ChatSummaryPtr>>::failure(std::make_exception_ptr(ChatFailureError(value)))
                      .withPreviousValue(s.catalog);
    });
  }
}

QCoro::Task<ChatSummaryPtr> ChatCatalogController::openContact(QString contactId) {
  const Request request = takeRequest();
  // Read before waiting, since a load finishing in the meantime could add the chat.
  const bool wasListed = state().find(contactId) != nullptr;
  const std::shared_ptr<ChatRepository> repository = _repository;
  ChatSummaryPtr summary;
  std::optional<ChatFailure> failure;
  try {
    summary = co_await repository->openContact(contactId);
  } catch (...) {
    failure = chatFailureOf(std::current_exception());
  }
  {
    // Held only until the next co_await: a suspended coroutine never keeps the controller.
    const state::LiveBuild live = request.token.lock();
    if (!live || !isCurrent(request)) co_return ChatSummaryPtr();
    if (failure) {
      update([&failure](ChatCatalogState& s) { s.actionFailure = failure; }, true);
      co_return ChatSummaryPtr();
    }
    // Published at once, so the chat is listed even if the load below fails.
    _projection->includeChat(summary);
    publishCatalog();
    // A chat that was not listed may have builds made without it; the new version makes them start
    // again.
    if (!wasListed) advanceConversationVersion(summary->id());
  }
  co_await refresh();
  const state::LiveBuild live = request.token.lock();
  // Null here means that the build ended while waiting, not that opening failed.
  co_return live && isCurrent(request) ? summary : ChatSummaryPtr();
}

QCoro::Task<bool> ChatCatalogController::mutate(QString chatId, Operation operation, bool removeOnSuccess) {
  const Request request = takeRequest();
  const std::shared_ptr<ChatRepository> repository = _repository;
  // One mutation at a time for each chat: a second call returns false without reaching the
  // repository, while other chats can go on in parallel.
  if (state().busyChatIds.contains(chatId)) co_return false;
  update([&chatId](ChatCatalogState& s) { s.busyChatIds.insert(chatId); });
  std::optional<ChatFailure> failure;
  try {
    co_await operation(repository);
  } catch (...) {
    failure = chatFailureOf(std::current_exception());
  }
  {
    // Held only until the next co_await: a suspended coroutine never keeps the controller.
    const state::LiveBuild live = request.token.lock();
    if (!live || !isCurrent(request)) co_return false;
    if (failure) {
      update([&failure](ChatCatalogState& s) { s.actionFailure = failure; }, true);
      // Keeps the failure set just above, because finishMutation updates with `keepFailure`.
      finishMutation(request, chatId);
      co_return false;
    }
    // Removed before the load, so the deleted chat disappears without waiting for it.
    if (removeOnSuccess) removeConversation(chatId);
  }
  // The chat stays busy until the load is done. A failed load is reported in the state but does
  // not change the result, which speaks for the operation alone.
  co_await refresh();
  const state::LiveBuild live = request.token.lock();
  if (!live) co_return false;
  finishMutation(request, chatId);
  co_return isCurrent(request);
}

void ChatCatalogController::finishMutation(const Request& request, const QString& chatId) {
  // A newer build starts with its own empty busy set, which an old mutation must not touch.
  if (!isCurrent(request)) return;
  update([&chatId](ChatCatalogState& s) { s.busyChatIds.remove(chatId); }, true);
}

QCoro::Task<bool> ChatCatalogController::setPinned(QString chatId, bool value) {
  // Captures by value, because the operation may outlive this call, and uses the repository it is
  // given, the one mutate took at its start.
  Operation operation = [chatId, value](std::shared_ptr<ChatRepository> r) { return r->setPinned(chatId, value); };
  return mutate(chatId, std::move(operation), false);
}

QCoro::Task<bool> ChatCatalogController::setMuted(QString chatId, bool value) {
  Operation operation = [chatId, value](std::shared_ptr<ChatRepository> r) { return r->setMuted(chatId, value); };
  return mutate(chatId, std::move(operation), false);
}

QCoro::Task<bool> ChatCatalogController::setArchived(QString chatId, bool value) {
  Operation operation = [chatId, value](std::shared_ptr<ChatRepository> r) { return r->setArchived(chatId, value); };
  return mutate(chatId, std::move(operation), false);
}

QCoro::Task<bool> ChatCatalogController::setUnread(QString chatId, bool value) {
  Operation operation = [chatId, value](std::shared_ptr<ChatRepository> r) {
    // Clearing the mark goes through markRead, not through setMarkedUnread with false.
    return value ? r->setMarkedUnread(chatId, true) : r->markRead(chatId);
  };
  return mutate(chatId, std::move(operation), false);
}

QCoro::Task<bool> ChatCatalogController::deleteChat(QString chatId) {
  Operation operation = [chatId](std::shared_ptr<ChatRepository> r) { return r->deleteChat(chatId); };
  // The only operation that passes true: success also removes the chat's pending messages and
  // receipts and advances its version.
  return mutate(chatId, std::move(operation), true);
}

ChatCatalogState ChatCatalogController::setQuery(QString query) {
  // Nothing is loaded here: visibleChats applies the query to the list already held.
  update([&query](ChatCatalogState& s) { s.query = query; });
  return state();
}

ChatCatalogState ChatCatalogController::setFilter(ChatListFilter filter) {
  update([filter](ChatCatalogState& s) { s.filter = filter; });
  return state();
}

ChatCatalogState ChatCatalogController::toggleArchive() {
  update([](ChatCatalogState& s) {
    s.archive = !s.archive;
    // The filter starts over on each switch, while the query stays.
    s.filter = ChatListFilter::all;
  });
  return state();
}

ChatCatalogState ChatCatalogController::reset() {
  // Resets only what narrows the list; the loaded catalog, busy chats and versions stay.
  update([](ChatCatalogState& s) {
    s.query.clear();
    s.filter = ChatListFilter::all;
    s.archive = false;
  });
  return state();
}

void ChatCatalogController::projectPendingMessages(QList<ChatMessagePtr> messages, QString messageId) {
  // There is no projection before the first build, and nothing is published when the target
  // message is not in the list.
  if (_projection && _projection->projectPendingMessages(messages, messageId)) publishCatalog();
}

void ChatCatalogController::removePendingMessage(QString chatId, QString messageId) {
  if (!_projection) return;
  _projection->removePendingMessage(chatId, messageId);
  publishCatalog();
}

}  // namespace velmo::chats
