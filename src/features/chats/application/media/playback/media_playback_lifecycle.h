#pragma once

#include "core/async/shared_future.h"
#include "core/async/timers.h"
#include "core/errors/errors.h"
#include "core/media/playback_engine.h"
#include "features/chats/application/media/playback/media_playback_coordinator.h"
#include "features/chats/data/media/cache/media_file_lease.h"
#include "features/chats/data/media/media_preview_files.h"

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace velmo::chats::media {

using velmo::media::MediaPlaybackEngine;
using velmo::media::MediaPlaybackSnapshot;

// Makes a new engine: true for video, false for audio only.
using MediaPlaybackEngineFactory = std::function<std::shared_ptr<MediaPlaybackEngine>(bool video)>;

// Start-up failed because the item cannot be played.
class MediaPlaybackFailure : public VelmoError {
 public:
  using VelmoError::VelmoError;
};

namespace detail {
struct LifecycleState;
}

// One playback of one audio or video item, from the file to the last snapshot:
//   preparing: the path is given, or the bytes are written to a temporary preview file;
//   opening:   the engine exists; the file opens until it reports a duration (8 s at most, a
//              terminal engine error fails it), then the initial snapshot is restored;
//   ready:     it plays or pauses; starts go through the coordinator, one item at a time;
//   closed:    close() was called (in any state): waits end early and everything is released
//              once: the engine (paused, then disposed), the preview file, the lease;
//   failed:    start-up failed, an action of run() failed, or the engine reported a terminal
//              error (which also closes it).
// Losing the foreground or the section (setForeground, setSectionActive) pauses the item and
// marks its snapshot not playing; regaining them resumes nothing.
//
// The work runs in coroutines over state they share with this object, so destroying the object
// (or dispose()) starts the close and lets it finish on its own. Everything runs on the thread
// that made it.
class MediaPlaybackLifecycle : public QObject {
  Q_OBJECT

 public:
  static constexpr qint64 kReadinessLimitMs = 8000;

  struct Inputs {
    MediaPlaybackEngineFactory engineFactory;
    std::shared_ptr<MediaPlaybackCoordinator> coordinator;
    std::shared_ptr<MediaPreviewFiles> previewFiles;
    std::shared_ptr<async::TimerService> timers;
    bool video = false;
    QByteArray bytes;             // the file's contents, used when there is no path
    std::optional<QString> path;  // a local file; wins over the bytes
    MediaFileLeasePtr lease;      // released once the playback is over
    MediaPlaybackSnapshot initialSnapshot;
    bool autoplay = false;  // play once ready even if the snapshot was paused
    bool foreground = true;
  };
  using Action = std::function<QCoro::Task<void>()>;

  // Starts the start-up at once.
  explicit MediaPlaybackLifecycle(Inputs inputs, QObject* parent = nullptr);
  // dispose().
  ~MediaPlaybackLifecycle() override;

  // Completes when the item is ready (its automatic start requested) or when the lifecycle was
  // closed first; fails with the start-up's failure.
  async::SharedFuture<void> initialization() const;
  // None until it is created.
  std::shared_ptr<MediaPlaybackEngine> engine() const;
  bool isFailed() const;
  bool isClosed() const;
  bool isReady() const;
  // The snapshot the lifecycle would hand back now (before close: the initial one, adjusted).
  MediaPlaybackSnapshot currentSnapshot() const;

  // Without an engine or while paused: start (through the coordinator); while playing: pause.
  // An action for run().
  QCoro::Task<void> toggle();
  // Runs `action` on the playback unless it is closed. A failure marks the lifecycle failed,
  // closes it and notifies; it is not passed on.
  QCoro::Task<void> run(Action action);
  void setForeground(bool foreground);
  void setSectionActive(bool active);
  // The final snapshot; every call returns the same future.
  async::SharedFuture<MediaPlaybackSnapshot> close();
  // Marks the lifecycle disposed (no more notifications) and starts close() without waiting.
  void dispose();

 Q_SIGNALS:
  // The engine was created, or the lifecycle failed.
  void changed();

 private:
  std::shared_ptr<detail::LifecycleState> _state;
};

}  // namespace velmo::chats::media
