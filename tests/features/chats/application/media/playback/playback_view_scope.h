#pragma once

// The provider scope of a test that shows media players: its timers, lifecycle and preview files
// are the test's fakes, and every player gets a fake engine of its own, kept in `engines`, that
// reports the duration `duration()` answers when it is made.

#include "core/async/timers.h"
#include "core/platform/app_lifecycle.h"
#include "core/platform/platform_providers.h"
#include "core/state/provider_scope.h"
#include "features/chats/application/media/playback/fake_playback_engine.h"
#include "features/chats/application/media/playback/media_playback_providers.h"
#include "features/chats/data/media/attachment_import_providers.h"

#include <functional>
#include <memory>
#include <vector>

namespace velmo::test {

inline std::unique_ptr<state::ProviderScope> playbackViewScope(
    std::shared_ptr<async::FakeTimers> timers, std::shared_ptr<platform::FakeAppLifecycle> lifecycle,
    std::shared_ptr<FakePreviewFiles> previews, std::vector<std::shared_ptr<FakePlaybackEngine>>& engines,
    std::function<qint64()> duration) {
  chats::media::MediaPlaybackEngineFactory factory = [&engines, duration = std::move(duration)](bool video) {
    auto engine = std::make_shared<FakePlaybackEngine>(video);
    engine->reportedDuration = duration();
    engines.push_back(engine);
    return engine;
  };
  return std::make_unique<state::ProviderScope>(std::vector<state::Override>{
      platform::timerServiceProvider.overrideWithValue(std::shared_ptr<async::TimerService>(std::move(timers))),
      platform::appLifecycleProvider.overrideWithValue(std::shared_ptr<platform::AppLifecycle>(std::move(lifecycle))),
      chats::media::mediaPlaybackEngineFactoryProvider.overrideWithValue(factory),
      chats::media::mediaPlaybackCoordinatorProvider.overrideWithValue(chats::media::MediaPlaybackCoordinator::create()),
      chats::mediaPreviewFilesProvider.overrideWithValue(std::shared_ptr<chats::MediaPreviewFiles>(std::move(previews)))});
}

}  // namespace velmo::test
