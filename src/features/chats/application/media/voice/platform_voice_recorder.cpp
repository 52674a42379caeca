/*
 * Records a voice note through the platform recorder into a temporary file and returns its bytes
 * as an attachment draft. A recording goes from start to stop, or to cancel; failures of either
 * end pass through discardRecording, and dispose shuts the recorder down for good. `_starting`,
 * `_discarding` and `_releasing` hold the futures of running steps, so that overlapping calls wait
 * or join. `_path` marks a claimed recording file, `_ownsFile` that it may be deleted here, and
 * `_capturing` that the platform recorder may still hold the input. Coroutines that use members
 * after a wait rely on a shared_ptr owner.
 */
#include "features/chats/application/media/voice/platform_voice_recorder.h"

#include "core/async/worker.h"
#include "core/errors/errors.h"
#include "core/media/media_module.h"
#include "core/platform/directories.h"
#include "core/platform/temporary_files.h"
#include "features/chats/application/media/voice/repeating_timer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>

#include <utility>

namespace velmo::chats {
namespace {

// Used both to name new files and to pick old ones for the sweep; files named with another prefix
// are not swept.
const QString kRecordingPrefix = QStringLiteral("velmo-voice-");

std::exception_ptr failureOf(VoiceRecordingFailure failure) {
  return std::make_exception_ptr(VoiceRecordingError(failure));
}

// The finished file's bytes, refused past the attachment limit without reading more than that.
QByteArray readRecording(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) throw FileSystemError(QStringLiteral("Could not read the recording"));
  // The one extra byte tells a file of exactly the limit, which passes, from a longer one, which
  // is refused.
  QByteArray bytes = file.read(PlatformVoiceRecorder::kMaxRecordingBytes + 1);
  if (bytes.size() > PlatformVoiceRecorder::kMaxRecordingBytes) throw FormatError(QStringLiteral("Recording is too large"));
  // A failed read shows up only as missing bytes, so the file's error state is checked before the
  // bytes are used.
  if (file.error() != QFileDevice::NoError) throw FileSystemError(QStringLiteral("Could not read the recording"));
  return bytes;
}

// The platform recorder's level, read every 100 ms until cancelled or until a read fails.
class PolledAmplitude final : public VoiceAmplitudeSubscription {
 public:
  // The recorder is held weakly, so a forgotten level subscription does not keep it alive; the
  // next poll then reports an error and stops.
  PolledAmplitude(std::shared_ptr<async::TimerService> timers, std::weak_ptr<media::AudioRecorder> recorder,
                  VoiceAmplitudeListener listener)
      : _recorder(std::move(recorder)), _listener(std::move(listener)) {
    _timer.start(std::move(timers), PlatformVoiceRecorder::kAmplitudeIntervalMs, [this] { poll(); });
  }

  void cancel() override { _timer.stop(); }

 private:
  // The listener may end this subscription, and destroy it, from inside its call: nothing of
  // `this` is touched after it.
  void poll() {
    double decibels = 0;
    try {
      const std::shared_ptr<media::AudioRecorder> recorder = _recorder.lock();
      if (!recorder) throw StateError(QStringLiteral("Recorder released"));
      decibels = recorder->amplitudeDecibels();
    } catch (...) {
      // Stopped before the listener is told, so a failed read does not repeat with every tick.
      _timer.stop();
      // Copied to the stack because the call may destroy this object, and with it the function
      // being run.
      const auto onError = _listener.onError;
      if (onError) onError(std::current_exception());
      return;
    }
    const auto onLevel = _listener.onLevel;
    if (onLevel) onLevel(decibels);
  }

  std::weak_ptr<media::AudioRecorder> _recorder;
  VoiceAmplitudeListener _listener;
  // Declared last and so destroyed first, before the recorder and listener that poll uses.
  RepeatingTimer _timer;
};

}  // namespace

PlatformVoiceRecorder::Hooks PlatformVoiceRecorder::Hooks::platformDefaults() {
  Hooks hooks;
  hooks.createRecorder = [] { return media::createMicrophoneRecorder(); };
  hooks.temporaryDirectory = [] { return platform::PlatformDirectories().temporaryDirectory(); };
  return hooks;
}

