#pragma once

#include "core/async/shared_future.h"
#include "features/chats/application/media/playback/media_playback_handle.h"
#include "features/chats/presentation/media/gallery/media_gallery_context.h"

#include <QObject>

#include <memory>
#include <optional>

namespace velmo::chats::media {

// The final snapshot of a player that `closing` closes: none when nothing was attached, or when
// the player failed while closing (the failure is reported under `where`; the position is lost).
QCoro::Task<std::optional<velmo::media::MediaPlaybackSnapshot>> closedPlayerSnapshot(
    std::optional<async::SharedFuture<velmo::media::MediaPlaybackSnapshot>> closing, QString where);

// The gallery's playback: one handle that every video page plays through, the positions of the
// videos (starting as those handed over by the inline players) and the key of the page whose
// video may be playing. captureAndClose closes the handle and records the current video's
// position; a call while one is pending shares it, so at most one player is ever attached.
class MediaGalleryPlaybackSession : public QObject {
  Q_OBJECT
  Q_PROPERTY(velmo::chats::media::MediaPlaybackHandle* handle READ handle CONSTANT)

 public:
  explicit MediaGalleryPlaybackSession(MediaGallerySnapshots snapshots, QObject* parent = nullptr);
  ~MediaGalleryPlaybackSession() override;

  MediaPlaybackHandle* handle() { return &_handle; }
  // A copy: later captures do not change it.
  MediaGallerySnapshots snapshots() const { return _snapshots; }
  std::optional<velmo::media::MediaPlaybackSnapshot> snapshotFor(const MediaGalleryKey& key) const;
  const std::optional<MediaGalleryKey>& currentKey() const { return _currentKey; }
  void setCurrentKey(std::optional<MediaGalleryKey> key) { _currentKey = std::move(key); }
  bool isCapturing() const { return _pending.isValid() && !_pending.isReady(); }

  async::SharedFuture<void> captureAndClose();

 private:
  static QCoro::Task<void> capture(std::shared_ptr<bool> alive, MediaGalleryPlaybackSession* self,
                                   std::optional<MediaGalleryKey> key,
                                   std::optional<async::SharedFuture<velmo::media::MediaPlaybackSnapshot>> closing);

  MediaPlaybackHandle _handle;
  MediaGallerySnapshots _snapshots;
  std::optional<MediaGalleryKey> _currentKey;
  async::SharedFuture<void> _pending;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace velmo::chats::media
