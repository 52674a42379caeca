#pragma once

// What an image view asks the decode pipeline for: the physical size of its box, how the image is
// fitted into it and the budget of a decoded image; and the rule that turns these and the
// source's size into the size to decode at.

#include <QSize>
#include <QSizeF>
#include <QtGlobal>

#include <optional>

namespace velmo::chats::media {

// How an image fills its box: `contain` shows all of it (letterboxed), `cover` fills the box and
// crops what sticks out (centred).
enum class MediaBoxFit { contain, cover };

// The part of the source that is shown and the size it is shown at, both in the source's and the
// box's own units; empty when either size is empty.
struct MediaFittedSizes {
  QSizeF source;
  QSizeF destination;
};
MediaFittedSizes mediaFittedSizes(MediaBoxFit fit, QSizeF source, QSizeF box);

// The decode budget: the longest side and the area a decoded image may have.
class MediaImageDecodePolicy {
 public:
  MediaImageDecodePolicy(int maxDimension, qint64 maxPixels) : _maxDimension(maxDimension), _maxPixels(maxPixels) {}

  // The size to decode at, in whole pixels: the source fitted into the display box, never larger
  // than the source, then scaled into the budget; each side floored and kept within
  // 1..maxDimension. Without a source size the display size is used.
  QSize decodeBounds(MediaBoxFit fit, std::optional<QSize> source, QSizeF display) const;

  int maxDimension() const { return _maxDimension; }
  qint64 maxPixels() const { return _maxPixels; }

 private:
  int _maxDimension;
  qint64 _maxPixels;
};

// One view's request, in physical pixels. Equal when all five fields are.
struct MediaImageDecodeRequest {
  int displayWidth = 0;
  int displayHeight = 0;
  MediaBoxFit fit = MediaBoxFit::contain;
  int maxDimension = 4096;
  qint64 maxPixels = 4194304;

  MediaImageDecodePolicy policy() const { return {maxDimension, maxPixels}; }
  // The decode size for a source of this size (none when unknown).
  QSize decodeSize(std::optional<QSize> source) const {
    return policy().decodeBounds(fit, source, QSizeF(displayWidth, displayHeight));
  }

  friend bool operator==(const MediaImageDecodeRequest&, const MediaImageDecodeRequest&) = default;
};

size_t qHash(const MediaImageDecodeRequest& request, size_t seed = 0);

}  // namespace velmo::chats::media
