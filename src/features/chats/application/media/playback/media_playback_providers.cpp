/*
 * Builds the players' shared services as providers that feed each other. The audio output and the
 * timers go into the engine factory, which the audio-only factory wraps; that one, the file access
 * and the coordinator go into the shared audio player. Because these links use ref.watch,
 * replacing a service also replaces what was built on it. readPlaybackServices() gives a single
 * lifecycle the same engine factory and timers.
 */
#include "features/chats/application/media/playback/media_playback_providers.h"

#include "core/media/media_module.h"
#include "core/platform/platform_providers.h"
#include "core/state/provider_scope.h"
#include "features/chats/data/media/attachment_import_providers.h"
#include "features/chats/data/media/attachment_repository_provider.h"
#include "features/chats/data/media/cache/media_file_cache_provider.h"

namespace velmo::chats::media {

const state::Provider<QString> mediaAudioOutputProvider{state::Lifetime::kept,
                                                        [](state::Ref&) { return QString(); }};

const state::Provider<MediaPlaybackEngineFactory> mediaPlaybackEngineFactoryProvider{
    state::Lifetime::kept, [](state::Ref& ref) -> MediaPlaybackEngineFactory {
      const QString audioOutput = ref.watch(mediaAudioOutputProvider);
      const std::shared_ptr<async::TimerService> timers = ref.watch(platform::timerServiceProvider);
      // Captures values, not `ref`, so the factory can be called long after this function has
      // returned.
      return [audioOutput, timers](bool video) -> std::shared_ptr<MediaPlaybackEngine> {
        return velmo::media::createPlaybackEngine(
            velmo::media::MediaPlaybackEngineOptions{video, audioOutput, timers, std::nullopt});
      };
    }};

const state::Provider<std::shared_ptr<MediaPlaybackCoordinator>> mediaPlaybackCoordinatorProvider{
    state::Lifetime::kept, [](state::Ref& ref) {
      // The value is not used; watching it makes a new coordinator when the repository is
      // replaced.
      ref.watch(attachmentRepositoryProvider);
      std::shared_ptr<MediaPlaybackCoordinator> coordinator = MediaPlaybackCoordinator::create();
      ref.onDispose([coordinator] { coordinator->dispose(); });
      return coordinator;
    }};

const state::Provider<std::shared_ptr<MediaFileAccess>> mediaFileAccessProvider{
    state::Lifetime::kept,
    [](state::Ref& ref) -> std::shared_ptr<MediaFileAccess> { return ref.watch(mediaFileCacheProvider); }};

const state::Provider<AudioEngineFactory> audioEngineFactoryProvider{
    state::Lifetime::kept, [](state::Ref& ref) -> AudioEngineFactory {
      MediaPlaybackEngineFactory factory = ref.watch(mediaPlaybackEngineFactoryProvider);
      return [factory] { return factory(false); };
    }};

const state::Provider<std::shared_ptr<AudioPlaybackController>> audioPlaybackProvider{
    state::Lifetime::kept, [](state::Ref& ref) {
      // The first three are watched, so a new one rebuilds the player. The application lifecycle
      // is only read: a change there must not replace a player in use.
      AudioPlaybackController::Inputs inputs{ref.watch(mediaFileAccessProvider), ref.watch(audioEngineFactoryProvider),
                                             ref.watch(mediaPlaybackCoordinatorProvider),
                                             ref.read(platform::appLifecycleProvider)};
      std::shared_ptr<AudioPlaybackController> controller = std::make_shared<AudioPlaybackController>(std::move(inputs));
      ref.onDispose([controller] { controller->dispose(); });
      return controller;
    }};

// Leaves the coordinator and the item's own fields to the caller. The coordinator must be set,
// since the lifecycle calls it both to play and to release.
void readPlaybackServices(state::ProviderScope& scope, MediaPlaybackLifecycle::Inputs& inputs) {
  inputs.engineFactory = scope.read(mediaPlaybackEngineFactoryProvider);
  inputs.previewFiles = scope.read(mediaPreviewFilesProvider);
  inputs.timers = scope.read(platform::timerServiceProvider);
}

}  // namespace velmo::chats::media
