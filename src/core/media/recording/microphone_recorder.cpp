/*
 * Turns captured samples into an encoded file. begin() creates the file, gives it to an encoder on
 * a worker and starts the capture, whose callback leads to takeSamples(). Samples reach the meter
 * at once and are queued in _held, from which release() passes them to the worker no faster than
 * the clock allows. stop() settles the final length and awaits the worker, while cancelling,
 * disposing or destroying an active recorder goes through discard(), which deletes the file. No
 * lock guards this state, so calls and capture callbacks belong on one thread.
 */
#include "core/media/recording/microphone_recorder.h"

#include "core/media/recording/encoding_worker.h"
#include "core/media/recording/m4a_aac_encoder.h"
#include "core/platform/directories.h"

#include <QFile>
#include <QElapsedTimer>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <limits>

#include <utility>

namespace velmo::media {
namespace {

bool isSupported(const AudioRecordingConfig& config) {
  // The input gives plain samples: no processing can be switched on.
  return config.encoder == AudioEncoder::aacLc && config.sampleRate >= 8000 && config.sampleRate <= 96000 &&
         config.channels >= 1 && config.channels <= 2 && config.bitRate > 0 && !config.autoGain &&
         !config.echoCancel && !config.noiseSuppress;
}

// Deletes a recording file of ours; a missing file is fine.
void removeRecording(const QString& path) {
  if (path.isEmpty()) return;
  // exists() follows links, so a dangling link reads as missing; isSymLink() catches it, and the
  // link itself is then removed.
  if (!QFileInfo(path).exists() && !QFileInfo(path).isSymLink()) return;
  if (!QFile::remove(path)) throw AudioRecorderError(QStringLiteral("Could not delete the recording"));
}

}  // namespace

namespace {

qint64 monotonicMicros() {
  static const QElapsedTimer started = [] {
    QElapsedTimer timer;
    timer.start();
    return timer;
  }();
  return started.nsecsElapsed() / 1000;
}

}  // namespace

MicrophoneRecorder::MicrophoneRecorder(CaptureFactory createCapture, Clock clock)
    : _createCapture(std::move(createCapture)), _clock(clock ? std::move(clock) : Clock(monotonicMicros)) {}

MicrophoneRecorder::~MicrophoneRecorder() {
  if (!_recording) return;
  try {
    discard();
  } catch (...) {
    // A file that cannot be deleted now is left to the temporary directory's cleaning.
  }
}

QCoro::Task<bool> MicrophoneRecorder::hasPermission() {
  // Qt 6.4 has no permission request; the operating system decides when the input opens.
  co_return true;
}

QCoro::Task<void> MicrophoneRecorder::start(AudioRecordingConfig config, QString path) {
  begin(config, path);
  co_return;
}

void MicrophoneRecorder::begin(const AudioRecordingConfig& config, const QString& path) {
  if (_disposed) throw AudioRecorderError(QStringLiteral("Recorder is disposed"));
  if (_recording) throw AudioRecorderError(QStringLiteral("Recorder is already recording"));
  if (!isSupported(config)) throw AudioRecorderError(QStringLiteral("Unsupported recording configuration"));

  // Outside the try block: if creation fails, for instance because the path is taken, the handler
  // below must not delete a file that is not ours.
  std::unique_ptr<QFile> file = platform::createExclusivePrivateFile(path);
  try {
    const M4aAacEncoder::Settings settings{config.sampleRate, config.channels, config.bitRate};
    _worker = std::make_unique<EncodingWorker>(std::make_unique<M4aAacEncoder>(std::move(file), settings));
    _path = path;
    // Set before the capture starts, since takeSamples() drops whatever arrives while this is
    // false.
    _recording = true;
    _paused = false;
    _inputFailed = false;
    _sampleRate = config.sampleRate;
    _channels = config.channels;
    _held.clear();
    _fedFrames = 0;
    _bankedMicros = 0;
    _runningSince = _clock();
    // A tenth of a second, counted over all channels: 44100 Hz stereo gives 4410 * 2 = 8820
    // samples.
    _meter.setWindow(qsizetype(config.sampleRate / 10) * config.channels);
    _capture = _createCapture();
    PcmCapture::Callbacks callbacks;
    callbacks.samples = [this](const QByteArray& samples) { takeSamples(samples); };
    callbacks.failed = [this] {
      _inputFailed = true;
      _meter.reset();
    };
    _capture->start(config.sampleRate, config.channels, std::move(callbacks));
  } catch (...) {
    file.reset();
    _capture.reset();
    _worker.reset();
    _recording = false;
    _path.clear();
    // Not removeRecording(), whose own exception would replace the one being rethrown.
    QFile::remove(path);
    throw;
  }
}

void MicrophoneRecorder::takeSamples(const QByteArray& samples) {
  if (!_recording || _paused || !_worker) return;
  _meter.add(reinterpret_cast<const qint16*>(samples.constData()), samples.size() / qsizetype(sizeof(qint16)));
  _held.append(samples);
  // The time recorded so far, as frames: 250,000 microseconds at 44100 Hz allow 11025. Anything
  // beyond that waits in _held for a later call.
  release(recordedMicros() * _sampleRate / 1'000'000);
}

qint64 MicrophoneRecorder::recordedMicros() const {
  return _bankedMicros + (_runningSince ? _clock() - *_runningSince : 0);
}

void MicrophoneRecorder::release(qint64 frames) {
  if (!_worker || _held.isEmpty()) return;
  const qsizetype frameBytes = qsizetype(sizeof(qint16)) * _channels;
  // `frames` is a total since the start, not an increment: with 11025 allowed and 8820 already
  // fed, at most 2205 go on now.
  const qint64 room = std::max<qint64>(0, frames - _fedFrames);
  const qint64 take = std::min<qint64>(room, _held.size() / frameBytes);
  if (take <= 0) return;
  _worker->feed(_held.left(take * frameBytes));
  _held.remove(0, take * frameBytes);
  _fedFrames += take;
}

void MicrophoneRecorder::checkRecording() const {
  if (!_recording) throw AudioRecorderError(QStringLiteral("Recorder is not recording"));
  if (_inputFailed) throw AudioRecorderError(QStringLiteral("The audio input failed"));
}

QCoro::Task<void> MicrophoneRecorder::pause() {
  checkRecording();
  if (!_paused) {
    _capture->suspend();  // hands over what is buffered first
    // Set after suspend(), because takeSamples() would drop the samples handed over there if this
    // were already true.
    _paused = true;
    _meter.reset();
    // Banks the stretch that just ended, so paused time does not count: 2 s, a pause and 1 s more
    // make 3 s.
    if (_runningSince) _bankedMicros += _clock() - *_runningSince;
    _runningSince.reset();
  }
  co_return;
}

QCoro::Task<void> MicrophoneRecorder::resume() {
  checkRecording();
  if (_paused) {
    _capture->resume();  // may fail: the recording then stays paused
    _paused = false;
    _runningSince = _clock();
  }
  co_return;
}

QCoro::Task<std::optional<QString>> MicrophoneRecorder::stop(std::optional<double> length) {
  if (!_recording) co_return std::nullopt;
  if (_capture) _capture->stop();  // the last buffered samples arrive before it returns
  _capture.reset();
  // The file gets exactly the length it was given: held samples up to it, silence for the rest;
  // without one, everything that arrived.
  if (length && *length >= 0) {
    // At 44100 Hz, 1.5 s is 66150 frames; if only 66000 have been fed after the release, 150
    // frames of silence follow.
    const qint64 frames = std::llround(*length * _sampleRate);
    release(frames);
    if (_fedFrames < frames && _worker) {
      _worker->feed(QByteArray(qsizetype(frames - _fedFrames) * qsizetype(sizeof(qint16)) * _channels, '\0'));
      _fedFrames = frames;
    }
  } else {
    release(std::numeric_limits<qint64>::max());
  }
  _held.clear();
  _runningSince.reset();
  _recording = false;
  _meter.reset();
  // The rest runs without `this`: the recorder may be gone when the encoder is done.
  std::unique_ptr<EncodingWorker> worker = std::move(_worker);
  const QString path = std::exchange(_path, {});
  // The worker now lives in the coroutine's frame until the wait is over, and the recorder is
  // already free to start another recording.
  const async::SharedFuture<void> finished = worker->finish();
  try {
    co_await finished;
  } catch (...) {
    worker.reset();
    QFile::remove(path);
    throw;
  }
  co_return path;
}

QCoro::Task<void> MicrophoneRecorder::cancel() {
  if (_recording) discard();
  co_return;
}

QCoro::Task<void> MicrophoneRecorder::dispose() {
  // Set first, so that start() stays refused even if deleting the file throws.
  _disposed = true;
  if (_recording) discard();
  co_return;
}

void MicrophoneRecorder::discard() {
  // The capture goes first, because its callbacks use `this`, and the worker before the removal,
  // so that the file is closed by then. removeRecording() comes last since it may throw, and the
  // recorder is idle by that point.
  _capture.reset();
  _held.clear();
  _runningSince.reset();
  _worker.reset();  // ends the encoding; the file is closed incomplete
  _recording = false;
  _paused = false;
  _meter.reset();
  removeRecording(std::exchange(_path, {}));
}

double MicrophoneRecorder::amplitudeDecibels() const {
  if (!_recording || _paused || _inputFailed) return kSilenceDecibels;
  return _meter.latestDecibels();
}

}  // namespace velmo::media
