#pragma once

#include "core/state/providers.h"
#include "features/chats/application/media/playback/audio_playback_controller.h"
#include "features/chats/application/media/playback/media_playback_coordinator.h"
#include "features/chats/application/media/playback/media_playback_lifecycle.h"
#include "features/chats/data/media/cache/media_file_access.h"

#include <QString>

#include <memory>

namespace velmo::chats::media {

// libmpv's audio output for every playback engine; empty keeps libmpv's choice. Tests and the
// screenshot harness override it with "null".
extern const state::Provider<QString> mediaAudioOutputProvider;

// Makes playback engines (the media module's, loaded on the first) with the audio output above and the timers of
// `platform::timerServiceProvider`, on the video path that matches the scene graph.
extern const state::Provider<MediaPlaybackEngineFactory> mediaPlaybackEngineFactoryProvider;

// The one coordinator of the audio and video players. Another account (a new attachment store)
// gets a new one; the old one is disposed and never starts anything again.
extern const state::Provider<std::shared_ptr<MediaPlaybackCoordinator>> mediaPlaybackCoordinatorProvider;

// Stored attachments as local files for the players: the session's media file cache (another
// account brings another one).
extern const state::Provider<std::shared_ptr<MediaFileAccess>> mediaFileAccessProvider;

// Makes the audio-only engine of the shared audio player (the playback engine without video).
extern const state::Provider<AudioEngineFactory> audioEngineFactoryProvider;

// The shared audio player of voice notes and audio files, over the file access, the audio engine
// factory and the coordinator above (another account brings another one; the old one is disposed
// and releases its engine and lease). It pauses when the application leaves the foreground.
extern const state::Provider<std::shared_ptr<AudioPlaybackController>> audioPlaybackProvider;

// Fills the services of a lifecycle's inputs from `scope`: the engine factory, the preview files
// of the attachment store and the timers.
void readPlaybackServices(state::ProviderScope& scope, MediaPlaybackLifecycle::Inputs& inputs);

}  // namespace velmo::chats::media
