/*
 * Gives recording failures their messages and carries them through exceptions. The error's
 * constructor passes the text to its base class and keeps the enum value, which
 * voiceRecordingFailureOf later gets back out of a captured exception.
 */
#include "features/chats/application/media/voice/voice_recording_failure.h"

namespace velmo::chats {
namespace {

QString messageOf(VoiceRecordingFailure failure) {
  switch (failure) {
    case VoiceRecordingFailure::permission:
      return QStringLiteral("Microphone permission denied");
    case VoiceRecordingFailure::device:
      return QStringLiteral("Recording device failed");
    case VoiceRecordingFailure::start:
      return QStringLiteral("Recording could not start");
    case VoiceRecordingFailure::finish:
      return QStringLiteral("Recording could not be finished");
  }
  return QStringLiteral("Recording failed");
}

}  // namespace

VoiceRecordingError::VoiceRecordingError(VoiceRecordingFailure failure)
    : VelmoError(messageOf(failure)), _failure(failure) {}

VoiceRecordingFailure voiceRecordingFailureOf(std::exception_ptr error, VoiceRecordingFailure otherwise) noexcept {
  // Rethrowing a null exception_ptr is undefined, so a missing error is answered before the try.
  if (!error) return otherwise;
  try {
    std::rethrow_exception(error);
  } catch (const VoiceRecordingError& failure) {
    return failure.failure();
  } catch (...) {
    return otherwise;
  }
}

}  // namespace velmo::chats
