/*
 * Moves one image decode to a worker thread, then wraps the first frame, its duration, the counts
 * and the further frames in a shared lease.
 */
#include "features/chats/application/media/media_image_bytes.h"

#include "core/async/worker.h"
#include "features/chats/application/media/media_image_decoder.h"

namespace velmo::chats::media {

QCoro::Task<MediaImageLeasePtr> decodeImageBytes(QByteArray bytes, MediaImageDecodeRequest request,
                                                 MediaImageActivity activity) {
  // The closure owns the bytes and copies the activity, whose shared flags therefore stay valid
  // however long the worker takes.
  auto work = [bytes = std::move(bytes), request, activity] { return decodeMediaImage(bytes, request, activity); };
  MediaImageDecoded decoded = co_await async::runInWorker(std::move(work));
  // Abandoned while the frame was on its way back: it is dropped.
  activity.check();
  co_return std::make_shared<MediaImageLease>(std::move(decoded.first.image), decoded.first.durationMs,
                                              decoded.frameCount, decoded.repetitionCount, std::move(decoded.frames));
}

}  // namespace velmo::chats::media