media::AudioRecordingConfig PlatformVoiceRecorder::recordingConfig() {
  media::AudioRecordingConfig config;
  config.encoder = media::AudioEncoder::aacLc;
  // 64,000 bits per second make 8,000 bytes, so one minute of sound takes about 480,000 bytes plus
  // the container.
  config.bitRate = 64000;
  config.sampleRate = 44100;
  config.channels = 1;
  config.autoGain = false;
  config.echoCancel = false;
  config.noiseSuppress = false;
  config.pauseOnInterruption = true;
  return config;
}

std::shared_ptr<PlatformVoiceRecorder> PlatformVoiceRecorder::create(std::shared_ptr<async::TimerService> timers,
                                                                     std::shared_ptr<const Clock> clock, Hooks hooks) {
  const Hooks defaults = Hooks::platformDefaults();
  // Filled in one by one, so a caller may replace a single hook and keep the default for the
  // other.
  if (!hooks.createRecorder) hooks.createRecorder = defaults.createRecorder;
  if (!hooks.temporaryDirectory) hooks.temporaryDirectory = defaults.temporaryDirectory;
  return std::make_shared<PlatformVoiceRecorder>(Private{}, std::move(timers), std::move(clock), std::move(hooks));
}

PlatformVoiceRecorder::PlatformVoiceRecorder(Private, std::shared_ptr<async::TimerService> timers,
                                             std::shared_ptr<const Clock> clock, Hooks hooks)
    : _timers(std::move(timers)), _clock(std::move(clock)), _hooks(std::move(hooks)) {}

PlatformVoiceRecorder::~PlatformVoiceRecorder() {
  // Dropped without a release: the platform recorder removes its own file when it goes; a finished
  // file that was not read yet goes here.
  try {
    deleteRecordingFile();
  } catch (...) {
  }
}

std::shared_ptr<media::AudioRecorder> PlatformVoiceRecorder::platformRecorder() {
  // Made on first use, and again after a discard or release has reset the pointer.
  if (!_recorder) _recorder = _hooks.createRecorder();
  return _recorder;
}

// ---- start

QCoro::Task<void> PlatformVoiceRecorder::start() {
  // `_path` stays set until stop or a discard has given the file up. If deleting it failed, the
  // path is restored, and a new start is refused until a later attempt succeeds.
  if (_disposed || _starting.isValid() || _path) throw VoiceRecordingError(VoiceRecordingFailure::start);
  _cancelRequested = false;
  async::SharedPromise<void> started;
  // Stored before runStart begins, so that a cancel or dispose arriving at its first wait finds a
  // start to wait for.
  _starting = started.future();
  co_await runStart(std::move(started));
}

QCoro::Task<void> PlatformVoiceRecorder::runStart(async::SharedPromise<void> done) {
  const auto self = shared_from_this();
  std::exception_ptr error;
  try {
    co_await prepareRecording();
  } catch (...) {
    error = failureOf(voiceRecordingFailureOf(std::current_exception(), VoiceRecordingFailure::start));
  }
  // Handled outside the catch block because co_await is not allowed inside one.
  if (error) {
    const async::SharedFuture<void> discarded = discardRecording();
    try {
      co_await discarded;
    } catch (...) {
      // A failed discard replaces the start's own error, as the input or the file may still be
      // held.
      error = std::current_exception();
    }
  }
  // Cleared before the promise completes, so those who resume from it no longer see a start in
  // progress.
  if (_starting == done.future()) _starting = {};
  done.setValue();
  if (error) std::rethrow_exception(error);
}

QCoro::Task<void> PlatformVoiceRecorder::prepareRecording() {
  const std::shared_ptr<media::AudioRecorder> recorder = platformRecorder();
  const bool granted = co_await recorder->hasPermission();
  if (!granted) throw VoiceRecordingError(VoiceRecordingFailure::permission);
  // A cancel or dispose during the permission question ends the start without an error: no path is
  // set and no capture begins.
  if (_disposed || _cancelRequested) co_return;
  const QString directory = _hooks.temporaryDirectory();
  if (directory.isEmpty()) throw FileSystemError(QStringLiteral("No temporary directory"));
  // Nothing here waits for the sweep: it takes only old files, never a claimed one.
  const qint64 cutoff = _clock->now().microsecondsSinceEpoch() - kLeftoverAgeMicros;
  // The lambda holds copies only, since the sweep may outlive this recorder.
  QThreadPool::globalInstance()->start([directory, cutoff] {
    platform::removeExpiredTemporaryFiles(
        directory, [](const QString& name) { return name.startsWith(kRecordingPrefix); }, cutoff);
  });
  // A clock reading of 1700000000000000 microseconds gives velmo-voice-1700000000000000.m4a.
  _path = directory + QLatin1Char('/') + kRecordingPrefix + QString::number(_clock->now().microsecondsSinceEpoch()) +
          QStringLiteral(".m4a");
  platform::claimTemporaryFile(*_path);
  // Set before the wait, so that a start failing halfway is still cancelled on the platform
  // recorder by runDiscard.
  _capturing = true;
  co_await recorder->start(recordingConfig(), *_path);
  // Until the start succeeds, deleteRecordingFile only gives up the claim and leaves any file at
  // that path alone.
  _ownsFile = true;
}

