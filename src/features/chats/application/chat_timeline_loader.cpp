/*
 * Fills the timeline's window with the newest page, the next page at either edge or the page
 * around a chosen message, and can capture a window and put it back. Loaded messages pass through
 * the shared index into a state that is read again after the wait and then published. Refreshes,
 * jumps and restores each take a new generation, which makes loads begun earlier stale. Edge pages
 * keep the current generation, so both edges can load side by side.
 */
#include "features/chats/application/chat_timeline_loader.h"

namespace velmo::chats {
namespace {

// Such a message may exist only in the window and not in a stored page, so refresh() has to carry
// it over.
bool isUnconfirmed(const ChatMessage& message) {
  return message.status() == ChatMessageStatus::sending || message.status() == ChatMessageStatus::failed;
}

}  // namespace

// The window token's char has no meaning. Only the pointer is compared, to tell whether a captured
// window came from this loader.
ChatTimelineLoader::ChatTimelineLoader(QString chatId, std::shared_ptr<ChatRepository> repository,
                                       TimelineCallbacks callbacks, std::shared_ptr<TimelineMessageIndex> index)
    : _chatId(std::move(chatId)),
      _repository(std::move(repository)),
      _callbacks(std::move(callbacks)),
      _index(std::move(index)),
      _windowToken(std::make_shared<char>()) {}

// Ends a load but keeps messages and cursors, so the window stays usable and paging can be tried
// again. A superseded load returns early, or it would clear the flags of the load that replaced
// it.
void ChatTimelineLoader::fail(int generation, ChatFailure failure) {
  if (!isCurrent(generation)) return;
  ChatTimelineState next = _callbacks.readState();
  next.loading = false;
  next.loadingOlder = false;
  next.loadingNewer = false;
  next.failure = failure;
  _callbacks.publish(std::move(next));
}

QCoro::Task<void> ChatTimelineLoader::refresh() {
  if (!_callbacks.isActive()) co_return;
  const auto self = shared_from_this();  // the build may be replaced while the page loads
  const int generation = ++_generation;
  // Taken before the wait, so that messages recorded while the page loads can be picked out
  // afterwards.
  const qint64 revision = _index->revision();
  {
    ChatTimelineState next = _callbacks.readState();
    // This flag also holds back loadPage(). The edge flags are reset because the new generation
    // has made their loads stale, and those will return without clearing them.
    next.loading = true;
    next.loadingOlder = false;
    next.loadingNewer = false;
    next.failure.reset();
    _callbacks.publish(std::move(next));
  }
  MessagePage page;
  try {
    page = co_await _repository->loadMessages(_chatId);
  } catch (...) {
    fail(generation, chatFailureOf(std::current_exception()));
    co_return;
  }
  if (!isCurrent(generation)) co_return;

  ChatTimelineState next = _callbacks.readState();
  // The page, the optimistic messages not yet stored, and what was recorded meanwhile above the
  // page's newest message.
  QList<ChatMessagePtr> window = page.messages;
  for (const ChatMessagePtr& message : std::as_const(next.messages)) {
    if (isUnconfirmed(*message)) window.append(message);
  }
  for (const ChatMessagePtr& message : _index->recordedSince(revision)) {
    // The order is newest first, so a negative result means newer. With the page's newest message
    // from 10:05, one recorded from 10:06 is added and one from 10:01 is not.
    if (page.messages.isEmpty() || compareLatestMessages(*message, *page.messages.front()) < 0) window.append(message);
  }
  next.messages = _index->replaceWindow(window);
  next.loading = false;
  next.loaded = true;
  next.nextBeforeId = page.nextBeforeId;
  // The newest page has nothing after it. Clearing the cursor also lets the controller put new
  // arrivals on top again.
  next.nextAfterId.reset();
  next.contextMessageId.reset();
  _callbacks.publish(std::move(next));
}

QCoro::Task<void> ChatTimelineLoader::loadOlder() { return loadPage(TimelineEdge::older); }

QCoro::Task<void> ChatTimelineLoader::loadNewer() { return loadPage(TimelineEdge::newer); }

// Brings both repository calls into one shape, messages plus the next cursor, so loadPage() can
// treat the edges alike. The values are owned by the coroutine frame during the wait.
QCoro::Task<ChatTimelineLoader::EdgePage> ChatTimelineLoader::fetchPage(std::shared_ptr<ChatRepository> repository,
                                                                      QString chatId, TimelineEdge edge,
                                                                      QString cursor) {
  if (edge == TimelineEdge::older) {
    const MessagePage page = co_await repository->loadMessages(chatId, cursor);
    EdgePage older{page.messages, page.nextBeforeId};
    co_return older;
  }
  const MessageContextPage page = co_await repository->loadMessagesAfter(chatId, cursor);
  EdgePage newer{page.messages, page.nextAfterId};
  co_return newer;
}

QCoro::Task<void> ChatTimelineLoader::loadPage(TimelineEdge edge) {
  if (!_callbacks.isActive()) co_return;
  const ChatTimelineState current = _callbacks.readState();
  const bool older = edge == TimelineEdge::older;
  const std::optional<QString> cursor = older ? current.nextBeforeId : current.nextAfterId;
  // No cursor means there is nothing known to fetch beyond that edge, either because it is the end
  // or because no page has loaded yet.
  if (current.loading || (older ? current.loadingOlder : current.loadingNewer) || !cursor) co_return;
  const auto self = shared_from_this();
  const int generation = _generation;
  {
    ChatTimelineState next = current;
    (older ? next.loadingOlder : next.loadingNewer) = true;
    next.failure.reset();
    _callbacks.publish(std::move(next));
  }
  EdgePage page;
  try {
    page = co_await fetchPage(_repository, _chatId, edge, *cursor);
  } catch (...) {
    fail(generation, chatFailureOf(std::current_exception()));
    co_return;
  }
  if (!isCurrent(generation)) co_return;
  ChatTimelineState next = _callbacks.readState();
  // Merges into the window as it is now, not the copy read before the wait, since the other edge
  // or a live change may have altered it.
  next.messages = _index->merge(next.messages, page.messages);
  (older ? next.loadingOlder : next.loadingNewer) = false;
  (older ? next.nextBeforeId : next.nextAfterId) = page.next;
  _callbacks.publish(std::move(next));
}

QCoro::Task<bool> ChatTimelineLoader::loadAround(QString messageId) {
  if (!_callbacks.isActive()) co_return false;
  const auto self = shared_from_this();
  const int generation = ++_generation;
  {
    ChatTimelineState next = _callbacks.readState();
    next.loading = true;
    next.loadingOlder = false;
    next.loadingNewer = false;
    next.failure.reset();
    _callbacks.publish(std::move(next));
  }
  std::optional<MessageContextPage> page;
  try {
    page = co_await _repository->loadMessagesAround(_chatId, messageId);
  } catch (...) {
    fail(generation, chatFailureOf(std::current_exception()));
    co_return false;
  }
  if (!isCurrent(generation)) co_return false;
  // The message can be deleted while its page loads, so the index is asked even when a page came
  // back. The previous window stays in place.
  if (!page || _index->isTombstoned(messageId)) {
    fail(generation, ChatFailure::notFound);
    co_return false;
  }
  ChatTimelineState next = _callbacks.readState();
  next.messages = _index->replaceWindow(page->messages);
  next.loading = false;
  next.loaded = true;
  next.nextBeforeId = page->nextBeforeId;
  next.nextAfterId = page->nextAfterId;
  next.contextMessageId = messageId;
  _callbacks.publish(std::move(next));
  co_return true;
}

std::optional<ChatTimelineWindow> ChatTimelineLoader::captureWindow() const {
  if (!_callbacks.isActive()) return std::nullopt;
  const ChatTimelineState current = _callbacks.readState();
  // During a load the messages and cursors are about to be replaced, so there is no settled window
  // to capture.
  if (!current.loaded || current.loading) return std::nullopt;
  ChatTimelineWindow window;
  window._token = _windowToken;
  window._messages = current.messages;
  window._nextBeforeId = current.nextBeforeId;
  window._nextAfterId = current.nextAfterId;
  window._contextMessageId = current.contextMessageId;
  return window;
}

bool ChatTimelineLoader::restoreWindow(const ChatTimelineWindow& window) {
  if (!_callbacks.isActive() || window._token != _windowToken) return false;
  // Makes running loads stale so they cannot overwrite the restored window. It also moves the
  // number off zero, which cancels the first refresh posted by the controller's build.
  ++_generation;
  ChatTimelineState next = _callbacks.readState();
  // The second argument is true when the window has no newer cursor, meaning it reached the newest
  // end when captured.
  next.messages = _index->restoreWindow(window._messages, !window._nextAfterId);
  next.loading = false;
  next.loadingOlder = false;
  next.loadingNewer = false;
  next.loaded = true;
  next.nextBeforeId = window._nextBeforeId;
  next.nextAfterId = window._nextAfterId;
  next.contextMessageId = window._contextMessageId;
  next.failure.reset();
  _callbacks.publish(std::move(next));
  return true;
}

}  // namespace velmo::chats
