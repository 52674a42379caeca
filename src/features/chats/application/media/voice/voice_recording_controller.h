#pragma once

#include "core/async/lifetime.h"
#include "core/async/shared_future.h"
#include "core/async/timers.h"
#include "features/chats/application/media/voice/repeating_timer.h"
#include "features/chats/application/media/voice/voice_recorder.h"
#include "features/chats/application/media/voice/voice_recording_failure.h"
#include "features/chats/application/media/voice/voice_waveform_capture.h"
#include "features/chats/domain/prepared_attachment.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace velmo::chats {

// One voice-note recording from start to draft: the phase, the elapsed time (stopped while
// paused), the live input level and waveform, and the failure of the last operation. At most one
// recorder operation runs at a time; a cancel during one runs when it ends, and a start or resume
// that completes after a cancel or a dispose does not record. A recording pauses by itself at
// 120 s. Everything runs on the thread that made it; `changed` follows every change of what it
// shows, and the 250 ms tick for the elapsed time, until it is disposed.
class VoiceRecordingController : public QObject {
  Q_OBJECT

 public:
  // The tick timer and the stopwatch's clock. Tests move both by hand.
  struct Clocks {
    std::shared_ptr<async::TimerService> timers;
    // Microseconds from any fixed point; never goes back.
    std::function<qint64()> elapsedMicros;
    // The given timers with the system's monotonic clock.
    static Clocks system(std::shared_ptr<async::TimerService> timers);
  };

  static constexpr qint64 kTickMs = 250;
  static constexpr double kMaxSeconds = 120.0;
  static constexpr qint64 kMinFinishMicros = 1000000;

  VoiceRecordingController(std::shared_ptr<VoiceRecorder> recorder, Clocks clocks, QObject* parent = nullptr);
  // Disposes.
  ~VoiceRecordingController() override;

  VoiceRecordingPhase phase() const { return _phase; }
  // The failure of the last operation; cleared when the next one begins.
  std::optional<VoiceRecordingFailure> failure() const { return _failure; }
  // `device` when this recording's levels failed: it records on without level or waveform.
  std::optional<VoiceRecordingFailure> levelFailure() const { return _levelFailure; }
  // The waveform of the recording so far (of the finished recording after finish()).
  const std::optional<VoiceWaveform>& waveform() const { return _waveform; }
  // The latest input level, 0..1; 0 while paused.
  double level() const { return _level; }
  // Elapsed recording time in whole milliseconds, as seconds.
  double seconds() const;
  bool canTogglePause() const;
  // canTogglePause() and at least one second recorded.
  bool canFinish() const;
  bool isDisposed() const { return _disposed; }
  bool isBusy() const { return _operation.isValid(); }

  // From idle or failed: asks for the microphone and starts recording.
  QCoro::Task<void> start();
  // Pauses a recording or resumes a paused one (not past 120 s).
  QCoro::Task<void> togglePause();
  // The voice draft of the recording, with its duration and (unless the levels failed) its
  // waveform; none when it cannot finish yet (under a second) or the recorder failed.
  QCoro::Task<std::optional<AttachmentDraft>> finish();
  // Discards the recording and returns to idle (after the running operation, if any).
  QCoro::Task<void> cancel();
  // Cancels and releases the recorder in the background; nothing is notified after it.
  void dispose();

 signals:
  void changed();

 private:
  using Action = std::function<QCoro::Task<void>()>;

  async::SharedFuture<void> run(Action action, VoiceRecordingFailure kind);
  QCoro::Task<void> driveOperation(Action action, VoiceRecordingFailure kind, async::SharedPromise<void> done);
  QCoro::Task<void> execute(Action action, VoiceRecordingFailure kind);
  QCoro::Task<void> doStart();
  QCoro::Task<void> doPause();
  QCoro::Task<void> doResume();
  QCoro::Task<void> doFinish(double seconds, std::shared_ptr<std::optional<AttachmentDraft>> result);
  QCoro::Task<void> cancelRecording();

  void tick();
  void startClock();
  void stopClock();
  qint64 elapsedMicros() const;
  void startAmplitude();
  void stopAmplitude();
  void recordAmplitude(double decibels);
  void handleAmplitudeFailure();
  void resetSignal();
  void notify();

  std::shared_ptr<VoiceRecorder> _recorder;
  Clocks _clocks;
  VoiceWaveformCapture _capture;
  RepeatingTimer _ticker;
  std::unique_ptr<VoiceAmplitudeSubscription> _amplitude;
  async::SharedFuture<void> _operation;  // invalid while none runs

  // The stopwatch: time banked by earlier runs, and the start of the current run.
  qint64 _bankedMicros = 0;
  std::optional<qint64> _runningSince;

  VoiceRecordingPhase _phase = VoiceRecordingPhase::idle;
  std::optional<VoiceRecordingFailure> _failure;
  std::optional<VoiceRecordingFailure> _levelFailure;
  std::optional<VoiceWaveform> _waveform;
  double _level = 0;
  bool _disposed = false;
  bool _cancelled = false;
  async::LifetimeGuard _lifetime;  // last: goes stale first
};

}  // namespace velmo::chats
