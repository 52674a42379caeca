/*
 * Drives a voice recorder through start, pause, resume, finish and cancel as coroutines, one
 * operation at a time. A command checks the phase, then run() publishes a future in _operation and
 * driveOperation() executes the action, followed by a cancellation that came due meanwhile. The
 * elapsed time is the banked time plus the current run, and it also places the input levels in the
 * waveform. The operations hold a lifetime token across each await, because the controller may be
 * destroyed while the recorder works, and drop their outcome when a cancel or dispose overtook
 * them.
 */
#include "features/chats/application/media/voice/voice_recording_controller.h"

#include "core/errors/errors.h"

#include <QElapsedTimer>

#include <utility>

namespace velmo::chats {
namespace {

// Lets go of everything after a dispose, on its own: the controller may be gone meanwhile.
QCoro::Task<void> releaseRecorder(std::unique_ptr<VoiceAmplitudeSubscription> subscription,
                                  async::SharedFuture<void> operation, std::shared_ptr<VoiceRecorder> recorder) {
  const QString context = QStringLiteral("releasing the voice recorder");
  // A subscription that fails to cancel is only reported, so that the recorder is still released
  // below.
  if (subscription) {
    try {
      subscription->cancel();
    } catch (...) {
      ErrorReporter::report(std::current_exception(), context);
    }
    subscription.reset();
  }
  // Waits for the operation in progress, so that the recorder is not disposed in the middle of it.
  if (operation.isValid()) co_await operation;  // never fails
  try {
    co_await recorder->dispose();
  } catch (...) {
    ErrorReporter::report(std::current_exception(), context);
  }
}

// After a failed operation: lets go of the microphone.
QCoro::Task<void> releaseFailedCapture(std::shared_ptr<VoiceRecorder> recorder) {
  try {
    co_await recorder->cancel();
  } catch (...) {
    ErrorReporter::report(std::current_exception(), QStringLiteral("releasing a failed voice recording"));
  }
}

}  // namespace

VoiceRecordingController::Clocks VoiceRecordingController::Clocks::system(std::shared_ptr<async::TimerService> timers) {
  // Shared, so that every copy of the clock function reads the same stopwatch and keeps it alive.
  auto stopwatch = std::make_shared<QElapsedTimer>();
  stopwatch->start();
  return Clocks{std::move(timers), [stopwatch] { return stopwatch->nsecsElapsed() / 1000; }};
}

VoiceRecordingController::VoiceRecordingController(std::shared_ptr<VoiceRecorder> recorder, Clocks clocks,
                                                   QObject* parent)
    : QObject(parent), _recorder(std::move(recorder)), _clocks(std::move(clocks)) {}

VoiceRecordingController::~VoiceRecordingController() { dispose(); }

// ---- read-only values

qint64 VoiceRecordingController::elapsedMicros() const {
  // With 3,000,000 banked, a run begun at 10,000,000 and the clock at 12,500,000, this gives
  // 5,500,000. While paused or stopped only the bank counts.
  return _bankedMicros + (_runningSince ? _clocks.elapsedMicros() - *_runningSince : 0);
}

// The integer division cuts to whole milliseconds first: 1,234,567 microseconds become 1234 ms,
// then 1.234 s.
double VoiceRecordingController::seconds() const { return double(elapsedMicros() / 1000) / 1000.0; }

bool VoiceRecordingController::canTogglePause() const {
  return !_disposed &&
         (_phase == VoiceRecordingPhase::recording || _phase == VoiceRecordingPhase::paused) &&
         !_operation.isValid();
}

bool VoiceRecordingController::canFinish() const { return canTogglePause() && elapsedMicros() >= kMinFinishMicros; }

// ---- commands

QCoro::Task<void> VoiceRecordingController::start() {
  if (_disposed || _operation.isValid() || _phase == VoiceRecordingPhase::recording ||
      _phase == VoiceRecordingPhase::paused) {
    co_return;
  }
  // doStart() gives up after its await when this flag is set, so it has to be down before the
  // operation begins.
  _cancelled = false;
  resetSignal();
  _bankedMicros = 0;
  _runningSince.reset();
  _phase = VoiceRecordingPhase::preparing;
  const async::SharedFuture<void> done = run([this] { return doStart(); }, VoiceRecordingFailure::start);
  co_await done;
}

QCoro::Task<void> VoiceRecordingController::togglePause() {
  if (!canTogglePause()) co_return;
  const bool resuming = _phase == VoiceRecordingPhase::paused;
  // The length limit: a recording paused at 120 s stays paused.
  if (resuming && seconds() >= kMaxSeconds) co_return;
  Action action = [this, resuming] { return resuming ? doResume() : doPause(); };
  const async::SharedFuture<void> done = run(std::move(action), VoiceRecordingFailure::device);
  co_await done;
}

QCoro::Task<std::optional<AttachmentDraft>> VoiceRecordingController::finish() {
  if (!canFinish()) co_return std::nullopt;
  // The stopwatch stops before the length is read, so the time the recorder takes to stop is not
  // counted in the draft.
  stopClock();
  _phase = VoiceRecordingPhase::finalizing;
  const double recorded = seconds();
  // Shared with the action, so it outlives the controller if need be. It stays empty when the
  // operation fails or is overtaken by a cancel or dispose, and the caller then gets no draft.
  auto result = std::make_shared<std::optional<AttachmentDraft>>();
  Action action = [this, recorded, result] { return doFinish(recorded, result); };
  const async::SharedFuture<void> done = run(std::move(action), VoiceRecordingFailure::finish);
  co_await done;
  std::optional<AttachmentDraft> draft = *result;
  co_return draft;
}

QCoro::Task<void> VoiceRecordingController::cancel() {
  // After a dispose the release is already under way, so this only waits for the operation that
  // was running.
  if (_disposed) {
    const async::SharedFuture<void> running = _operation;
    if (running.isValid()) co_await running;
    co_return;
  }
  _cancelled = true;
  stopClock();
  resetSignal();
  if (_operation.isValid()) {
    // The running operation cancels when it ends.
    const async::SharedFuture<void> running = _operation;
    notify();
    // Awaits a copy of the future, because driveOperation() clears _operation before it completes
    // the promise.
    co_await running;
    co_return;
  }
  const async::SharedFuture<void> done = run([this] { return cancelRecording(); }, VoiceRecordingFailure::device);
  co_await done;
}

void VoiceRecordingController::dispose() {
  if (_disposed) return;
  // Set before anything else: it silences notify() and makes a running operation drop its outcome.
  _disposed = true;
  _cancelled = true;
  stopClock();
  // The coroutine takes the subscription, the future and the recorder by value, so it can finish
  // after the controller is destroyed.
  releaseRecorder(std::move(_amplitude), _operation, _recorder);
}

// ---- operations

async::SharedFuture<void> VoiceRecordingController::run(Action action, VoiceRecordingFailure kind) {
  async::SharedPromise<void> done;
  // Published before the action starts, so that listeners of the notification see the controller
  // busy and further commands are turned away.
  _operation = done.future();
  _failure.reset();
  notify();
  // A QCoro task starts at once and runs on when its Task object is dropped, so the operation does
  // not depend on a caller awaiting it.
  driveOperation(std::move(action), kind, done);
  // Taken from the promise, since _operation is already cleared if the action completed without
  // suspending.
  return done.future();
}

QCoro::Task<void> VoiceRecordingController::driveOperation(Action action, VoiceRecordingFailure kind,
                                                           async::SharedPromise<void> done) {
  const async::LifetimeToken alive = _lifetime.token();
  co_await execute(std::move(action), kind);
  // The cancellation runs within the same operation, so no new command can slip in before it and
  // those awaiting the future see it done. After a dispose, releaseRecorder() does this work
  // instead.
  if (alive && _cancelled && !_disposed) {
    Action cancellation = [this] { return cancelRecording(); };
    co_await execute(std::move(cancellation), VoiceRecordingFailure::device);
  }
  // Cleared before the promise completes, so that whoever waited can issue the next command
  // straight away.
  if (alive && _operation == done.future()) _operation = {};
  done.setValue();
  if (alive) notify();
}

// Runs one action; a failure stops the recording where it is and leaves the phase failed.
QCoro::Task<void> VoiceRecordingController::execute(Action action, VoiceRecordingFailure kind) {
  const async::LifetimeToken alive = _lifetime.token();
  // C++ does not allow co_await inside a catch handler, so the error is carried out of it and
  // handled below.
  std::exception_ptr error;
  try {
    co_await action();
  } catch (...) {
    error = std::current_exception();
  }
  if (!error || !alive) co_return;
  stopClock();
  stopAmplitude();
  resetSignal();
  _failure = voiceRecordingFailureOf(error, kind);
  _phase = VoiceRecordingPhase::failed;
  // A cancellation that is due releases the recorder anyway.
  if (!_cancelled) co_await releaseFailedCapture(_recorder);
}

QCoro::Task<void> VoiceRecordingController::doStart() {
  const async::LifetimeToken alive = _lifetime.token();
  // A reference of its own keeps the recorder alive through the await if the controller goes away;
  // the other operations do the same.
  const std::shared_ptr<VoiceRecorder> recorder = _recorder;
  co_await recorder->start();
  // After a cancel the phase stays preparing until cancelRecording(), run next by
  // driveOperation(), sets it to idle.
  if (!alive || _disposed || _cancelled) co_return;
  _phase = VoiceRecordingPhase::recording;
  startClock();
  startAmplitude();
  _ticker.start(_clocks.timers, kTickMs, [this, alive] {
    if (alive) tick();
  });
}

QCoro::Task<void> VoiceRecordingController::doPause() {
  const async::LifetimeToken alive = _lifetime.token();
  const std::shared_ptr<VoiceRecorder> recorder = _recorder;
  co_await recorder->pause();
  if (!alive || _disposed || _cancelled) co_return;
  // Banks the time without stopClock(), which would also stop the ticker. doResume() does not
  // restart the ticker, and without ticks the length limit would no longer be enforced after a
  // pause.
  if (_runningSince) {
    _bankedMicros = elapsedMicros();
    _runningSince.reset();
  }
  _phase = VoiceRecordingPhase::paused;
  _level = 0;
}

QCoro::Task<void> VoiceRecordingController::doResume() {
  const async::LifetimeToken alive = _lifetime.token();
  const std::shared_ptr<VoiceRecorder> recorder = _recorder;
  co_await recorder->resume();
  if (!alive || _disposed || _cancelled) co_return;
  if (!_runningSince) _runningSince = _clocks.elapsedMicros();
  _phase = VoiceRecordingPhase::recording;
}

QCoro::Task<void> VoiceRecordingController::doFinish(double seconds,
                                                     std::shared_ptr<std::optional<AttachmentDraft>> result) {
  const async::LifetimeToken alive = _lifetime.token();
  // Comes before the levels are judged below: if this cancel fails it sets _levelFailure, and the
  // draft then goes out without a waveform.
  stopAmplitude();
  const std::shared_ptr<VoiceRecorder> recorder = _recorder;
  AttachmentDraft draft = co_await recorder->stop(seconds);
  if (!alive || _disposed || _cancelled) co_return;
  _waveform = _levelFailure ? std::nullopt : _capture.snapshot(seconds);
  draft.waveform = _waveform;
  *result = std::move(draft);
  _phase = VoiceRecordingPhase::idle;
}

QCoro::Task<void> VoiceRecordingController::cancelRecording() {
  const async::LifetimeToken alive = _lifetime.token();
  stopClock();
  // Lowered before the await, so that if the recorder's cancel fails, execute() tries it once more
  // through releaseFailedCapture(), unless another cancel has come in.
  _cancelled = false;
  stopAmplitude();
  resetSignal();
  const std::shared_ptr<VoiceRecorder> recorder = _recorder;
  co_await recorder->cancel();
  if (!alive) co_return;
  // Also wipes the failure of an operation that went wrong just before its due cancellation.
  _failure.reset();
  _phase = VoiceRecordingPhase::idle;
}

// ---- clock

void VoiceRecordingController::tick() {
  if (_disposed) return;
  // The length limit: pause (and keep trying on later ticks while another operation runs).
  if (seconds() >= kMaxSeconds && _phase != VoiceRecordingPhase::paused) togglePause();
  notify();
}

void VoiceRecordingController::startClock() {
  if (!_runningSince) _runningSince = _clocks.elapsedMicros();
}

void VoiceRecordingController::stopClock() {
  if (_runningSince) {
    // Read while _runningSince is still set, then reset: 2,000,000 banked plus a run of 1,500,000
    // leaves 3,500,000. A second call finds no run and adds nothing.
    _bankedMicros = elapsedMicros();
    _runningSince.reset();
  }
  _ticker.stop();
}

// ---- levels

void VoiceRecordingController::startAmplitude() {
  const async::LifetimeToken alive = _lifetime.token();
  VoiceAmplitudeListener listener;
  // The callbacks check the token they hold before they reach the controller.
  listener.onLevel = [this, alive](double decibels) {
    if (alive) recordAmplitude(decibels);
  };
  listener.onError = [this, alive](std::exception_ptr) {
    if (alive) handleAmplitudeFailure();
  };
  try {
    _amplitude = _recorder->amplitudeDecibels(std::move(listener));
  } catch (...) {
    handleAmplitudeFailure();
  }
}

void VoiceRecordingController::stopAmplitude() {
  // Moved out first, so that _amplitude is already empty during the cancel and the subscription is
  // destroyed whether or not it throws.
  if (std::unique_ptr<VoiceAmplitudeSubscription> subscription = std::move(_amplitude)) {
    try {
      subscription->cancel();
    } catch (...) {
      _levelFailure = VoiceRecordingFailure::device;
      _capture.reset();
      _waveform.reset();
    }
  }
  _level = 0;
}

void VoiceRecordingController::recordAmplitude(double decibels) {
  // Drops reports that arrive once the recording is paused, finalizing or cancelled.
  if (_disposed || _cancelled || _phase != VoiceRecordingPhase::recording) return;
  const double at = seconds();
  const std::optional<double> level = _capture.record(decibels, at);
  // Without a level from the capture nothing shown has changed, so there is no notification.
  if (!level) return;
  _level = *level;
  _waveform = _capture.snapshot(at);
  notify();
}

// The recording goes on without levels.
void VoiceRecordingController::handleAmplitudeFailure() {
  _levelFailure = VoiceRecordingFailure::device;
  _capture.reset();
  _waveform.reset();
  _level = 0;
  if (std::unique_ptr<VoiceAmplitudeSubscription> subscription = std::move(_amplitude)) {
    try {
      subscription->cancel();
    } catch (...) {
      // Already failed: nothing more to learn from it.
    }
  }
  notify();
}

void VoiceRecordingController::resetSignal() {
  _capture.reset();
  _level = 0;
  _waveform.reset();
  _levelFailure.reset();
}

void VoiceRecordingController::notify() {
  if (!_disposed) emit changed();
}

}  // namespace velmo::chats

#include "moc_voice_recording_controller.cpp"