// ---- pause, resume

QCoro::Task<void> PlatformVoiceRecorder::pause() {
  if (_disposed) throw VoiceRecordingError(VoiceRecordingFailure::device);
  // The local pointer keeps the recorder alive during the wait, even if a dispose resets the
  // member.
  const std::shared_ptr<media::AudioRecorder> recorder = platformRecorder();
  co_await recorder->pause();
}

QCoro::Task<void> PlatformVoiceRecorder::resume() {
  if (_disposed) throw VoiceRecordingError(VoiceRecordingFailure::device);
  const std::shared_ptr<media::AudioRecorder> recorder = platformRecorder();
  co_await recorder->resume();
}

// ---- stop

QCoro::Task<AttachmentDraft> PlatformVoiceRecorder::stop(double seconds) {
  const auto self = shared_from_this();
  std::optional<AttachmentDraft> draft;
  std::exception_ptr error;
  try {
    draft.emplace(co_await stopAndRead(seconds));
  } catch (...) {
    error = std::current_exception();
  }
  if (error) {
    const async::SharedFuture<void> discarded = discardRecording();
    try {
      co_await discarded;
    } catch (...) {
      ErrorReporter::report(std::current_exception(), QStringLiteral("discarding a voice recording"));
    }
    // Any cause ends as `finish` for the caller; a failure of the discard is only reported, so it
    // cannot hide that.
    throw VoiceRecordingError(VoiceRecordingFailure::finish);
  }
  co_return std::move(*draft);
}

QCoro::Task<AttachmentDraft> PlatformVoiceRecorder::stopAndRead(double seconds) {
  // Read directly, not through platformRecorder: without an existing recorder there is nothing to
  // stop, and none should be made for it.
  const std::shared_ptr<media::AudioRecorder> recorder = _recorder;
  if (_disposed || !recorder || !_capturing) throw VoiceRecordingError(VoiceRecordingFailure::finish);
  // The file is made exactly as long as the note says it is.
  const std::optional<QString> output = co_await recorder->stop(seconds);
  // Cleared only once the platform stop has returned; if that throws, the discard in stop still
  // cancels the capture.
  _capturing = false;
  if (!output) throw VoiceRecordingError(VoiceRecordingFailure::finish);
  // Takes its own copy of the path, so the worker does not touch this object.
  auto read = [path = *output] { return readRecording(path); };
  QByteArray bytes = co_await async::runInWorker(std::move(read));

  AttachmentDraft draft;
  draft.name = QStringLiteral("voice.m4a");
  draft.bytes = std::move(bytes);
  draft.kind = MessageAttachmentKind::voice;
  draft.durationSeconds = seconds;
  // Deleted once the bytes are in memory. If the deletion fails, the whole stop fails and the
  // draft is not returned.
  deleteRecordingFile();
  co_return draft;
}

// ---- cancel, discard

QCoro::Task<void> PlatformVoiceRecorder::cancel() {
  const auto self = shared_from_this();
  // Set before waiting, so that prepareRecording can see it when the permission answer arrives and
  // end early.
  _cancelRequested = true;
  if (_starting.isValid()) {
    const async::SharedFuture<void> starting = _starting;
    co_await starting;  // completes normally whatever the start's outcome
  }
  if (_disposed) {
    // Joins the release in progress, or starts another one if the last failed.
    co_await dispose();
    co_return;
  }
  const async::SharedFuture<void> discarded = discardRecording();
  co_await discarded;
}

async::SharedFuture<void> PlatformVoiceRecorder::discardRecording() {
  // Overlapping callers share one discard, so two quick cancels do not cancel the platform
  // recorder twice.
  if (_discarding.isValid()) return _discarding;
  async::SharedPromise<void> done;
  _discarding = done.future();
  runDiscard(done);
  // Taken from the promise, because a discard that ended at once has already cleared
  // `_discarding`.
  return done.future();
}

