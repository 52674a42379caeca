/*
 * Turns encoded images and decoded frames into small PNG thumbnails, and tells the shown size of
 * encoded images. The two coroutines only move their input to a background worker, where the
 * synchronous forms do the work. For encoded bytes the size is read first, then the codec decodes
 * straight to thumbnail size, and the frame goes through the same PNG step as a video frame.
 * Nothing is kept between calls.
 */
#include "features/chats/data/media/media_thumbnails.h"

#include "core/async/worker.h"
#include "core/errors/errors.h"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>
#include <cmath>

namespace velmo::chats {
namespace {

// The lower bound matters for thin strips: 10000 x 10 has scale 0.0256, so the short side rounds
// to 0 and is raised to 1.
int scaledSide(int side, double scale) {
  return std::clamp(int(std::lround(side * scale)), 1, MediaThumbnailGenerator::kMaxSide);
}

// QImageWriter quality of the PNG thumbnails: zlib level 1 of 9, since the default level costs
// several times more for a picture this small.
constexpr int kPngQuality = 80;

[[noreturn]] void unreadable() { throw FormatError(QStringLiteral("Unreadable image")); }

}  // namespace

// A 4000 x 3000 source has scale 0.064 and gives 256 x 192; a source of 256 or less on its longer
// side is not enlarged.
QSize MediaThumbnailGenerator::thumbnailSize(QSize source) {
  const int longer = std::max(source.width(), source.height());
  const double scale = longer <= kMaxSide ? 1.0 : double(kMaxSide) / longer;
  return {scaledSide(source.width(), scale), scaledSide(source.height(), scale)};
}

std::optional<QByteArray> MediaThumbnailGenerator::encodeThumbnail(const QImage& image) {
  if (image.isNull()) return std::nullopt;
  QImage scaled = image;
  if (std::max(image.width(), image.height()) > kMaxSide) {
    // The target already carries the proportions, so Qt must not fit the picture into it a second
    // time.
    scaled = image.scaled(thumbnailSize(image.size()), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  }
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  if (!scaled.save(&buffer, "PNG", kPngQuality) || png.isEmpty()) return std::nullopt;
  return png;
}

ImageDescription MediaThumbnailGenerator::describeImageNow(const QByteArray& bytes) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setAutoTransform(true);
  const QSize stored = reader.size();  // before any EXIF rotation
  if (!stored.isValid() || stored.isEmpty() || !reader.canRead()) unreadable();
  // A bit test rather than an equality: the 270° rotation and the mirrored quarter turns contain
  // this flag too.
  const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
  const QSize shown = turned ? stored.transposed() : stored;

  ImageDescription description{shown.width(), shown.height(), std::nullopt};
  const int longer = std::max(shown.width(), shown.height());
  const bool animated = reader.imageCount() > 1;
  // The area is computed in 64 bits so that large sides cannot overflow an int. 3000 x 2000 passes
  // the side limit but not the area limit, and returns with its size alone.
  if (animated && (longer > kAnimatedMaxSide || qint64(shown.width()) * shown.height() > kAnimatedMaxPixels)) {
    return description;
  }
  // The codec decodes at the thumbnail's size; it takes that size before the rotation.
  const QSize target = thumbnailSize(shown);
  // For stored 4000 x 3000 with a quarter turn, the shown size is 3000 x 4000 and the target 192 x
  // 256, so the codec is asked for 256 x 192.
  reader.setScaledSize(turned ? target.transposed() : target);
  const QImage frame = reader.read();
  // The size can be readable while the pixels are not; that fails the whole description instead of
  // returning a size alone.
  if (frame.isNull()) unreadable();
  description.thumbnail = encodeThumbnail(frame);
  return description;
}

QCoro::Task<ImageDescription> MediaThumbnailGenerator::describeImage(QByteArray bytes) const {
  auto describe = [bytes = std::move(bytes)] { return describeImageNow(bytes); };
  co_return co_await async::runInWorker(std::move(describe));
}

QCoro::Task<std::optional<QByteArray>> MediaThumbnailGenerator::thumbnailOf(QImage frame) const {
  auto encode = [frame = std::move(frame)] { return encodeThumbnail(frame); };
  co_return co_await async::runInWorker(std::move(encode));
}

}  // namespace velmo::chats
