// Any bytes through the image decode path, as stored attachments reach it: decoding either fails
// with its documented errors or gives a frame within the request's budget, and an animated result
// keeps giving frames of that size as it advances and loops. Qt's image readers refuse to allocate
// more than the decoder's limit, which bounds the memory a hostile file can make it take. The same
// bytes also go through what importing a chosen file asks of them (its size and thumbnail): that
// fails with its FormatError or tells a size of at least a pixel and a thumbnail within its side.
//
// Real images come from the test images library, not from committed files: at start-up the target
// makes small PNG, JPEG (also turned by its EXIF orientation), WebP, BMP, TIFF and animated GIF
// images, cut and bit-flipped copies of them, and runs them all through itself. With
// VELMO_FUZZ_WRITE_SEEDS=<folder> it also writes them there, as a starting corpus for libFuzzer.

#include "features/chats/application/media/media_image_decoder.h"
#include "features/chats/application/media/media_test_images.h"
#include "features/chats/data/media/media_thumbnails.h"
#include "fuzz/replay/fuzz_check.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <cstdint>
#include <memory>

namespace {

using namespace velmo;
using namespace velmo::chats::media;

constexpr MediaImageDecodeRequest kRequest{300, 200, MediaBoxFit::contain, 512, 131072};

void checkFrame(const QImage& image) {
  VELMO_FUZZ_CHECK(!image.isNull());
  VELMO_FUZZ_CHECK(image.width() >= 1 && image.height() >= 1);
  VELMO_FUZZ_CHECK(image.width() <= kRequest.maxDimension && image.height() <= kRequest.maxDimension);
  // The budget's area, give or take the rounding of each side.
  VELMO_FUZZ_CHECK(qint64(image.width()) * image.height() <= kRequest.maxPixels + 2 * kRequest.maxDimension);
}

void decode(const QByteArray& bytes) {
  try {
    const MediaImageDecoded decoded = decodeMediaImage(bytes, kRequest, MediaImageActivity{});
    checkFrame(decoded.first.image);
    VELMO_FUZZ_CHECK(decoded.frameCount >= 1);
    VELMO_FUZZ_CHECK(bool(decoded.frames) == (decoded.frameCount >= 2));
    if (decoded.frames) {
      // Beyond the end and round again.
      const int steps = std::min(decoded.frameCount + 2, 8);
      for (int i = 0; i < steps; ++i) {
        const MediaImageFrame frame = decoded.frames->readNext();
        checkFrame(frame.image);
        VELMO_FUZZ_CHECK(frame.image.size() == decoded.first.image.size());
      }
    }
  } catch (const FormatError&) {
  } catch (const MediaImageAnimationLimit&) {
  }
}

void describe(const QByteArray& bytes) {
  using velmo::chats::MediaThumbnailGenerator;
  try {
    const velmo::chats::ImageDescription description = MediaThumbnailGenerator::describeImageNow(bytes);
    VELMO_FUZZ_CHECK(description.width >= 1 && description.height >= 1);
    if (description.thumbnail) {
      QImage thumbnail;
      VELMO_FUZZ_CHECK(thumbnail.loadFromData(*description.thumbnail, "PNG"));
      VELMO_FUZZ_CHECK(thumbnail.width() >= 1 && thumbnail.height() >= 1);
      VELMO_FUZZ_CHECK(std::max(thumbnail.width(), thumbnail.height()) <= MediaThumbnailGenerator::kMaxSide);
    }
  } catch (const FormatError&) {
  }
}

QList<QByteArray> generatedSeeds() {
  using namespace velmo::chats::media::test;
  const QImage picture = patternImage(QSize(48, 32));
  QList<QByteArray> stills{encodeImage(picture, "png"), encodeImage(picture, "jpeg"),
                           encodeImage(picture, "jpeg", QImageIOHandler::TransformationRotate90),
                           encodeImage(picture, "webp"), encodeImage(picture, "bmp"), encodeImage(picture, "tiff")};
  QList<GifFrame> frames;
  for (const QColor& colour : {QColor(Qt::red), QColor(Qt::green), QColor(Qt::blue)}) {
    frames.push_back({flatImage(QSize(24, 16), colour), 30});
  }
  stills.push_back(encodeGif(frames, 1));
  stills.push_back(encodeGif(frames, std::nullopt));
  QList<QByteArray> seeds = stills;
  for (const QByteArray& bytes : stills) {
    seeds.push_back(bytes.left(bytes.size() / 2));
    QByteArray flipped = bytes;
    for (qsizetype at = 16; at < flipped.size(); at += 37) flipped[at] = char(flipped[at] ^ 0x5a);
    seeds.push_back(flipped);
  }
  return seeds;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  // Image format plugins are found through the application's library paths.
  static QCoreApplication app(*argc, *argv);
  const QList<QByteArray> seeds = generatedSeeds();
  const QString folder = qEnvironmentVariable("VELMO_FUZZ_WRITE_SEEDS");
  if (!folder.isEmpty()) QDir().mkpath(folder);
  for (qsizetype i = 0; i < seeds.size(); ++i) {
    decode(seeds[i]);
    describe(seeds[i]);
    if (folder.isEmpty()) continue;
    QFile file(QStringLiteral("%1/generated-%2").arg(folder).arg(i));
    if (file.open(QIODevice::WriteOnly)) file.write(seeds[i]);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  decode(bytes);
  describe(bytes);
  return 0;
}
