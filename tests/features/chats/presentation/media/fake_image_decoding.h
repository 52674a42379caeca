#pragma once

// A decode pipeline whose answers the test gives by hand: every decode waits until the test
// completes or fails it, and the test counts the leases still alive (neither disposed nor freed).

#include "features/chats/application/media/media_image_coordinator.h"

#include <QColor>
#include <QImage>

#include <memory>
#include <vector>

namespace velmo::chats::media::test {

class FakeImageDecoding final : public MediaImageDecoding {
 public:
  struct Call {
    MessageAttachmentPtr attachment;
    MediaImageDecodeRequest request;
    MediaImageCancellationPtr cancellation;
    async::SharedPromise<MediaImageLeasePtr> result;
  };

  QCoro::Task<MediaImageLeasePtr> decode(MessageAttachmentPtr attachment, MediaImageDecodeRequest request,
                                         MediaImageCancellationPtr cancellation) override {
    auto call = std::make_shared<Call>(Call{std::move(attachment), request, std::move(cancellation), {}});
    calls.push_back(call);
    const async::SharedFuture<MediaImageLeasePtr> result = call->result.future();
    // Only the test holds the promise: dropping the call fails the decode as abandoned.
    call.reset();
    co_return co_await result;
  }

  QCoro::Task<bool> advance(MediaImageLeasePtr lease, MediaImageCancellationPtr) override {
    ++advances;
    if (advanceError) std::rethrow_exception(advanceError);
    co_return co_await lease->advance();
  }

  // Completes call `index` with a still frame of `size` in `colour`.
  MediaImageLeasePtr complete(size_t index, QSize size, QColor colour = Qt::darkCyan) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    auto lease = std::make_shared<MediaImageLease>(image, 0);
    leases.push_back(lease);
    calls.at(index)->result.setValue(lease);
    return lease;
  }
  void fail(size_t index, std::exception_ptr error) { calls.at(index)->result.setException(std::move(error)); }

  int liveLeases() const {
    int live = 0;
    for (const auto& weak : leases) {
      if (const auto lease = weak.lock(); lease && !lease->isDisposed()) ++live;
    }
    return live;
  }

  std::vector<std::shared_ptr<Call>> calls;
  std::vector<std::weak_ptr<MediaImageLease>> leases;
  int advances = 0;
  std::exception_ptr advanceError;
};

}  // namespace velmo::chats::media::test
