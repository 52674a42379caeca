/*
 * Closes the playback handle and files the position it gives under the page key that was current
 * at that moment. The closing call takes the key and the handle's closing future out of the
 * session at once; a coroutine then waits for the snapshot and writes it into the map that lookups
 * read. A failed close is reported and turned into an empty result, so code awaiting the capture
 * goes on as after a normal one.
 */
#include "features/chats/presentation/media/gallery/media_gallery_playback_session.h"

#include "core/errors/errors.h"

namespace velmo::chats::media {

QCoro::Task<std::optional<velmo::media::MediaPlaybackSnapshot>> closedPlayerSnapshot(
    std::optional<async::SharedFuture<velmo::media::MediaPlaybackSnapshot>> closing, QString where) {
  if (!closing) co_return std::nullopt;
  try {
    const async::SharedFuture<velmo::media::MediaPlaybackSnapshot> future = *closing;
    co_return co_await future;
  } catch (...) {
    ErrorReporter::report(std::current_exception(), where);
  }
  co_return std::nullopt;
}

MediaGalleryPlaybackSession::MediaGalleryPlaybackSession(MediaGallerySnapshots snapshots, QObject* parent)
    : QObject(parent), _snapshots(std::move(snapshots)) {}

MediaGalleryPlaybackSession::~MediaGalleryPlaybackSession() { *_alive = false; }

std::optional<velmo::media::MediaPlaybackSnapshot> MediaGalleryPlaybackSession::snapshotFor(
    const MediaGalleryKey& key) const {
  const auto found = _snapshots.find(key);
  if (found == _snapshots.end()) return std::nullopt;
  return found->second;
}

async::SharedFuture<void> MediaGalleryPlaybackSession::captureAndClose() {
  // A second caller during a capture gets the same future, and the key and handle are left alone
  // until it is done.
  if (isCapturing()) return _pending;
  // The key is read before the player is closed: a page change moves it only after the capture.
  std::optional<MediaGalleryKey> key = _currentKey;
  std::optional<async::SharedFuture<velmo::media::MediaPlaybackSnapshot>> closing = _handle.takeSnapshotAndClose();
  async::SharedFuture<void> capturing = async::share(capture(_alive, this, std::move(key), std::move(closing)));
  // A capture that finished at once leaves nothing pending.
  if (!capturing.isReady()) _pending = capturing;
  return capturing;
}

QCoro::Task<void> MediaGalleryPlaybackSession::capture(
    std::shared_ptr<bool> alive, MediaGalleryPlaybackSession* self, std::optional<MediaGalleryKey> key,
    std::optional<async::SharedFuture<velmo::media::MediaPlaybackSnapshot>> closing) {
  // A player that fails while closing loses its position; the gallery goes on.
  const QString where = QStringLiteral("gallery playback capture");
  const std::optional<velmo::media::MediaPlaybackSnapshot> snapshot = co_await closedPlayerSnapshot(std::move(closing), where);
  // The session can be destroyed during the wait, so the shared flag is read before anything goes
  // through `self`.
  if (!*alive) co_return;
  // Without a key or a snapshot the map stays as it was, so a position handed over earlier
  // outlives a failed close.
  if (key && snapshot) self->_snapshots[*key] = *snapshot;
}

}  // namespace velmo::chats::media

#include "moc_media_gallery_playback_session.cpp"
