#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QImage>
#include <QSize>

#include <optional>

namespace velmo::chats {

// What the image codec tells of encoded image bytes: the size as shown (an EXIF rotation by 90°
// swaps the sides) and a PNG thumbnail, when one is made.
struct ImageDescription {
  int width = 0;
  int height = 0;
  std::optional<QByteArray> thumbnail{};
};

// PNG thumbnails whose longer side is at most 256 pixels, decoded at that size by the codec
// (QImageReader's scaled decode), never at full size. Animated images larger than 4096 pixels on
// a side or 4,194,304 pixels in area get none, so a huge animation is never decoded for one.
class MediaThumbnailGenerator {
 public:
  static constexpr int kMaxSide = 256;
  static constexpr int kAnimatedMaxSide = 4096;
  static constexpr qint64 kAnimatedMaxPixels = 4'194'304;

  // Size and thumbnail of the bytes, decoded on a background worker. FormatError "Unreadable
  // image" when no codec reads them (HEIC/HEIF has none here).
  QCoro::Task<ImageDescription> describeImage(QByteArray bytes) const;
  // The thumbnail of a decoded frame (a video's first frame), encoded on a background worker.
  QCoro::Task<std::optional<QByteArray>> thumbnailOf(QImage frame) const;

  // The thumbnail size of a source: scaled so that its longer side is 256 (when larger), each
  // side rounded and clamped to 1..256.
  static QSize thumbnailSize(QSize source);
  // Synchronous forms of the above (any thread).
  static ImageDescription describeImageNow(const QByteArray& bytes);
  static std::optional<QByteArray> encodeThumbnail(const QImage& image);
};

}  // namespace velmo::chats
