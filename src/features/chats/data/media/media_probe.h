#pragma once

#include "core/errors/errors.h"

#include <QCoroTask>
#include <QImage>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace velmo::chats {

// A player that opens one file, paused, to tell its duration, display size and first frame.
class MediaProbePlayer {
 public:
  virtual ~MediaProbePlayer() = default;
  // Opens the file; completes once its first frame or first audio is ready. FormatError "Media
  // cannot be played" when the player gives up on the file.
  virtual QCoro::Task<void> open(QString path) = 0;
  // The duration in microseconds, when the player knows one above zero.
  virtual std::optional<qint64> duration() const = 0;
  // The first duration above zero the player reports (microseconds); fails like open() when the
  // file ends or fails first, and with StateError once disposed.
  virtual QCoro::Task<qint64> durationReported() = 0;
  // The display size of the current video (rotation applied); none for audio.
  virtual std::optional<QSize> displaySize() const = 0;
  // The current video frame; none when there is none.
  virtual QCoro::Task<std::optional<QImage>> screenshot() = 0;
  // Ends the player; everything still waiting fails.
  virtual QCoro::Task<void> dispose() = 0;
};
using MediaProbePlayerPtr = std::shared_ptr<MediaProbePlayer>;
using MediaProbePlayerFactory = std::function<MediaProbePlayerPtr()>;

// The probe of this build: a hardened libmpv player without window or audio device
// (vo=null, ao=null, pause=yes).
MediaProbePlayerPtr createMpvProbePlayer();

}  // namespace velmo::chats
