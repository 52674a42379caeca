#pragma once

// Voice notes in the whole window without a microphone: the composers' recorders write through a
// fake platform recorder into a private folder, their levels and clocks move only when the test
// moves them (with a changing input level, as a voice would), and the review player plays on a
// fake engine.
#include "features/chats/application/media/voice/fake_audio_recorder.h"
// Before the headers that open velmo::chats::media, which would shadow velmo::media in it.
#include "features/chats/application/media/voice/platform_voice_recorder.h"
#include "features/chats/application/media/voice/voice_recording_providers.h"

#include "core/async/timers.h"
#include "core/state/override.h"
#include "core/time/date_time.h"
#include "features/chats/application/media/playback/fake_playback_engine.h"
#include "features/chats/application/media/playback/media_playback_providers.h"
#include "features/chats/data/media/attachment_import_providers.h"
#include "support/test_support.h"

#include <QTemporaryDir>

#include <cmath>
#include <memory>
#include <vector>

namespace velmo::test {

class FakeVoiceRecording {
 public:
  FakeVoiceRecording() = default;
  FakeVoiceRecording(const FakeVoiceRecording&) = delete;
  FakeVoiceRecording& operator=(const FakeVoiceRecording&) = delete;

  // The overrides of the window's scope that route every composer's recording through the fakes.
  std::vector<state::Override> overrides() const {
    std::shared_ptr<async::FakeTimers> fake = timers;
    const QString folder = _folder.path();
    chats::VoiceRecorderFactory recorders = [fake, script = script, clock = clock, folder]() {
      chats::PlatformVoiceRecorder::Hooks hooks;
      hooks.createRecorder = [script] { return std::make_unique<chats::voice_test::FakeAudioRecorder>(script); };
      hooks.temporaryDirectory = [folder] { return folder; };
      return std::shared_ptr<chats::VoiceRecorder>(chats::PlatformVoiceRecorder::create(fake, clock, std::move(hooks)));
    };
    chats::media::MediaPlaybackEngineFactory engines = [](bool video) {
      auto engine = std::make_shared<FakePlaybackEngine>(video);
      engine->reportedDuration = 3'000'000;
      return std::shared_ptr<velmo::media::MediaPlaybackEngine>(engine);
    };
    return {chats::voiceRecorderFactoryProvider.overrideWithValue(recorders),
            chats::voiceRecordingClocksProvider.overrideWithValue(
                chats::VoiceRecordingController::Clocks{fake, [fake] { return fake->now() * 1000; }}),
            chats::media::mediaPlaybackEngineFactoryProvider.overrideWithValue(engines),
            chats::mediaPreviewFilesProvider.overrideWithValue(std::shared_ptr<chats::MediaPreviewFiles>(previews))};
  }

  // Moves the recording on by `ms`, the input level rising and falling as speech does.
  void speak(qint64 ms) {
    for (qint64 done = 0; done < ms; done += 100) {
      const double swing = std::sin(double(_step) * 0.7) * std::sin(double(_step) * 0.23);
      script->decibels = -32 + 26 * swing;
      ++_step;
      advanceInSteps(*timers, std::min<qint64>(100, ms - done));
    }
  }
  // Moves the timers on with the input silent (lets a finished or cancelled recording end).
  void advance(qint64 ms) {
    script->decibels = velmo::media::AudioRecorder::kSilenceDecibels;
    advanceInSteps(*timers, ms);
  }

  std::shared_ptr<async::FakeTimers> timers = std::make_shared<async::FakeTimers>();
  std::shared_ptr<chats::voice_test::PlatformScript> script = std::make_shared<chats::voice_test::PlatformScript>();
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(DateTime::utc(2026, 6, 10, 10));
  std::shared_ptr<FakePreviewFiles> previews = std::make_shared<FakePreviewFiles>();

 private:
  QTemporaryDir _folder;
  int _step = 0;
};

}  // namespace velmo::test
