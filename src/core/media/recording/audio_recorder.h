#pragma once

#include "core/errors/errors.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace velmo::media {

enum class AudioEncoder { aacLc };

// How one recording is made. The voice notes use the defaults: the system's default input, AAC-LC
// at 64 kbit/s, 44.1 kHz, mono, with no signal processing.
struct AudioRecordingConfig {
  AudioEncoder encoder = AudioEncoder::aacLc;
  int bitRate = 64000;
  int sampleRate = 44100;
  int channels = 1;
  bool autoGain = false;
  bool echoCancel = false;
  bool noiseSuppress = false;
  // Whether an interruption of the audio session by the system pauses the recording. Desktop audio
  // inputs are not interrupted, so there is nothing to act on there.
  bool pauseOnInterruption = true;
};

// A failure of the audio input, the encoder or the recording file. Messages are fixed English
// texts; they never name the file.
class AudioRecorderError : public VelmoError {
 public:
  using VelmoError::VelmoError;
};

// Records the microphone into a file. One recording at a time; everything on the thread that made
// the recorder. Operations fail with AudioRecorderError (file creation with FileSystemError).
class AudioRecorder {
 public:
  virtual ~AudioRecorder() = default;

  // Whether the application may use the microphone.
  virtual QCoro::Task<bool> hasPermission() = 0;
  // Creates `path` (it must not exist) and starts recording into it.
  virtual QCoro::Task<void> start(AudioRecordingConfig config, QString path) = 0;
  // Stops and restarts taking samples; the file's timeline has no gap where the pause was.
  virtual QCoro::Task<void> pause() = 0;
  virtual QCoro::Task<void> resume() = 0;
  // Completes the file and returns its path; none when nothing was being recorded. The file then
  // belongs to the caller. With a `length` in seconds (the recording's own measure of how long it
  // ran), the file holds exactly that much: what the input handed on past it is left out, and a
  // shortfall ends in silence, so that every player reads the length the note was given.
  virtual QCoro::Task<std::optional<QString>> stop(std::optional<double> length) = 0;
  // Stops recording and deletes the file.
  virtual QCoro::Task<void> cancel() = 0;
  // Cancels any recording and releases the input; the recorder is not used again.
  virtual QCoro::Task<void> dispose() = 0;

  // The input level now, in decibels relative to full scale (0 is the loudest): the peak of the
  // latest 100 ms of input. Silence (also while paused or not recording) reads kSilenceDecibels.
  virtual double amplitudeDecibels() const = 0;

  static constexpr double kSilenceDecibels = -160.0;
};

}  // namespace velmo::media
