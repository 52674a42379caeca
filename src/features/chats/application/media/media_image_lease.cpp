/*
 * Steps an animated image from frame to frame, one decode at a time. advance() records a shared
 * future in _advancing and starts runAdvance(), which decodes on a worker and then swaps in the
 * new frame; calls made meanwhile wait on that same future. The running step owns the lease, so
 * the lease must be held by a shared_ptr.
 */
#include "features/chats/application/media/media_image_lease.h"

#include "core/async/worker.h"
#include "features/chats/application/media/media_image_decoder.h"

namespace velmo::chats::media {

namespace {

QCoro::Task<bool> awaitShared(async::SharedFuture<bool> future) { co_return co_await future; }

}  // namespace

MediaImageLease::MediaImageLease(QImage image, int durationMs, int frameCount, int repetitionCount,
                                 std::shared_ptr<MediaImageFrameReader> frames)
    : _image(std::move(image)),
      _durationMs(durationMs),
      _frameCount(frameCount),
      _repetitionCount(repetitionCount),
      _frames(frameCount >= 2 ? std::move(frames) : nullptr) {}

MediaImageLease::~MediaImageLease() = default;

QCoro::Task<bool> MediaImageLease::advance() {
  if (_advancing) return awaitShared(*_advancing);
  async::SharedPromise<bool> promise;
  const async::SharedFuture<bool> future = promise.future();
  _advancing = future;
  // May complete at once (and forget itself) when there is nothing to decode.
  runAdvance(shared_from_this(), std::move(promise));
  return awaitShared(future);
}

QCoro::Task<void> MediaImageLease::runAdvance(std::shared_ptr<MediaImageLease> self,
                                              async::SharedPromise<bool> promise) {
  // The first frame counts as shown: repetition count 1 with 3 frames allows (1 + 1) * 3 = 6
  // frames, so five advances. The 64-bit sum keeps a huge repetition count from overflowing.
  const bool more = self->_repetitionCount == -1 ||
                    self->_framesShown < (qint64(self->_repetitionCount) + 1) * self->_frameCount;
  if (self->_disposed || !self->_frames || !more) {
    self->_advancing.reset();
    promise.setValue(false);
    co_return;
  }
  // The decode holds the reader: disposing the lease meanwhile frees it once the decode is done.
  auto decodeNext = [frames = self->_frames] { return frames->readNext(); };
  try {
    MediaImageFrame frame = co_await async::runInWorker(std::move(decodeNext));
    // Cleared before the promise settles, so whoever reacts by advancing again starts a new step
    // instead of joining this finished one.
    self->_advancing.reset();
    if (self->_disposed) {
      promise.setValue(false);
      co_return;
    }
    self->_image = std::move(frame.image);
    self->_durationMs = frame.durationMs;
    ++self->_framesShown;
    promise.setValue(true);
  } catch (...) {
    self->_advancing.reset();
    promise.setException(std::current_exception());
  }
}

void MediaImageLease::dispose() {
  if (_disposed) return;
  _disposed = true;
  _image = QImage();
  _frames.reset();
}

}  // namespace velmo::chats::media
