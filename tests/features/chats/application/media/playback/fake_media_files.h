#pragma once

// A media file cache whose leases the test may hold back or refuse once; it counts what it hands
// out and what comes back.

#include "core/async/shared_future.h"
#include "core/errors/errors.h"
#include "features/chats/data/media/cache/media_file_access.h"
#include "features/chats/data/media/cache/media_file_lease.h"
#include "features/chats/domain/chat_message.h"

#include <QCoroTask>

#include <deque>
#include <functional>
#include <memory>

namespace velmo::test {

class FakeMediaFiles final : public chats::MediaFileAccess {
 public:
  int acquired = 0;
  int released = 0;
  bool hold = false;
  bool failNext = false;
  std::deque<async::SharedPromise<void>> gates;
  // The leased path of an attachment, given the number of leases handed out so far.
  std::function<QString(const chats::MessageAttachment&, int)> pathFor =
      [](const chats::MessageAttachment& attachment, int) { return QStringLiteral("/cache/") + attachment.name(); };

  void releaseGate() {
    async::SharedPromise<void> gate = gates.front();
    gates.pop_front();
    gate.setValue();
  }

  QCoro::Task<chats::MediaFileLeasePtr> acquire(chats::MessageAttachmentPtr attachment) override {
    ++acquired;
    if (hold) {
      async::SharedPromise<void> gate;
      const async::SharedFuture<void> opened = gate.future();
      gates.push_back(gate);
      co_await opened;
    }
    if (failNext) {
      failNext = false;
      throw FileSystemError(QStringLiteral("Attachment is unavailable"));
    }
    int* counter = &released;
    co_return std::make_unique<chats::MediaFileLease>(pathFor(*attachment, acquired), [counter] {
      return [](int* count) -> QCoro::Task<void> {
        ++*count;
        co_return;
      }(counter);
    });
  }
  QCoro::Task<void> open(chats::MessageAttachmentPtr) override { co_return; }
};

}  // namespace velmo::test
