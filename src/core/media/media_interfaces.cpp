// The meta-object code of the interfaces that the program and the media module share. It is
// compiled into the program only: the module's classes derive from these very meta-objects (see
// media_module.h), so that qobject_cast and signal connections see one class on both sides.
#include "core/media/media_player.h"
#include "core/media/playback_engine.h"
#include "core/media/video_output.h"

#include "moc_media_player.cpp"
#include "moc_playback_engine.cpp"
#include "moc_video_output.cpp"
