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
  const auto waiting = std::exchange(_core->waiting, {});
  for (const auto& job : waiting) {
    job->cancellation->removeListener(job->listener);
    job->start.setException(std::make_exception_ptr(MediaImageCancelled()));
  }
}

async::SharedFuture<void> MediaImageTaskQueue::Core::enqueue(const MediaImageCancellationPtr& cancellation) {
  if (disposed || cancellation->isCancelled()) {
    return async::SharedFuture<void>::failed(std::make_exception_ptr(MediaImageCancelled()));
  }
  auto job = std::make_shared<Job>();
  job->cancellation = cancellation;
  async::SharedFuture<void> gate = job->start.future();
  waiting.push_back(job);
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
  while (!disposed && running < capacity && !waiting.empty()) {
    const std::shared_ptr<Job> job = waiting.front();
    waiting.pop_front();
    job->cancellation->removeListener(job->listener);
    ++running;
    job->start.setValue();
  }
}

void MediaImageTaskQueue::Core::finish() {
  --running;
  drain();
}

void MediaImageTaskQueue::Core::cancelWaiting(const std::shared_ptr<Job>& job) {
  const auto at = std::find(waiting.begin(), waiting.end(), job);
  if (at == waiting.end()) return;  // started already: its operation sees the cancellation
  waiting.erase(at);
  job->start.setException(std::make_exception_ptr(MediaImageCancelled()));
}

}  // namespace velmo::chats::media
