#include "features/chats/application/media/playback/media_playback_handle.h"

namespace velmo::chats::media {

void MediaPlaybackHandle::attach(const void* key, CloseOperation close) {
  _key = key;
  _close = std::move(close);
  // Started at once; the close goes on without anybody awaiting it.
  if (_closed && _close) _close();
}

void MediaPlaybackHandle::detach(const void* key) {
  if (key == nullptr || key != _key) return;
  _key = nullptr;
  _close = nullptr;
}

std::optional<async::SharedFuture<MediaPlaybackHandle::Snapshot>> MediaPlaybackHandle::takeSnapshotAndClose() {
  _closed = true;
  ++_generation;
  // Called before the change is published: a listener may attach or detach.
  const CloseOperation close = _close;
  std::optional<async::SharedFuture<Snapshot>> snapshot;
  if (close) snapshot = close();
  emit changed();
  return snapshot;
}

QCoro::Task<void> MediaPlaybackHandle::close() {
  const std::optional<async::SharedFuture<Snapshot>> snapshot = takeSnapshotAndClose();
  if (snapshot) co_await *snapshot;
}

void MediaPlaybackHandle::reopen() {
  _closed = false;
  ++_generation;
  _key = nullptr;
  _close = nullptr;
  emit changed();
}

}  // namespace velmo::chats::media

#include "moc_media_playback_handle.cpp"
