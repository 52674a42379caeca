/*
 * Keeps one chat's read position as state: it loads the position after each build and on changes
 * to the chat's messages, and moves it through the repository on request. Two counters decide
 * whether an awaited result may still be published. The generation moves with the build and the
 * request number with each load or mark, so the latest request wins.
 */
#include "features/chats/application/chat_read_position_controller.h"

#include "core/async/event_loop.h"
#include "features/chats/application/chat_providers.h"

namespace velmo::chats {

ChatReadPositionState ChatReadPositionController::build(state::Ref& ref) {
  _guard = ChatBuildGuard::watchChat(ref, _chatId);
  _repository = ref.watch(chatRepositoryProvider);
  const int generation = ++_generation;
  // After disposal the build no longer matches its own number, even if no new build follows.
  ref.onDispose([this] { ++_generation; });
  if (auto* updates = dynamic_cast<ChatRepositoryUpdates*>(_repository.get())) {
    auto subscription = std::make_shared<MessageChangeStream::Subscription>(updates->messageChanges().listen(
        whileCurrent([this](const ChatMessageChange& change) { onMessageChange(change); })));
    ref.onDispose([subscription] { subscription->cancel(); });
  }
  // Posted so that the load starts after build() has returned the initial state it will replace.
  async::postToCurrentThread(whileCurrent([this, generation] {
    if (isCurrent(generation)) refresh();
  }));
  return ChatReadPositionState{};
}

bool ChatReadPositionController::isCurrent(int generation) const {
  // The guard first: while it holds, the controller lives and belongs to the same build.
  return _guard.holds() && generation == _generation;
}

void ChatReadPositionController::fail(int generation, int request) {
  // A newer request owns the loading flag, so a superseded failure leaves it alone. A current
  // failure keeps the last known position.
  if (!isCurrent(generation) || request != _request) return;
  ChatReadPositionState next = state();
  next.loading = false;
  setState(std::move(next));
}

void ChatReadPositionController::onMessageChange(const ChatMessageChange& change) {
  if (change.chatId == _chatId) refresh();
}

QCoro::Task<void> ChatReadPositionController::refresh() {
  const ChatBuildGuard guard = _guard;
  const int generation = _generation;
  const int request = ++_request;
  const std::shared_ptr<ChatRepository> repository = _repository;
  ChatReadPosition position;
  bool failed = false;
  try {
    position = co_await repository->loadReadPosition(_chatId);
  } catch (...) {
    failed = true;
  }
  if (!guard.holds()) co_return;  // the controller may be gone
  if (failed) {
    fail(generation, request);
    co_return;
  }
  if (!isCurrent(generation) || request != _request) co_return;
  setState(ChatReadPositionState{position, false});
}

QCoro::Task<bool> ChatReadPositionController::markVisibleThrough(QString messageId) {
  const ChatBuildGuard guard = _guard;
  const int generation = _generation;
  // Shares its counter with refresh(): if load 4 is pending when this mark takes 5, the load's
  // result is dropped on arrival.
  const int request = ++_request;
  const std::shared_ptr<ChatRepository> repository = _repository;
  ChatReadPosition position;
  bool failed = false;
  try {
    position = co_await repository->markReadThrough(_chatId, messageId);
  } catch (...) {
    failed = true;
  }
  if (!guard.holds()) co_return false;
  if (failed) {
    fail(generation, request);
    co_return false;
  }
  if (!isCurrent(generation) || request != _request) co_return false;
  setState(ChatReadPositionState{position, false});
  try {
    // The new position is already published, so a failure here returns false without taking it
    // back.
    co_await ref().read(chatCatalogProvider.controller())->refresh();
  } catch (...) {
    failed = true;
  }
  if (!guard.holds()) co_return false;
  if (failed) {
    fail(generation, request);
    co_return false;
  }
  co_return isCurrent(generation);
}

}  // namespace velmo::chats
