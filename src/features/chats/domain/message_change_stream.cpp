/*
 * Delivers each published change to the listeners, held in a map whose rising ids give
 * subscription order. The stream owns that state while subscriptions hold only a weak pointer and
 * an id, so cancelling after the stream is gone does nothing.
 */
#include "features/chats/domain/message_change_stream.h"

#include <vector>

namespace velmo::chats {

MessageChangeStream::Subscription::Subscription(Subscription&& other) noexcept
    : _state(std::move(other._state)), _id(other._id) {
  // Ids start at 1, so 0 never matches a listener.
  other._id = 0;
}

MessageChangeStream::Subscription& MessageChangeStream::Subscription::operator=(Subscription&& other) noexcept {
  if (this != &other) {
    // Without this the old listener would stay registered with no handle left to remove it.
    cancel();
    _state = std::move(other._state);
    _id = other._id;
    other._id = 0;
  }
  return *this;
}

void MessageChangeStream::Subscription::cancel() {
  if (auto state = _state.lock()) state->listeners.erase(_id);
  _state.reset();
  _id = 0;
}

bool MessageChangeStream::Subscription::isActive() const {
  const auto state = _state.lock();
  return state && state->listeners.count(_id) > 0;
}

MessageChangeStream::MessageChangeStream() : _state(std::make_shared<Subscription::State>()) {}

MessageChangeStream::Subscription MessageChangeStream::listen(Listener listener) {
  const quint64 id = _state->nextId++;
  _state->listeners.emplace(id, std::make_shared<Listener>(std::move(listener)));
  return Subscription(_state, id);
}

void MessageChangeStream::publish(const ChatMessageChange& change) {
  // Keep the state alive while listeners run: one of them may destroy the stream's owner.
  const auto state = _state;
  // Iterating over copied ids lets listeners change the map: if 1 cancels 2 and adds 3, only 1
  // gets this change.
  std::vector<quint64> ids;
  ids.reserve(state->listeners.size());
  for (const auto& entry : state->listeners) ids.push_back(entry.first);
  for (quint64 id : ids) {
    auto it = state->listeners.find(id);
    if (it == state->listeners.end()) continue;  // cancelled by an earlier listener
    // This copy keeps the function alive if it cancels itself while running.
    const std::shared_ptr<Listener> listener = it->second;
    (*listener)(change);
  }
}

bool MessageChangeStream::hasListeners() const { return !_state->listeners.empty(); }

}  // namespace velmo::chats
