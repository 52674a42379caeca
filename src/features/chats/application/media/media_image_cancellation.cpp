#include "features/chats/application/media/media_image_cancellation.h"

namespace velmo::chats::media {

void MediaImageCancellation::cancel() {
  if (_flag->exchange(true)) return;
  // The listeners may add or remove listeners (of other loads) while they run: run a copy.
  const auto listeners = std::exchange(_listeners, {});
  for (const auto& [id, listener] : listeners) listener();
}

quint64 MediaImageCancellation::addListener(Listener listener) {
  const quint64 id = _nextId++;
  if (!isCancelled()) _listeners.emplace_back(id, std::move(listener));
  return id;
}

void MediaImageCancellation::removeListener(quint64 id) {
  std::erase_if(_listeners, [id](const auto& entry) { return entry.first == id; });
}

}  // namespace velmo::chats::media
