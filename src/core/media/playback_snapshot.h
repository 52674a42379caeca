#pragma once

#include <QMetaType>
#include <QtGlobal>

namespace velmo::media {

// Where one media item stands: what players hand to each other (the inline player to the gallery
// and back), and what a playback restores when it opens.
struct MediaPlaybackSnapshot {
  qint64 position = 0;   // microseconds from the start
  bool playing = false;  // whether the item was playing
  double rate = 1.0;     // playback speed; 1 is normal speed
  double volume = 100.0;  // 0 to 100

  MediaPlaybackSnapshot withPlaying(bool value) const {
    MediaPlaybackSnapshot copy = *this;
    copy.playing = value;
    return copy;
  }
  bool operator==(const MediaPlaybackSnapshot&) const = default;
};

}  // namespace velmo::media

Q_DECLARE_METATYPE(velmo::media::MediaPlaybackSnapshot)
