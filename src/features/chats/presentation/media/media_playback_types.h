#pragma once

#include "features/chats/application/media/playback/media_playback_handle.h"

#include <QtQml/qqml.h>

namespace velmo::chats::media {

// The owner's handle on a playback, as QML names it: owners create one
// (`MediaPlaybackHandle { id: handle }`) and pass it to their players.
struct MediaPlaybackHandleForeign {
  Q_GADGET
  QML_FOREIGN(velmo::chats::media::MediaPlaybackHandle)
  QML_NAMED_ELEMENT(MediaPlaybackHandle)
};

}  // namespace velmo::chats::media
