#pragma once

#include "core/errors/errors.h"

#include <exception>

namespace velmo::chats {

// Where one voice-note recording stands.
enum class VoiceRecordingPhase { idle, preparing, recording, paused, finalizing, failed };

// What went wrong with a recording, as the voice panel tells it.
enum class VoiceRecordingFailure {
  permission,  // no microphone permission
  device,      // the microphone or recorder failed while recording, pausing, resuming, cancelling or releasing
  start,       // the recording could not start
  finish,      // the recording could not be stopped or read
};

// How a VoiceRecordingFailure travels: thrown by the recorder, kept by the controller.
class VoiceRecordingError : public VelmoError {
 public:
  explicit VoiceRecordingError(VoiceRecordingFailure failure);
  VoiceRecordingFailure failure() const noexcept { return _failure; }

 private:
  VoiceRecordingFailure _failure;
};

// The failure of a VoiceRecordingError, `otherwise` for any other error.
VoiceRecordingFailure voiceRecordingFailureOf(std::exception_ptr error, VoiceRecordingFailure otherwise) noexcept;

}  // namespace velmo::chats
