// The media module's entry: the one symbol it exports (see media_module_entry.h). Compiled into
// the module alone; the rest of the module is the native media unit of this folder and of
// recording/.
#include "core/media/media_kit_playback_engine.h"
#include "core/media/media_module_entry.h"
#include "core/media/mpv_media_player.h"
#include "core/media/mpv_video_output.h"
#include "core/media/recording/microphone_recorder.h"

namespace velmo::media::detail {
namespace {

std::unique_ptr<MediaPlayer> createPlayer(QList<MediaPlayer::Option> options) {
  return std::make_unique<MpvMediaPlayer>(std::move(options));
}

std::unique_ptr<MediaPlaybackEngine> createEngine(MediaPlaybackEngineOptions options) {
  return std::make_unique<MediaKitPlaybackEngine>(std::move(options));
}

std::unique_ptr<AudioRecorder> createRecorder() { return std::make_unique<MicrophoneRecorder>(); }

const MediaModuleFactories kFactories{
    kMediaModuleBuildStamp,
    {&MpvMediaPlayer::staticMetaObject, &MediaKitPlaybackEngine::staticMetaObject, &MpvVideoOutput::staticMetaObject},
    createPlayer,
    createEngine,
    createRecorder};

}  // namespace
}  // namespace velmo::media::detail

extern "C" __attribute__((visibility("default"))) const velmo::media::detail::MediaModuleFactories*
velmo_media_module_entry() {
  return &velmo::media::detail::kFactories;
}
