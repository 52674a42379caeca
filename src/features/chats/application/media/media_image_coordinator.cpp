#include "features/chats/application/media/media_image_coordinator.h"

#include "features/chats/application/media/media_image_bytes.h"

namespace velmo::chats::media {

MediaImageCoordinator::MediaImageCoordinator(std::shared_ptr<AttachmentRepository> repository,
                                             std::function<void()> changed, Options options)
    : _state(std::make_shared<State>(std::move(repository), std::move(changed), options.sourceBudget)),
      _queue(options.decodeSlots) {}

MediaImageCoordinator::~MediaImageCoordinator() { dispose(); }

QCoro::Task<MediaImageLeasePtr> MediaImageCoordinator::decode(MessageAttachmentPtr attachment,
                                                              MediaImageDecodeRequest request,
                                                              MediaImageCancellationPtr cancellation) {
  std::function<QCoro::Task<MediaImageLeasePtr>()> job = [state = _state, attachment, request, cancellation] {
    return runDecode(state, attachment, request, cancellation);
  };
  return _queue.run(std::move(job), cancellation);
}

QCoro::Task<bool> MediaImageCoordinator::advance(MediaImageLeasePtr lease, MediaImageCancellationPtr cancellation) {
  std::function<QCoro::Task<bool>()> job = [lease] { return lease->advance(); };
  return _queue.run(std::move(job), std::move(cancellation));
}

QCoro::Task<MediaImageLeasePtr> MediaImageCoordinator::runDecode(std::shared_ptr<State> state,
                                                                 MessageAttachmentPtr attachment,
                                                                 MediaImageDecodeRequest request,
                                                                 MediaImageCancellationPtr cancellation) {
  const MediaImageActivity activity{state->disposed, cancellation->flag()};
  activity.check();
  MediaImageSourceLease source = state->sources.acquire(attachment);
  try {
    const async::SharedFuture<QByteArray> data = source.data();
    QByteArray bytes = co_await data;
    activity.check();
    MediaImageLeasePtr lease = co_await decodeImageBytes(std::move(bytes), request, activity);
    source.release();
    co_return lease;
  } catch (const MediaImageCancelled&) {
    throw;  // the bytes stay usable: the lease releases them as it goes
  } catch (const MediaImageAnimationLimit&) {
    throw;
  } catch (...) {
    // Unreadable or undecodable: not kept, so that a later request reads them again.
    source.invalidate();
    throw;
  }
}

qint64 MediaImageCoordinator::retainedBytes() const { return _state->sources.retainedBytes(); }

void MediaImageCoordinator::trimMemory() { _state->sources.trimMemory(); }

void MediaImageCoordinator::dispose() {
  if (_state->disposed->exchange(true)) return;
  _state->sources.dispose();
  _queue.dispose();
}

}  // namespace velmo::chats::media
