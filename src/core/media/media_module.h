#pragma once

#include "core/errors/errors.h"
#include "core/media/media_player.h"
#include "core/media/playback_engine.h"
#include "core/media/recording/audio_recorder.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

// The native media unit (the libmpv binding, the video output and the playback engine over it, the
// voice recorder with its AAC encoder) is built as a module of its own, the media module, which is
// loaded the first time one of the functions below is called. A program that shows no media never
// maps libmpv, libav, Qt Multimedia or the sound and video-decoding libraries they bring, and the
// signed-in window costs what it did before media.
//
// The module is looked for next to the executable (the build folder, a copied application
// folder), then in the install folder below the executable's (bin/../lib/velmo), then by its file
// name alone, which the dynamic loader finds through the program's run path (test programs of the
// build tree) and the library path. A module that cannot be found, loaded or that comes from
// another build fails every call with MediaModuleError; why is logged once (category
// "velmo.media.module").
//
// The module's classes derive from the interfaces that the program itself holds (MediaPlayer,
// MediaPlaybackEngine, VideoOutput): the program exports their symbols, and the module, which does
// not contain them, takes them from the program when it is loaded. qobject_cast and the meta-object
// system therefore see one class on both sides.
namespace velmo::media {

class MediaModuleError : public UnsupportedError {
 public:
  using UnsupportedError::UnsupportedError;
};

// A libmpv player with the hardened options and then `options` (see MpvMediaPlayer).
std::unique_ptr<MediaPlayer> createMediaPlayer(QList<MediaPlayer::Option> options = {});
// The playback engine over one libmpv player (see MediaKitPlaybackEngine).
std::unique_ptr<MediaPlaybackEngine> createPlaybackEngine(MediaPlaybackEngineOptions options);
// The desktop's voice recorder: the default audio input into an AAC-LC M4A file.
std::unique_ptr<AudioRecorder> createMicrophoneRecorder();

// Whether this process has loaded the media module.
bool isMediaModuleLoaded();

namespace detail {

// The places the module is looked for, in order (see above).
QStringList mediaModuleCandidates(const QString& executableDirectory);

// Opens the first of `candidates` that exists (an absolute path) or that the dynamic loader finds
// (a bare file name) and that comes from this build; what went wrong with each is logged, and
// MediaModuleError thrown when none will do. Every call tries again; the functions above open the
// module once and keep it.
struct MediaModuleFactories;
const MediaModuleFactories& openMediaModule(const QStringList& candidates);

}  // namespace detail

}  // namespace velmo::media
