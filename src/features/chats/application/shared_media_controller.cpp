/*
 * Loads a chat's messages a page at a time and publishes each step as a new state. build starts
 * empty and posts the first loadMore; loadMore adds older pages, while refresh replaces the list
 * from the newest end. Both note the guard and the generation before they wait and compare them
 * afterwards, so a result overtaken by a rebuild, a dispose or a later refresh is dropped. They
 * also keep the prior state, from which a failed load restores the items and the page position.
 */
#include "features/chats/application/shared_media_controller.h"

#include "core/async/event_loop.h"
#include "features/chats/application/chat_providers.h"

#include <QSet>

#include <algorithm>

namespace velmo::chats {

SharedMediaState SharedMediaController::build(state::Ref& ref) {
  _guard = ChatBuildGuard::watchChat(ref, _chatId);
  // The result is not used here: the call makes the build depend on the repository that the loads
  // read later.
  ref.watch(chatRepositoryProvider);
  _refreshFailed = false;
  const int generation = ++_generation;
  ref.onDispose([this] { ++_generation; });
  const ChatBuildGuard guard = _guard;
  // The first page loads right after the build, never inside it.
  async::postToCurrentThread(whileCurrent([this, guard, generation] {
    if (isCurrent(guard, generation)) loadMore();
  }));
  return SharedMediaState{};
}

bool SharedMediaController::isCurrent(const ChatBuildGuard& guard, int generation) const {
  // The guard first: while it holds, the controller lives.
  return guard.holds() && generation == _generation;
}

SharedMediaState SharedMediaController::loadingFrom(const SharedMediaState& prior) {
  SharedMediaState next;
  next.items = prior.items;
  next.nextBeforeId = prior.nextBeforeId;
  next.loaded = prior.loaded;
  next.loading = true;
  next.failed = false;
  return next;
}

void SharedMediaController::restoreAfterFailure(const ChatBuildGuard& guard, const SharedMediaState& prior,
                                                int generation, bool refreshing) {
  if (!isCurrent(guard, generation)) return;
  _refreshFailed = refreshing;
  SharedMediaState next;
  next.items = prior.items;
  next.nextBeforeId = prior.nextBeforeId;
  next.loaded = prior.loaded;
  next.loading = false;
  next.failed = true;
  setState(std::move(next));
}

QCoro::Task<void> SharedMediaController::loadMore() {
  if (!mounted()) co_return;
  // After a failed refresh the newest end may be out of date, so asking for more repeats the
  // refresh instead of adding older messages.
  if (_refreshFailed) {
    co_await refresh();
    co_return;
  }
  const SharedMediaState prior = state();
  // An empty nextBeforeId ends the paging only once something has loaded; before that it stands
  // for the first page.
  if (prior.loading || (prior.loaded && !prior.nextBeforeId)) co_return;
  const ChatBuildGuard guard = _guard;
  const int generation = _generation;
  setState(loadingFrom(prior));

  const std::shared_ptr<ChatRepository> repository = ref().read(chatRepositoryProvider);
  MessagePage page;
  bool failed = false;
  try {
    page = co_await repository->loadMessages(_chatId, prior.nextBeforeId, kPageSize);
  } catch (...) {
    failed = true;
  }
  if (!guard.lock() || !isCurrent(guard, generation)) co_return;
  if (failed) {
    restoreAfterFailure(guard, prior, generation, false);
    co_return;
  }
  QList<ChatMessagePtr> merged = prior.items;
  for (const ChatMessagePtr& message : std::as_const(page.messages)) {
    // A message that is already listed is replaced where it stands, so overlapping pages do not
    // show it twice.
    auto at = std::find_if(merged.begin(), merged.end(),
                           [&message](const ChatMessagePtr& item) { return item->id() == message->id(); });
    if (at == merged.end()) {
      merged.append(message);
    } else {
      *at = message;
    }
  }
  SharedMediaState next;
  next.items = std::move(merged);
  next.nextBeforeId = page.nextBeforeId;
  next.loaded = true;
  setState(std::move(next));
}

QCoro::Task<void> SharedMediaController::refresh() {
  if (!mounted()) co_return;
  const SharedMediaState prior = state();
  const ChatBuildGuard guard = _guard;
  // A refresh does not wait for a load under way: raising the generation makes that load's result
  // outdated.
  const int generation = ++_generation;
  _refreshFailed = false;
  setState(loadingFrom(prior));

  const std::shared_ptr<ChatRepository> repository = ref().read(chatRepositoryProvider);
  // With 100 items loaded it asks for 100, with 12 for 40, so a long list is not cut back to one
  // page.
  const int limit = std::max(kPageSize, int(prior.items.size()));
  MessagePage page;
  bool failed = false;
  try {
    page = co_await repository->loadMessages(_chatId, std::nullopt, limit);
  } catch (...) {
    failed = true;
  }
  if (!guard.lock() || !isCurrent(guard, generation)) co_return;
  if (failed) {
    restoreAfterFailure(guard, prior, generation, true);
    co_return;
  }
  SharedMediaState next;
  next.items = page.messages;
  next.nextBeforeId = page.nextBeforeId;
  next.loaded = true;
  setState(std::move(next));
}

}  // namespace velmo::chats