QCoro::Task<void> PlatformVoiceRecorder::runDiscard(async::SharedPromise<void> done) {
  const auto self = shared_from_this();
  std::exception_ptr error;
  if (_capturing) {
    const std::shared_ptr<media::AudioRecorder> recorder = _recorder;
    // Without a recorder there is no input to let go of, which counts as cancelled.
    bool cancelled = !recorder;
    if (recorder) {
      try {
        co_await recorder->cancel();
        cancelled = true;
      } catch (...) {
      }
    }
    if (!cancelled) {
      // The recorder would not let go of the input: release it whole, and make a new one next time.
      if (_recorder == recorder) _recorder.reset();
      try {
        co_await recorder->dispose();
      } catch (...) {
        error = failureOf(VoiceRecordingFailure::device);
      }
    }
    // Cleared even if disposing failed; the error is kept and the file is still dealt with below.
    _capturing = false;
  }
  try {
    deleteRecordingFile();
  } catch (...) {
    if (!error) error = failureOf(VoiceRecordingFailure::device);
  }
  // Cleared before the promise completes, so a caller resumed by it can begin a new discard.
  if (_discarding == done.future()) _discarding = {};
  if (error) {
    done.setException(error);
  } else {
    done.setValue();
  }
}

void PlatformVoiceRecorder::deleteRecordingFile() {
  // Path and ownership are taken out together and put back if the deletion fails, so that a later
  // call can try again. The claim is then kept too.
  const std::optional<QString> path = std::exchange(_path, std::nullopt);
  const bool owned = std::exchange(_ownsFile, false);
  if (!path) return;
  const QFileInfo info(*path);
  // QFileInfo::exists is false for a link whose target is gone, hence the separate link check. A
  // file that has already vanished counts as deleted.
  if (owned && (info.exists() || info.isSymLink()) && !QFile::remove(*path)) {
    _path = path;
    _ownsFile = true;
    throw FileSystemError(QStringLiteral("Could not delete the recording"));
  }
  platform::releaseTemporaryFile(*path);
}

// ---- dispose

QCoro::Task<void> PlatformVoiceRecorder::dispose() {
  // Set before any wait, so new starts are refused and a running one stops after its permission
  // question.
  _disposed = true;
  _cancelRequested = true;
  async::SharedFuture<void> releasing = _releasing;
  if (!releasing.isValid()) {
    // Kept here too: a release that fails at once forgets its future before this line goes on.
    async::SharedPromise<void> done;
    releasing = _releasing = done.future();
    runRelease(done);
  }
  co_await releasing;
}

QCoro::Task<void> PlatformVoiceRecorder::runRelease(async::SharedPromise<void> done) {
  const auto self = shared_from_this();
  // Waiting for a start and then a discard keeps the disposal below from cutting into either.
  if (_starting.isValid()) {
    const async::SharedFuture<void> starting = _starting;
    co_await starting;
  }
  if (_discarding.isValid()) {
    const async::SharedFuture<void> discarding = _discarding;
    try {
      co_await discarding;
    } catch (...) {
      // Releasing the recorder below lets go of the input anyway.
    }
  }
  bool failed = false;
  if (const std::shared_ptr<media::AudioRecorder> recorder = _recorder) {
    try {
      co_await recorder->dispose();
      if (_recorder == recorder) _recorder.reset();
      _capturing = false;
    } catch (...) {
      failed = true;  // kept, so that a later release tries again
    }
  } else {
    _capturing = false;
  }
  try {
    // Done after the recorder was asked to let go, and tried even if that failed.
    deleteRecordingFile();
  } catch (...) {
    failed = true;
  }
  if (failed) {
    // Forgotten only on failure, so the next dispose runs a new release; after a success the
    // finished future stays and later calls return at once.
    if (_releasing == done.future()) _releasing = {};
    done.setException(failureOf(VoiceRecordingFailure::device));
  } else {
    done.setValue();
  }
}

// ---- levels

std::unique_ptr<VoiceAmplitudeSubscription> PlatformVoiceRecorder::amplitudeDecibels(VoiceAmplitudeListener listener) {
  if (_disposed) throw VoiceRecordingError(VoiceRecordingFailure::device);
  // Makes the platform recorder if there is none yet, so levels can be subscribed to before start.
  return std::make_unique<PolledAmplitude>(_timers, platformRecorder(), std::move(listener));
}

}  // namespace velmo::chats
