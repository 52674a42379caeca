#pragma once

#include "core/state/providers.h"
#include "features/chats/application/media/voice/voice_recorder.h"
#include "features/chats/application/media/voice/voice_recording_controller.h"

namespace velmo::chats {

// Makes the voice recorders of the composers: a PlatformVoiceRecorder over the microphone,
// recording into the application's temporary directory, its levels paced by the chat timers.
// Tests override it with a factory of fakes, or build PlatformVoiceRecorder over a fake platform
// recorder.
extern const state::Provider<VoiceRecorderFactory> voiceRecorderFactoryProvider;

// The tick timer and stopwatch clock of the recording controllers: the chat timers and the
// system's monotonic clock. Tests override it with FakeTimers and a clock that follows them.
extern const state::Provider<VoiceRecordingController::Clocks> voiceRecordingClocksProvider;

}  // namespace velmo::chats
