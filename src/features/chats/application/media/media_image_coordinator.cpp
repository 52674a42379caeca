/*
 * Routes first-frame decodes and frame advances through one task queue with limited slots. A
 * decode either takes over a matching prepared one or queues a job that borrows the encoded bytes
 * from the source cache and decodes them on a worker. Jobs share the cache and the disposed flag
 * through _state, so they can outlive the coordinator itself.
 */
#include "features/chats/application/media/media_image_coordinator.h"

#include "features/chats/application/media/media_image_bytes.h"

namespace velmo::chats::media {

MediaImageCoordinator::MediaImageCoordinator(std::shared_ptr<AttachmentRepository> repository,
                                             std::function<void()> changed, Options options)
    : _state(std::make_shared<State>(std::move(repository), std::move(changed), options.sourceBudget)),
      _queue(options.decodeSlots) {}

MediaImageCoordinator::~MediaImageCoordinator() { dispose(); }

namespace {

// A prepared decode nobody took: its frame goes once it arrives.
QCoro::Task<void> disposeWhenDecoded(async::SharedFuture<MediaImageLeasePtr> lease) {
  // Cancelling does not undo a decode that has already finished, so its frame still has to be
  // disposed here.
  try {
    const MediaImageLeasePtr decoded = co_await lease;
    decoded->dispose();
  } catch (...) {
    // Cancelled or failed: there is nothing to dispose.
  }
}

}  // namespace

QCoro::Task<MediaImageLeasePtr> MediaImageCoordinator::decode(MessageAttachmentPtr attachment,
                                                              MediaImageDecodeRequest request,
                                                              MediaImageCancellationPtr cancellation) {
  return decodeAs(std::move(attachment), request, std::move(cancellation), false);
}

QCoro::Task<MediaImageLeasePtr> MediaImageCoordinator::decodeAhead(MessageAttachmentPtr attachment,
                                                                   MediaImageDecodeRequest request,
                                                                   MediaImageCancellationPtr cancellation) {
  return decodeAs(std::move(attachment), request, std::move(cancellation), true);
}

QCoro::Task<MediaImageLeasePtr> MediaImageCoordinator::decodeAs(MessageAttachmentPtr attachment,
                                                                MediaImageDecodeRequest request,
                                                                MediaImageCancellationPtr cancellation, bool ahead) {
  // The request must match too, as the frame was decoded for it. prepare() refuses attachments
  // without a localId, so two missing ids never count as a match.
  if (_prepared && attachment && _prepared->localId == attachment->localId() && _prepared->request == request) {
    Prepared prepared = std::move(*_prepared);
    // Emptied before the takeover, so the lease goes to one taker; a second decode of the same
    // image queues its own job.
    _prepared.reset();
    return takeOver(std::move(prepared), std::move(cancellation));
  }
  return queueDecode(std::move(attachment), request, std::move(cancellation), ahead);
}

QCoro::Task<MediaImageLeasePtr> MediaImageCoordinator::queueDecode(MessageAttachmentPtr attachment,
                                                                   MediaImageDecodeRequest request,
                                                                   MediaImageCancellationPtr cancellation,
                                                                   bool ahead) {
  // Captures _state and not this, because the job may still run after the coordinator is gone.
  std::function<QCoro::Task<MediaImageLeasePtr>()> job = [state = _state, attachment, request, cancellation] {
    return runDecode(state, attachment, request, cancellation);
  };
  return _queue.run(std::move(job), cancellation, ahead);
}

void MediaImageCoordinator::prepare(MessageAttachmentPtr attachment, MediaImageDecodeRequest request) {
  // Comes before the checks, so even a call that prepares nothing drops the earlier decode.
  forgetPrepared();
  if (isDisposed() || !attachment || !attachment->localId()) return;
  auto cancellation = std::make_shared<MediaImageCancellation>();
  // Read now, since the attachment is moved away in the next statement.
  const std::optional<QString> localId = attachment->localId();
  async::SharedFuture<MediaImageLeasePtr> lease =
      async::share(queueDecode(std::move(attachment), request, cancellation, false));
  _prepared = Prepared{localId, request, std::move(cancellation), std::move(lease)};
}

void MediaImageCoordinator::forgetPrepared() {
  if (!_prepared) return;
  const Prepared dropped = std::move(*_prepared);
  // Emptied before cancel() runs its listeners, so code they reach finds no prepared decode.
  _prepared.reset();
  dropped.cancellation->cancel();
  disposeWhenDecoded(dropped.lease);
}

QCoro::Task<MediaImageLeasePtr> MediaImageCoordinator::takeOver(Prepared prepared,
                                                                MediaImageCancellationPtr cancellation) {
  // The taker's cancellation now decides for the decode.
  if (cancellation->isCancelled()) {
    prepared.cancellation->cancel();
    disposeWhenDecoded(prepared.lease);
    throw MediaImageCancelled();
  }
  const MediaImageCancellationPtr own = prepared.cancellation;
  // Forwards the taker's cancellation to the one the queued job watches. A cancellation that has
  // already fired would not run a new listener, hence the check above.
  const quint64 listener = cancellation->addListener([own] { own->cancel(); });
  MediaImageLeasePtr lease;
  std::exception_ptr failure;
  try {
    lease = co_await prepared.lease;
  } catch (...) {
    // Kept until the listener is removed, so that success and failure both unhook it from the
    // taker's cancellation.
    failure = std::current_exception();
  }
  cancellation->removeListener(listener);
  if (failure) std::rethrow_exception(failure);
  // The cancellation may fire after the decode finished but before this coroutine resumed; the
  // frame has arrived then and would have no holder.
  if (cancellation->isCancelled()) {
    lease->dispose();
    throw MediaImageCancelled();
  }
  co_return lease;
}

QCoro::Task<bool> MediaImageCoordinator::advance(MediaImageLeasePtr lease, MediaImageCancellationPtr cancellation) {
  // The job holds the lease, and it competes for the same slots as the decodes.
  std::function<QCoro::Task<bool>()> job = [lease] { return lease->advance(); };
  return _queue.run(std::move(job), std::move(cancellation));
}

QCoro::Task<MediaImageLeasePtr> MediaImageCoordinator::runDecode(std::shared_ptr<State> state,
                                                                 MessageAttachmentPtr attachment,
                                                                 MediaImageDecodeRequest request,
                                                                 MediaImageCancellationPtr cancellation) {
  const MediaImageActivity activity{state->disposed, cancellation->flag()};
  // Checked before the cache is touched, so a cancelled or disposed job reads nothing.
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
    // The limit says nothing against the bytes themselves, so they are not invalidated.
    throw;
  } catch (...) {
    // Unreadable or undecodable: not kept, so that a later request reads them again.
    source.invalidate();
    throw;
  }
}

qint64 MediaImageCoordinator::retainedBytes() const { return _state->sources.retainedBytes(); }

void MediaImageCoordinator::trimMemory() {
  forgetPrepared();
  _state->sources.trimMemory();
}

void MediaImageCoordinator::dispose() {
  // exchange() returns the old value: the first call sees false and goes on, a later one, such as
  // the destructor after an explicit dispose(), sees true and returns. The flag is set before the
  // rest, so jobs that resume during the teardown find it at their next check.
  if (_state->disposed->exchange(true)) return;
  forgetPrepared();
  _state->sources.dispose();
  _queue.dispose();
}

}  // namespace velmo::chats::media
