#pragma once

// The decode slots of one coordinator: at most two image jobs (first decodes and next-frame
// decodes together) run at once; the others wait first in, first out. Work for what is not on
// screen yet (`ahead`) waits behind all other work and starts only while none of it runs, one job
// at a time, so that it never slows what is shown nor the frames that show it. A waiting job whose cancellation fires leaves the queue and fails
// with MediaImageCancelled without having run; a running job is never interrupted (its operation
// checks the cancellation itself).

#include "core/async/shared_future.h"
#include "features/chats/application/media/media_image_cancellation.h"

#include <QCoroTask>

#include <deque>
#include <functional>
#include <memory>

namespace velmo::chats::media {

class MediaImageTaskQueue {
 public:
  explicit MediaImageTaskQueue(int capacity = 2);
  ~MediaImageTaskQueue();
  MediaImageTaskQueue(const MediaImageTaskQueue&) = delete;
  MediaImageTaskQueue& operator=(const MediaImageTaskQueue&) = delete;

  // Runs `operation` once a slot is free, under `cancellation`. Fails at once with
  // MediaImageCancelled when the queue is disposed or the cancellation has fired.
  template <typename T>
  QCoro::Task<T> run(std::function<QCoro::Task<T>()> operation, MediaImageCancellationPtr cancellation,
                     bool ahead = false) {
    return runJob<T>(_core, std::move(operation), std::move(cancellation), ahead);
  }

  // Once: every waiting job fails with MediaImageCancelled; running jobs finish on their own, and
  // nothing starts afterwards.
  void dispose();

  int runningCount() const { return _core->running + _core->runningAhead; }
  int waitingCount() const { return int(_core->waiting.size() + _core->waitingAhead.size()); }

 private:
  struct Job {
    async::SharedPromise<void> start;
    MediaImageCancellationPtr cancellation;
    quint64 listener = 0;
    bool ahead = false;
  };
  struct Core : std::enable_shared_from_this<Core> {
    int capacity = 2;
    int running = 0;
    int runningAhead = 0;
    bool disposed = false;
    std::deque<std::shared_ptr<Job>> waiting;
    std::deque<std::shared_ptr<Job>> waitingAhead;

    // Queues a job and returns the gate it waits at (failing when the job is cancelled first).
    async::SharedFuture<void> enqueue(const MediaImageCancellationPtr& cancellation, bool ahead);
    void drain();
    void start(std::deque<std::shared_ptr<Job>>& from);
    void finish(bool ahead);
    void cancelWaiting(const std::shared_ptr<Job>& job);
  };
  // Gives the slot back when the job's coroutine ends, however it ends.
  struct Slot {
    std::shared_ptr<Core> core;
    bool ahead = false;
    ~Slot() { core->finish(ahead); }
  };

  template <typename T>
  static QCoro::Task<T> runJob(std::shared_ptr<Core> core, std::function<QCoro::Task<T>()> operation,
                               MediaImageCancellationPtr cancellation, bool ahead) {
    const async::SharedFuture<void> gate = core->enqueue(cancellation, ahead);
    co_await gate;
    const Slot slot{core, ahead};
    co_return co_await operation();
  }

  std::shared_ptr<Core> _core;
};

}  // namespace velmo::chats::media
