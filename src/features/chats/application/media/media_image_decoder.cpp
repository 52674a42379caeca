#include "features/chats/application/media/media_image_decoder.h"

#include <QBuffer>
#include <QImageIOHandler>
#include <QImageReader>

namespace velmo::chats::media {

namespace {

[[noreturn]] void undecodable() { throw FormatError(QStringLiteral("Image could not be decoded")); }

// A reader over `buffer` that applies the file's orientation. The buffer is freed from its thread:
// the reader moves between worker threads and may be destroyed on any of them.
std::unique_ptr<QImageReader> openReader(const QByteArray& bytes, std::unique_ptr<QBuffer>& buffer) {
  buffer = std::make_unique<QBuffer>();
  buffer->setData(bytes);
  buffer->open(QIODevice::ReadOnly);
  buffer->moveToThread(nullptr);
  auto reader = std::make_unique<QImageReader>(buffer.get());
  reader->setDecideFormatFromContent(true);
  reader->setAutoTransform(true);
  reader->setAllocationLimit(kMediaImageAllocationLimitMiB);
  return reader;
}

bool swapsSides(const QImageReader& reader) {
  return reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
}

// In the format the scene graph uploads without converting.
QImage displayable(QImage image) {
  const QImage::Format format = image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
  return image.format() == format ? image : image.convertToFormat(format);
}

}  // namespace

MediaImageFrameReader::MediaImageFrameReader(QByteArray bytes, QSize scaledSize, int frameCount,
                                             std::unique_ptr<QBuffer> buffer, std::unique_ptr<QImageReader> reader,
                                             int position)
    : _bytes(std::move(bytes)),
      _scaledSize(scaledSize),
      _frameCount(frameCount),
      _position(position),
      _buffer(std::move(buffer)),
      _reader(std::move(reader)) {}

MediaImageFrameReader::~MediaImageFrameReader() {
  _reader.reset();  // before the device it reads
  _buffer.reset();
}

void MediaImageFrameReader::restart() {
  _reader.reset();
  _reader = openReader(_bytes, _buffer);
  if (_scaledSize.isValid()) _reader->setScaledSize(_scaledSize);
  _position = 0;
}

MediaImageFrame MediaImageFrameReader::readNext() {
  // Frames are counted by the file's image count: some readers keep answering canRead() after
  // their last frame.
  if (!_reader || _position >= _frameCount) restart();
  QImage image = _reader->read();
  if (image.isNull()) undecodable();
  ++_position;
  return {displayable(std::move(image)), _reader->nextImageDelay()};
}

MediaImageDecoded decodeMediaImage(const QByteArray& bytes, const MediaImageDecodeRequest& request,
                                   const MediaImageActivity& activity) {
  activity.check();
  std::unique_ptr<QBuffer> buffer;
  std::unique_ptr<QImageReader> reader = openReader(bytes, buffer);
  const QSize stored = reader->size();  // before the orientation
  const bool swap = swapsSides(*reader);
  activity.check();

  // Frames beyond the first need the size up front (to be read at the first one's size); a reader
  // that cannot tell it shows the first frame only. An empty size (a GIF image zero pixels high)
  // tells nothing either: the frames would be read at whatever size each one claims.
  const bool sized = stored.isValid() && !stored.isEmpty();
  const int frameCount = sized ? std::max(reader->imageCount(), 1) : 1;
  if (frameCount > 1 &&
      (stored.width() > request.maxDimension || stored.height() > request.maxDimension ||
       qint64(stored.width()) * stored.height() > request.maxPixels)) {
    throw MediaImageAnimationLimit();
  }

  MediaImageDecoded decoded;
  decoded.frameCount = frameCount;
  decoded.repetitionCount = frameCount > 1 ? reader->loopCount() : 0;
  QSize scaled;
  if (sized) {
    decoded.sourceSize = swap ? stored.transposed() : stored;
    const QSize target = request.decodeSize(decoded.sourceSize);
    scaled = swap ? target.transposed() : target;
    reader->setScaledSize(scaled);
  }
  activity.check();

  QImage image = reader->read();
  if (image.isNull()) undecodable();
  decoded.first.durationMs = reader->nextImageDelay();
  if (!scaled.isValid()) {
    // A reader that could not tell the size beforehand: scale what it decoded.
    decoded.sourceSize = image.size();
    const QSize target = request.decodeSize(image.size());
    if (target != image.size()) image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  }
  // Abandoned meanwhile: the frame is dropped here.
  activity.check();
  decoded.first.image = displayable(std::move(image));
  if (frameCount > 1) {
    decoded.frames =
        std::make_shared<MediaImageFrameReader>(bytes, scaled, frameCount, std::move(buffer), std::move(reader), 1);
  }
  return decoded;
}

}  // namespace velmo::chats::media
