/*
 * Keeps the search state of one chat: scheduleSearch() replaces the hits, loadMore() adds an older
 * page and selectResult() moves the active hit. A new search raises _generation; a coroutine
 * remembers the number it started with and, after a co_await, drops its outcome if that number or
 * the build guard no longer holds. The repository calls of scheduleSearch() also form a chain, so
 * that they run one after another.
 */
#include "features/chats/application/chat_message_search_controller.h"

#include "core/text/text.h"
#include "features/chats/application/chat_providers.h"
#include "features/chats/application/chat_services.h"

#include <algorithm>

namespace velmo::chats {

ChatMessageSearchState ChatMessageSearchController::build(state::Ref& ref) {
  _guard = ChatBuildGuard::watchChat(ref, _chatId);
  _repository = ref.watch(chatRepositoryProvider);
  _timers = ref.read(chatTimerServiceProvider);
  // A ready future, so the first search of this build waits for no other. Raising the generation
  // here and on dispose makes work still in flight from before outdated.
  _searchChain = async::SharedFuture<void>::ready();
  ++_generation;
  ref.onDispose([this] { ++_generation; });
  // The cast gives null for a repository without change notices; the hits then follow only the
  // calls made on this controller. The dispose handler shares ownership of the subscription and
  // cancels it.
  if (auto* updates = dynamic_cast<ChatRepositoryUpdates*>(_repository.get())) {
    auto subscription = std::make_shared<MessageChangeStream::Subscription>(updates->messageChanges().listen(
        whileCurrent([this](const ChatMessageChange& change) { onMessageChange(change); })));
    ref.onDispose([subscription] { subscription->cancel(); });
  }
  return ChatMessageSearchState{};
}

bool ChatMessageSearchController::isCurrent(const ChatBuildGuard& guard, int generation) const {
  // The guard first: while it holds, the controller lives.
  return guard.holds() && generation == _generation;
}

// Only activeIndex falls back to its present value. `failure` and `loadingMore` are taken from
// `changes` as they are, so leaving them unset clears them.
ChatMessageSearchState ChatMessageSearchController::copy(const Copy& changes) const {
  const ChatMessageSearchState& current = state();
  ChatMessageSearchState next;
  next.query = current.query;
  next.results = current.results;
  next.totalMatches = current.totalMatches;
  next.nextBeforeId = current.nextBeforeId;
  next.supported = current.supported;
  next.activeIndex = changes.activeIndex.value_or(current.activeIndex);
  next.failure = changes.failure;
  next.loadingMore = changes.loadingMore;
  next.loading = false;
  return next;
}

// The hits and the query stay on show beside the failure, and both loading flags go off. A failure
// of an outdated search is dropped.
void ChatMessageSearchController::fail(const ChatBuildGuard& guard, int generation, ChatFailure failure) {
  if (!isCurrent(guard, generation)) return;
  Copy changes;
  changes.failure = failure;
  setState(copy(changes));
}

QCoro::Task<void> ChatMessageSearchController::search(QString query) { return scheduleSearch(std::move(query), false); }

// Raising the generation before the delay is what debounces: when "a" and "ab" come within 180 ms,
// the call for "a" wakes to a newer number and ends. `preserveSelection`, set after a message
// change, keeps the old hits on show during the wait and the same message active afterwards.
QCoro::Task<void> ChatMessageSearchController::scheduleSearch(QString query, bool preserveSelection) {
  if (!mounted()) co_return;
  const ChatMessageSearchState previous = state();
  const ChatBuildGuard guard = _guard;
  const int generation = ++_generation;
  const QString trimmed = text::trimmed(query);
  {
    // nextBeforeId stays unset, so loadMore() does nothing until this search has brought its own
    // page.
    ChatMessageSearchState next;
    next.query = query;
    if (preserveSelection) {
      next.results = previous.results;
      next.totalMatches = previous.totalMatches;
      next.activeIndex = previous.activeIndex;
    }
    next.loading = !trimmed.isEmpty();
    setState(std::move(next));
  }
  // A blank query never reaches the repository; a search still pending drops its result.
  if (trimmed.isEmpty()) co_return;

  const std::shared_ptr<async::TimerService> timers = _timers;
  co_await timers->delay(kDelayMs);
  if (!guard.lock() || !isCurrent(guard, generation)) co_return;

  // One repository search at a time: wait for the one started before.
  const async::SharedFuture<void> before = _searchChain;
  // Each search waits for the future it found and leaves its own for the next one. Every way out
  // below must set `signal`, because a later search may be waiting on it.
  async::SharedPromise<void> signal;
  _searchChain = signal.future();
  // What counts is that the earlier search has ended, not how.
  try {
    co_await before;
  } catch (...) {
  }
  // A newer query may have come during the wait; leaving here spares the repository a call whose
  // hits would be dropped.
  if (!guard.lock() || !isCurrent(guard, generation)) {
    signal.setValue();
    co_return;
  }

  // A repeated search reaches as far back as the list already did: with 120 hits loaded the limit
  // is 120, with 20 it is 50.
  const int limit = preserveSelection ? std::max(kPageSize, int(previous.results.size())) : kPageSize;
  const std::shared_ptr<ChatRepository> repository = _repository;
  MessageSearchPage page;
  std::optional<ChatFailure> failure;
  try {
    page = co_await repository->searchMessages(_chatId, trimmed, std::nullopt, limit);
  } catch (...) {
    failure = chatFailureOf(std::current_exception());
  }
  // Set before the outcome is looked at, so the next search can go on even if this one failed or
  // is outdated.
  signal.setValue();
  if (!guard.lock()) co_return;
  if (failure) {
    fail(guard, generation, *failure);
    co_return;
  }
  if (!isCurrent(guard, generation)) co_return;

  int activeIndex = 0;
  // Finds the active message again by id: one new hit ahead of it moves it from index 3 to 4. If
  // it is gone, the old index is held within the list, so 7 among 5 hits becomes 4. An empty list
  // is handled apart, because std::clamp with an upper bound of -1 below 0 is undefined.
  if (preserveSelection) {
    const MessageSearchResult* active = previous.activeResult();
    auto at = active ? std::find_if(page.results.cbegin(), page.results.cend(),
                                    [active](const MessageSearchResult& hit) {
                                      return hit.message->id() == active->message->id();
                                    })
                     : page.results.cend();
    if (at != page.results.cend()) {
      activeIndex = int(at - page.results.cbegin());
    } else {
      activeIndex = page.results.isEmpty() ? 0 : std::clamp(previous.activeIndex, 0, int(page.results.size()) - 1);
    }
  }
  ChatMessageSearchState next;
  next.query = query;
  next.results = page.results;
  next.totalMatches = page.totalMatches;
  next.nextBeforeId = page.nextBeforeId;
  next.activeIndex = activeIndex;
  setState(std::move(next));
}

QCoro::Task<void> ChatMessageSearchController::loadMore() {
  if (!mounted()) co_return;
  const ChatMessageSearchState current = state();
  if (current.loading || current.loadingMore || !current.nextBeforeId) co_return;
  const ChatBuildGuard guard = _guard;
  // Taken without raising it: a new search outdates this page, but loading a page does not outdate
  // a search.
  const int generation = _generation;
  {
    Copy changes;
    changes.loadingMore = true;
    setState(copy(changes));
  }
  const std::shared_ptr<ChatRepository> repository = _repository;
  MessageSearchPage page;
  std::optional<ChatFailure> failure;
  try {
    page = co_await repository->searchMessages(_chatId, text::trimmed(current.query), current.nextBeforeId);
  } catch (...) {
    failure = chatFailureOf(std::current_exception());
  }
  if (!guard.lock()) co_return;
  if (failure) {
    fail(guard, generation, *failure);
    co_return;
  }
  if (!isCurrent(guard, generation)) co_return;

  // Read again because the selection may have moved during the load. Known hits are replaced in
  // place and new ones go to the end, so activeIndex still points at the same message.
  const ChatMessageSearchState& latest = state();
  QList<MessageSearchResult> merged = latest.results;
  for (const MessageSearchResult& hit : std::as_const(page.results)) {
    auto at = std::find_if(merged.begin(), merged.end(), [&hit](const MessageSearchResult& shown) {
      return shown.message->id() == hit.message->id();
    });
    if (at == merged.end()) {
      merged.append(hit);
    } else {
      *at = hit;
    }
  }
  ChatMessageSearchState next;
  next.query = latest.query;
  next.activeIndex = latest.activeIndex;
  next.results = std::move(merged);
  next.totalMatches = page.totalMatches;
  next.nextBeforeId = page.nextBeforeId;
  setState(std::move(next));
}

std::optional<MessageSearchResult> ChatMessageSearchController::selectResult(int index) {
  if (!mounted() || index < 0 || index >= state().results.size()) return std::nullopt;
  Copy changes;
  changes.activeIndex = index;
  setState(copy(changes));
  return state().results.at(index);
}

QCoro::Task<std::optional<MessageSearchResult>> ChatMessageSearchController::nextMatch() {
  if (!mounted()) co_return std::nullopt;
  const ChatBuildGuard guard = _guard;
  const int generation = _generation;
  const ChatMessageSearchState current = state();
  // On the last hit, say index 49 of 50, an older page is loaded before 50 is selected. If that
  // brings no further hit, selectResult() finds 50 out of range, returns none and the active hit
  // stays.
  if (current.activeIndex + 1 >= current.results.size() && current.nextBeforeId) {
    co_await loadMore();
    if (!guard.lock() || !isCurrent(guard, generation)) co_return std::nullopt;
  }
  co_return selectResult(state().activeIndex + 1);
}

QCoro::Task<std::optional<MessageSearchResult>> ChatMessageSearchController::previousMatch() {
  if (!mounted()) co_return std::nullopt;
  // From index 0 this asks for -1, which selectResult() refuses, so there is no wrapping round to
  // the oldest hit.
  co_return selectResult(state().activeIndex - 1);
}

void ChatMessageSearchController::onMessageChange(const ChatMessageChange& change) {
  if (change.chatId != _chatId || text::isBlank(state().query)) return;
  // The returned task is dropped: a QCoro task starts when called and runs on without being
  // awaited. Changes in quick succession lead to one repository search, thanks to the delay.
  scheduleSearch(state().query, true);
}

}  // namespace velmo::chats
