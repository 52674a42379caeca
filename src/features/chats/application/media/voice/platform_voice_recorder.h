#pragma once

#include "core/async/shared_future.h"
#include "core/async/timers.h"
#include "core/media/recording/audio_recorder.h"
#include "core/time/date_time.h"
#include "features/chats/application/media/voice/voice_recorder.h"
#include "features/chats/application/media/voice/voice_recording_failure.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace velmo::chats {

// The voice recorder over the platform's audio recorder: one recording file at a time,
// "velmo-voice-<microseconds since the epoch>.m4a" in the temporary directory, deleted when the
// recording is stopped, cancelled or released. A cancel or a release waits for a start in
// progress; a release also waits for a discard in progress.
//
// Only files that the platform recorder reported as started are ever deleted: a failed start
// leaves whatever was at that name alone (the platform recorder cleans up its own failures).
// Recordings that a run which ended early left behind ("velmo-voice-*" files of this user
// modified 24 hours or more ago) go when a recording starts; the one in use is never taken.
class PlatformVoiceRecorder final : public VoiceRecorder, public std::enable_shared_from_this<PlatformVoiceRecorder> {
  struct Private {};

 public:
  struct Hooks {
    // Makes the platform recorder, on first use and again after it was disposed.
    std::function<std::unique_ptr<velmo::media::AudioRecorder>()> createRecorder;
    // The directory for recordings (throws when there is none).
    std::function<QString()> temporaryDirectory;
    // Hooks left empty get the defaults: the microphone recorder and the platform's temporary
    // directory (platform::PlatformDirectories).
    static Hooks platformDefaults();
  };

  static constexpr qint64 kAmplitudeIntervalMs = 100;
  static constexpr qint64 kLeftoverAgeMicros = 24LL * 60 * 60 * 1'000'000;
  static constexpr qint64 kMaxRecordingBytes = 26214400;  // 25 MiB, the attachment limit

  // What every recording asks of the platform recorder: the default input, AAC-LC at 64 kbit/s,
  // 44.1 kHz mono, no signal processing.
  static velmo::media::AudioRecordingConfig recordingConfig();

  // `timers` paces the level reports; `clock` names the recording files.
  static std::shared_ptr<PlatformVoiceRecorder> create(std::shared_ptr<async::TimerService> timers,
                                                       std::shared_ptr<const Clock> clock, Hooks hooks = {});
  PlatformVoiceRecorder(Private, std::shared_ptr<async::TimerService> timers, std::shared_ptr<const Clock> clock,
                        Hooks hooks);
  ~PlatformVoiceRecorder() override;

  QCoro::Task<void> start() override;
  QCoro::Task<void> pause() override;
  QCoro::Task<void> resume() override;
  QCoro::Task<AttachmentDraft> stop(double seconds) override;
  QCoro::Task<void> cancel() override;
  std::unique_ptr<VoiceAmplitudeSubscription> amplitudeDecibels(VoiceAmplitudeListener listener) override;
  QCoro::Task<void> dispose() override;

  // The current recording file, while there is one.
  const std::optional<QString>& recordingPath() const { return _path; }

 private:
  std::shared_ptr<velmo::media::AudioRecorder> platformRecorder();
  QCoro::Task<void> runStart(async::SharedPromise<void> done);
  QCoro::Task<void> prepareRecording();
  QCoro::Task<AttachmentDraft> stopAndRead(double seconds);
  async::SharedFuture<void> discardRecording();
  QCoro::Task<void> runDiscard(async::SharedPromise<void> done);
  QCoro::Task<void> runRelease(async::SharedPromise<void> done);
  void deleteRecordingFile();

  std::shared_ptr<async::TimerService> _timers;
  std::shared_ptr<const Clock> _clock;
  Hooks _hooks;
  std::shared_ptr<velmo::media::AudioRecorder> _recorder;  // shared with the operations that use it
  std::optional<QString> _path;
  bool _ownsFile = false;  // the platform recorder started on _path
  async::SharedFuture<void> _starting;
  async::SharedFuture<void> _discarding;
  async::SharedFuture<void> _releasing;
  bool _disposed = false;
  bool _cancelRequested = false;
  bool _capturing = false;
};

}  // namespace velmo::chats
