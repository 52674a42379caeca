/*
 * Admits image jobs to a fixed number of slots by handing each one a gate future: enqueue stores
 * the job, drain opens gates while slots are free, and finish returns a slot and drains again.
 * Jobs flagged ahead sit in a deque of their own and are counted apart. The state lives in a
 * shared Core, so a running job can give its slot back after the queue object is gone.
 */
#include "features/chats/application/media/media_image_task_queue.h"

#include <algorithm>

namespace velmo::chats::media {

MediaImageTaskQueue::MediaImageTaskQueue(int capacity) : _core(std::make_shared<Core>()) {
  _core->capacity = std::max(capacity, 1);
}

MediaImageTaskQueue::~MediaImageTaskQueue() { dispose(); }

void MediaImageTaskQueue::dispose() {
  if (_core->disposed) return;
  _core->disposed = true;
  for (auto* queue : {&_core->waiting, &_core->waitingAhead}) {
    // The deque is emptied before its gates fail, so code resumed by a failure finds none of these
    // jobs still queued.
    const auto waiting = std::exchange(*queue, {});
    for (const auto& job : waiting) {
      job->cancellation->removeListener(job->listener);
      job->start.setException(std::make_exception_ptr(MediaImageCancelled()));
    }
  }
}

async::SharedFuture<void> MediaImageTaskQueue::Core::enqueue(const MediaImageCancellationPtr& cancellation,
                                                             bool ahead) {
  if (disposed || cancellation->isCancelled()) {
    return async::SharedFuture<void>::failed(std::make_exception_ptr(MediaImageCancelled()));
  }
  auto job = std::make_shared<Job>();
  job->cancellation = cancellation;
  job->ahead = ahead;
  async::SharedFuture<void> gate = job->start.future();
  (ahead ? waitingAhead : waiting).push_back(job);
  // Weak pointers keep a long-lived cancellation from holding the queue state or the job alive.
  job->listener = cancellation->addListener(
      [weakCore = weak_from_this(), weakJob = std::weak_ptr<Job>(job)] {
        const auto core = weakCore.lock();
        const auto waitingJob = weakJob.lock();
        if (core && waitingJob) core->cancelWaiting(waitingJob);
      });
  drain();
  return gate;
}

void MediaImageTaskQueue::Core::drain() {
  // With capacity 2, one running ahead job leaves a slot for an ordinary job, but a second ahead
  // job stays queued because runningAhead is 1.
  while (!disposed && running + runningAhead < capacity) {
    if (!waiting.empty()) {
      start(waiting);
    } else if (!waitingAhead.empty() && running == 0 && runningAhead == 0) {
      start(waitingAhead);
    } else {
      return;
    }
  }
}

void MediaImageTaskQueue::Core::start(std::deque<std::shared_ptr<Job>>& from) {
  const std::shared_ptr<Job> job = from.front();
  from.pop_front();
  job->cancellation->removeListener(job->listener);
  // Counted before the gate opens, so the resumed code already sees the slot as taken.
  ++(job->ahead ? runningAhead : running);
  job->start.setValue();
}

void MediaImageTaskQueue::Core::finish(bool ahead) {
  --(ahead ? runningAhead : running);
  drain();
}

void MediaImageTaskQueue::Core::cancelWaiting(const std::shared_ptr<Job>& job) {
  std::deque<std::shared_ptr<Job>>& queue = job->ahead ? waitingAhead : waiting;
  const auto at = std::find(queue.begin(), queue.end(), job);
  if (at == queue.end()) return;  // started already: its operation sees the cancellation
  queue.erase(at);
  job->start.setException(std::make_exception_ptr(MediaImageCancelled()));
}

}  // namespace velmo::chats::media
