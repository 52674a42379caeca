#pragma once

// The shared, budgeted decoding of stored images for one attachment store (one signed-in account):
// encoded bytes are read once and kept a while in a small cache, at most two decodes run at a
// time, each image is decoded at the size it is shown at, animated images beyond the budget are
// refused, and pending or running work can be cancelled. Decoded frames are handed out as leases
// that their holders dispose. The coordinator is a memory cache of the cache registry: its idle
// encoded bytes count in the storage figures and a trim drops them.

#include "core/cache/cache_registry.h"
#include "features/chats/application/media/media_image_cancellation.h"
#include "features/chats/application/media/media_image_lease.h"
#include "features/chats/application/media/media_image_request.h"
#include "features/chats/application/media/media_image_source_cache.h"
#include "features/chats/application/media/media_image_task_queue.h"
#include "features/chats/domain/attachment_repository.h"

#include <QCoroTask>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace velmo::chats::media {

// What the image views use of the decode pipeline.
class MediaImageDecoding {
 public:
  virtual ~MediaImageDecoding() = default;
  // A lease on the attachment's first frame at the request's size for its source. Fails with
  // MediaImageCancelled when the cancellation fires first or the pipeline is disposed, with
  // MediaImageAnimationLimit for an animated image beyond the budget, with FormatError "Image has
  // no storage identifier" without a `localId`, else with the store's or the decoder's error.
  virtual QCoro::Task<MediaImageLeasePtr> decode(MessageAttachmentPtr attachment, MediaImageDecodeRequest request,
                                                 MediaImageCancellationPtr cancellation) = 0;
  // The same for what is not on screen yet (a gallery page beside the shown one, a history row
  // below the view): its decode waits while anything shown is decoded.
  virtual QCoro::Task<MediaImageLeasePtr> decodeAhead(MessageAttachmentPtr attachment, MediaImageDecodeRequest request,
                                                      MediaImageCancellationPtr cancellation) {
    return decode(std::move(attachment), request, std::move(cancellation));
  }
  // The lease's next frame, decoded in turn with the other work: true when it moved on.
  virtual QCoro::Task<bool> advance(MediaImageLeasePtr lease, MediaImageCancellationPtr cancellation) = 0;
};

class MediaImageCoordinator final : public MediaImageDecoding, public cache::ManagedMemoryCache {
 public:
  struct Options {
    qint64 sourceBudget = MediaImageSourceCache::kDefaultBudget;
    int decodeSlots = 2;
  };

  // `changed` is told every change of the retained bytes (the registry's notifyChanged).
  MediaImageCoordinator(std::shared_ptr<AttachmentRepository> repository, std::function<void()> changed,
                        Options options);
  MediaImageCoordinator(std::shared_ptr<AttachmentRepository> repository, std::function<void()> changed)
      : MediaImageCoordinator(std::move(repository), std::move(changed), Options{}) {}
  ~MediaImageCoordinator() override;

  QCoro::Task<MediaImageLeasePtr> decode(MessageAttachmentPtr attachment, MediaImageDecodeRequest request,
                                         MediaImageCancellationPtr cancellation) override;
  QCoro::Task<MediaImageLeasePtr> decodeAhead(MessageAttachmentPtr attachment, MediaImageDecodeRequest request,
                                              MediaImageCancellationPtr cancellation) override;
  QCoro::Task<bool> advance(MediaImageLeasePtr lease, MediaImageCancellationPtr cancellation) override;

  // Starts decoding `attachment` for `request` before any view asks for it (the gallery's first
  // page, while the gallery itself is still being made). The first decode of the same attachment
  // (by `localId`) and the same request takes it over as its own lease, and the decode it waits
  // for is cancelled with that decode's cancellation. One at a time: a newer one, forgetPrepared(),
  // a memory trim or disposal drops it, and its frame is disposed once it arrives.
  void prepare(MessageAttachmentPtr attachment, MediaImageDecodeRequest request);
  void forgetPrepared();
  bool hasPrepared() const { return _prepared.has_value(); }

  // Bytes of the idle encoded sources.
  qint64 retainedBytes() const override;
  // Drops the idle encoded sources and a prepared decode no view took; frames held by leases stay.
  void trimMemory() override;

  // Once: waiting work fails with MediaImageCancelled, running work at its next check; nothing is
  // kept any more and new work fails at once.
  void dispose();
  bool isDisposed() const { return _state->disposed->load(); }

  const MediaImageSourceCache& sources() const { return _state->sources; }
  int runningJobs() const { return _queue.runningCount(); }
  int waitingJobs() const { return _queue.waitingCount(); }

 private:
  struct State {
    State(std::shared_ptr<AttachmentRepository> repository, std::function<void()> changed, qint64 budget)
        : sources(std::move(repository), std::move(changed), budget) {}
    MediaImageSourceCache sources;
    std::shared_ptr<std::atomic_bool> disposed = std::make_shared<std::atomic_bool>(false);
  };

  struct Prepared {
    std::optional<QString> localId;
    MediaImageDecodeRequest request;
    MediaImageCancellationPtr cancellation;
    async::SharedFuture<MediaImageLeasePtr> lease;
  };

  QCoro::Task<MediaImageLeasePtr> decodeAs(MessageAttachmentPtr attachment, MediaImageDecodeRequest request,
                                           MediaImageCancellationPtr cancellation, bool ahead);
  QCoro::Task<MediaImageLeasePtr> queueDecode(MessageAttachmentPtr attachment, MediaImageDecodeRequest request,
                                              MediaImageCancellationPtr cancellation, bool ahead);
  static QCoro::Task<MediaImageLeasePtr> runDecode(std::shared_ptr<State> state, MessageAttachmentPtr attachment,
                                                   MediaImageDecodeRequest request,
                                                   MediaImageCancellationPtr cancellation);
  static QCoro::Task<MediaImageLeasePtr> takeOver(Prepared prepared, MediaImageCancellationPtr cancellation);

  std::shared_ptr<State> _state;
  MediaImageTaskQueue _queue;
  std::optional<Prepared> _prepared;
};

}  // namespace velmo::chats::media
