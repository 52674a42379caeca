#pragma once

#include "core/media/media_player.h"
#include "core/media/playback_engine.h"
#include "core/media/recording/audio_recorder.h"

#include <QList>

#include <memory>

// What the media module hands to the program that loads it: one exported C function returning a
// table of factories. The loader (media_module.cpp) and the module's entry (media_module_main.cpp)
// are compiled from the same tree; the table carries the build's stamp, and the loader refuses a
// module whose stamp differs (a module left over from another build or version).
namespace velmo::media::detail {

// The module's classes that derive from the program's interfaces: the player (MediaPlayer), the
// engine (MediaPlaybackEngine) and the video output (VideoOutput), in this order.
inline constexpr int kMediaModuleClassCount = 3;

struct MediaModuleFactories {
  const char* buildStamp;
  const QMetaObject* derivedClasses[kMediaModuleClassCount];
  std::unique_ptr<MediaPlayer> (*createPlayer)(QList<MediaPlayer::Option> options);
  std::unique_ptr<MediaPlaybackEngine> (*createPlaybackEngine)(MediaPlaybackEngineOptions options);
  std::unique_ptr<AudioRecorder> (*createMicrophoneRecorder)();
};

// The build's stamp: the project's version (given by the build to both sides) and the revision of
// this table, raised whenever the table or a type it passes changes.
#ifndef VELMO_MEDIA_MODULE_VERSION
#error "VELMO_MEDIA_MODULE_VERSION must be defined by the build"
#endif
inline constexpr char kMediaModuleBuildStamp[] = VELMO_MEDIA_MODULE_VERSION "/media-module-1";

inline constexpr char kMediaModuleEntrySymbol[] = "velmo_media_module_entry";
using MediaModuleEntry = const MediaModuleFactories* (*)();

}  // namespace velmo::media::detail
