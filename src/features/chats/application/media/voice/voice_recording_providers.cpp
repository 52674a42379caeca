/*
 * Sets up what voice recording takes from the providers: a factory of recorders and the clocks of
 * the recording controller. Both use the same chat timer provider.
 */
#include "features/chats/application/media/voice/voice_recording_providers.h"

#include "core/storage/storage_providers.h"
#include "features/chats/application/chat_services.h"
#include "features/chats/application/media/voice/platform_voice_recorder.h"

namespace velmo::chats {

const state::Provider<VoiceRecorderFactory> voiceRecorderFactoryProvider{
    state::Lifetime::kept, [](state::Ref& ref) -> VoiceRecorderFactory {
      auto timers = ref.read(chatTimerServiceProvider);
      auto clock = ref.read(chatClockProvider);
      auto directories = ref.read(storage::appDirectoriesProvider);
      // The services are read when the provider builds and captured by value, so the factory can
      // be called later without the ref.
      return [timers, clock, directories]() -> std::shared_ptr<VoiceRecorder> {
        PlatformVoiceRecorder::Hooks hooks;
        // The directory is looked up when the hook runs, not when the recorder is made.
        hooks.temporaryDirectory = [directories] { return directories->temporaryDirectory(); };
        return PlatformVoiceRecorder::create(timers, clock, std::move(hooks));
      };
    }};

const state::Provider<VoiceRecordingController::Clocks> voiceRecordingClocksProvider{
    state::Lifetime::kept, [](state::Ref& ref) -> VoiceRecordingController::Clocks {
      return VoiceRecordingController::Clocks::system(ref.read(chatTimerServiceProvider));
    }};

}  // namespace velmo::chats
