#pragma once

// A decoded image in use by one holder: the frame to show and, for an animated image, the way to
// its next frames. The holder disposes it when it stops showing it (dispose is idempotent). A lease
// is used on the GUI thread only.

#include "core/async/shared_future.h"

#include <QCoroTask>
#include <QImage>

#include <memory>
#include <optional>

namespace velmo::chats::media {

class MediaImageFrameReader;

class MediaImageLease : public std::enable_shared_from_this<MediaImageLease> {
 public:
  // A lease on `image`; `frames` (for two or more frames) decodes the next ones. A repetition count
  // of -1 repeats for ever, 0 plays once.
  MediaImageLease(QImage image, int durationMs, int frameCount = 1, int repetitionCount = 0,
                  std::shared_ptr<MediaImageFrameReader> frames = {});
  MediaImageLease(const MediaImageLease&) = delete;
  MediaImageLease& operator=(const MediaImageLease&) = delete;
  ~MediaImageLease();

  // The current frame (null once disposed) and its duration as the file gives it.
  const QImage& image() const { return _image; }
  int durationMs() const { return _durationMs; }
  // Whether it keeps a decoder for further frames (only for images of two or more frames).
  bool holdsFrameDecoder() const { return bool(_frames); }
  int frameCount() const { return _frameCount; }
  int repetitionCount() const { return _repetitionCount; }
  // 1 after the first frame; one more for every frame it moved to.
  int framesShown() const { return _framesShown; }
  bool isDisposed() const { return _disposed; }

  // Moves to the next frame: true when it did; false when disposed, still, or at the end of its
  // repetitions. A call while one runs shares it. Fails with the decoder's error. Decodes on a
  // worker thread.
  QCoro::Task<bool> advance();
  // Drops the frame and the decoder (a next-frame decode under way finishes first, and its frame
  // is dropped then).
  void dispose();

 private:
  static QCoro::Task<void> runAdvance(std::shared_ptr<MediaImageLease> self, async::SharedPromise<bool> promise);

  QImage _image;
  int _durationMs;
  int _frameCount;
  int _repetitionCount;
  int _framesShown = 1;
  bool _disposed = false;
  std::shared_ptr<MediaImageFrameReader> _frames;
  std::optional<async::SharedFuture<bool>> _advancing;
};

using MediaImageLeasePtr = std::shared_ptr<MediaImageLease>;

}  // namespace velmo::chats::media
