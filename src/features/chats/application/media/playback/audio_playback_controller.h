#pragma once

#include "core/media/playback_engine.h"
#include "core/platform/app_lifecycle.h"
#include "features/chats/application/media/playback/media_playback_coordinator.h"
#include "features/chats/data/media/cache/media_file_access.h"
#include "features/chats/domain/chat_message.h"

#include <QCoroTask>
#include <QObject>

#include <functional>
#include <memory>

namespace velmo::chats::media {

// Makes the audio-only engine the shared audio player plays in.
using AudioEngineFactory = std::function<std::shared_ptr<velmo::media::MediaPlaybackEngine>()>;

namespace detail {
struct AudioPlaybackState;
}

// The one audio player of the application: voice notes and audio files of messages play here, one
// at a time. A start takes a lease on the attachment's local file, opens it in the engine (made
// on the first start and kept), applies the chosen speed and plays through the coordinator, which
// pauses whatever video held the slot. Rows and the mini player read its state and notify on
// every change (`changed`).
//
// Every operation that supersedes work in flight moves the generation on; each step of a start
// checks it after every wait and gives up (releasing its lease, stopping the engine) once it
// moved. Starts run one after another, after the latest stop; a toggle while a start loads, or
// while the application is not in the foreground, is ignored. Leaving the foreground cancels a
// start and pauses; coming back resumes nothing. Failures of the engine or of the file cache
// become `failed`; only a failed lease release reaches the caller of toggle or stop.
//
// The work runs in coroutines over state they share with this object: destroying it (or
// dispose()) lets them end on their own and releases the engine, the lease and the slot.
class AudioPlaybackController : public QObject {
  Q_OBJECT

 public:
  struct Inputs {
    std::shared_ptr<MediaFileAccess> files;
    AudioEngineFactory engineFactory;
    // None: plays directly.
    std::shared_ptr<MediaPlaybackCoordinator> coordinator;
    std::shared_ptr<platform::AppLifecycle> lifecycle;
  };

  explicit AudioPlaybackController(Inputs inputs, QObject* parent = nullptr);
  ~AudioPlaybackController() override;

  // Starts the attachment (or restarts it after a failure), or pauses and resumes the current one.
  QCoro::Task<void> toggle(MessageAttachmentPtr attachment);
  QCoro::Task<void> seek(qint64 positionMs);
  // 1 -> 1.5 -> 2 -> 1; kept for later tracks and applied at once to the current one.
  QCoro::Task<void> cycleSpeed();
  QCoro::Task<void> stop();
  QCoro::Task<void> pause();
  // No more notifications; releases everything in the background.
  void dispose();

  // Whether `attachment` is the current one: the same local id and the same name.
  bool owns(const MessageAttachment& attachment) const;
  MessageAttachmentPtr current() const;
  bool loading() const;
  bool playing() const;
  bool completed() const;
  bool failed() const;
  qint64 positionMs() const;
  qint64 durationMs() const;
  double speed() const;

 signals:
  void changed();

 private:
  std::shared_ptr<detail::AudioPlaybackState> _state;
};

}  // namespace velmo::chats::media
