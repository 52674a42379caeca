#pragma once

#include "core/media/recording/audio_input_capture.h"
#include "core/media/recording/audio_recorder.h"
#include "core/media/recording/peak_level_meter.h"
#include "core/media/recording/pcm_capture.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace velmo::media {

class EncodingWorker;

// The desktop's audio recorder: samples from a PcmCapture (the default audio input unless told
// otherwise) go to the level meter and, on a worker thread, into an AAC-LC M4A file. The file is
// created exclusively and private (mode 0600, no link followed) and written through that very
// handle. Pausing closes the input and drops whatever still arrives, so the file's timeline just
// goes on after a resume.
//
// Qt 6.4 offers no microphone permission to ask for: permission counts as granted, and a missing
// input fails start(). When the input goes away while recording, what was recorded stays and can
// be stopped into a file; pausing and resuming then fail.
//
// An input may hand on samples ahead of time (a virtual source makes its latency's worth at once):
// the file takes no more than the time recorded so far, the rest waits, and stopping with a length
// leaves out what lies past it.
class MicrophoneRecorder final : public AudioRecorder {
 public:
  using CaptureFactory = std::function<std::unique_ptr<PcmCapture>()>;
  // Monotonic microseconds.
  using Clock = std::function<qint64()>;

  explicit MicrophoneRecorder(CaptureFactory createCapture = createAudioInputCapture, Clock clock = {});
  ~MicrophoneRecorder() override;

  QCoro::Task<bool> hasPermission() override;
  QCoro::Task<void> start(AudioRecordingConfig config, QString path) override;
  QCoro::Task<void> pause() override;
  QCoro::Task<void> resume() override;
  QCoro::Task<std::optional<QString>> stop(std::optional<double> length) override;
  QCoro::Task<void> cancel() override;
  QCoro::Task<void> dispose() override;
  double amplitudeDecibels() const override;

 private:
  void begin(const AudioRecordingConfig& config, const QString& path);
  void takeSamples(const QByteArray& samples);
  // Hands the held samples to the encoder, up to `frames` sample frames in all.
  void release(qint64 frames);
  qint64 recordedMicros() const;
  void checkRecording() const;
  void discard();

  CaptureFactory _createCapture;
  Clock _clock;
  std::unique_ptr<PcmCapture> _capture;
  std::unique_ptr<EncodingWorker> _worker;
  PeakLevelMeter _meter;
  QString _path;
  int _sampleRate = 0;
  int _channels = 1;
  // Samples the input handed on ahead of the time recorded, and how many frames went on.
  QByteArray _held;
  qint64 _fedFrames = 0;
  qint64 _bankedMicros = 0;
  std::optional<qint64> _runningSince;
  bool _recording = false;
  bool _paused = false;
  bool _inputFailed = false;
  bool _disposed = false;
};

}  // namespace velmo::media
