#pragma once

#include "features/chats/domain/prepared_attachment.h"

#include <QCoroTask>

#include <exception>
#include <functional>
#include <memory>

namespace velmo::chats {

// Ends the input-level reports of one subscription. Cancelling may fail (the controller then stops
// trusting the levels of that recording).
class VoiceAmplitudeSubscription {
 public:
  virtual ~VoiceAmplitudeSubscription() = default;
  virtual void cancel() = 0;
};

// Receives the input level in decibels relative to full scale (0 is the loudest) on the
// recorder's thread. After an error no report follows.
struct VoiceAmplitudeListener {
  std::function<void(double decibels)> onLevel;
  std::function<void(std::exception_ptr error)> onError;
};

// Records voice notes from the microphone. Failures are VoiceRecordingError values (other errors
// can occur; their callers decide their kind).
class VoiceRecorder {
 public:
  virtual ~VoiceRecorder() = default;

  // Begins recording into a new temporary file.
  virtual QCoro::Task<void> start() = 0;
  virtual QCoro::Task<void> pause() = 0;
  virtual QCoro::Task<void> resume() = 0;
  // Ends the recording and hands it over as a voice draft of `seconds` (the caller's measure of
  // the recorded time, which goes into the draft).
  virtual QCoro::Task<AttachmentDraft> stop(double seconds) = 0;
  // Stops and discards the current recording.
  virtual QCoro::Task<void> cancel() = 0;
  // Throws when the levels cannot be subscribed to.
  virtual std::unique_ptr<VoiceAmplitudeSubscription> amplitudeDecibels(VoiceAmplitudeListener listener) = 0;
  // Releases the platform recorder; later calls share the first one's result.
  virtual QCoro::Task<void> dispose() = 0;
};

// Makes a new recorder; one per composer.
using VoiceRecorderFactory = std::function<std::shared_ptr<VoiceRecorder>()>;

}  // namespace velmo::chats
