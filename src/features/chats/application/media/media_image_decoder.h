#pragma once

// Decoding encoded image bytes with QImageReader, sized for display. Runs on a worker thread: it
// touches no QObject of the caller and checks, between its steps, whether the work is still
// wanted. Still images keep nothing but their frame; animated ones keep a frame reader that
// decodes the next frames on demand (and loops with a fresh reader at the end).

#include "features/chats/application/media/media_image_cancellation.h"
#include "features/chats/application/media/media_image_request.h"

#include <QByteArray>
#include <QImage>
#include <QSize>

#include <memory>

class QBuffer;
class QImageReader;

namespace velmo::chats::media {

struct MediaImageFrame {
  QImage image;
  int durationMs = 0;  // as the file says; 0 when it says nothing
};

// The frames of one animated image at one size. Used by one thread at a time.
class MediaImageFrameReader {
 public:
  // Continues `reader` (reading `buffer`, over `bytes`), which has read `position` frames.
  MediaImageFrameReader(QByteArray bytes, QSize scaledSize, int frameCount, std::unique_ptr<QBuffer> buffer,
                        std::unique_ptr<QImageReader> reader, int position);
  ~MediaImageFrameReader();
  MediaImageFrameReader(const MediaImageFrameReader&) = delete;
  MediaImageFrameReader& operator=(const MediaImageFrameReader&) = delete;

  // The frame after the last one read; after the last frame, the first again. Throws FormatError
  // when a frame cannot be decoded.
  MediaImageFrame readNext();
  int frameCount() const { return _frameCount; }

 private:
  void restart();

  QByteArray _bytes;
  QSize _scaledSize;  // before the file's orientation is applied
  int _frameCount;
  int _position = 0;
  std::unique_ptr<QBuffer> _buffer;
  std::unique_ptr<QImageReader> _reader;
};

struct MediaImageDecoded {
  MediaImageFrame first;
  QSize sourceSize;  // as shown (the file's orientation applied)
  int frameCount = 1;
  int repetitionCount = 0;  // -1: for ever
  std::shared_ptr<MediaImageFrameReader> frames;  // only for two or more frames
};

// Decodes the first frame at the request's size for this source. Throws MediaImageCancelled when
// `activity` ends, MediaImageAnimationLimit for two or more frames beyond the budget, and
// FormatError "Image could not be decoded" for bytes that are no image it can read.
MediaImageDecoded decodeMediaImage(const QByteArray& bytes, const MediaImageDecodeRequest& request,
                                   const MediaImageActivity& activity);

// The most memory one decoded image may take (QImageReader refuses larger ones).
inline constexpr int kMediaImageAllocationLimitMiB = 128;

}  // namespace velmo::chats::media
