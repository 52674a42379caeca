/*
 * Checks the order and the limits by which the queue starts decode jobs, and what cancelling or
 * disposing does to jobs that wait or run. Each job is a GatedOperation: it counts its start, then
 * waits until the test opens its gate, so the test decides when a slot frees up. The usual path is
 * to queue jobs, drain the events, compare the start counts, open a gate and await the task. The
 * last test adds work ahead, which yields to shown work.
 */
#include "features/chats/application/media/media_image_task_queue.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace velmo::chats::media {
namespace {

using velmo::test::await;
using velmo::test::failsWith;

// The start is counted before the wait, so a job with a closed gate still shows as started. The
// parameters are taken by value because they must live in the coroutine frame across the co_await.
QCoro::Task<int> gated(std::shared_ptr<int> started, async::SharedFuture<void> opened, int result) {
  ++*started;
  co_await opened;
  co_return result;
}

// An operation that counts its start and finishes when its gate opens.
struct GatedOperation {
  std::shared_ptr<int> started = std::make_shared<int>(0);
  async::SharedPromise<void> gate;

  std::function<QCoro::Task<int>()> operation(int result) {
    // The lambda copies the counter pointer and the future, so it does not depend on the
    // GatedOperation staying where it is.
    return [started = started, opened = gate.future(), result] { return gated(started, opened, result); };
  }
};

TEST(MediaImageTaskQueue, RunsTwoJobsAtOnceAndTheRestInOrder) {
  MediaImageTaskQueue queue;
  GatedOperation a, b, c, d;
  auto cancellation = std::make_shared<MediaImageCancellation>();
  QCoro::Task<int> first = queue.run(a.operation(1), cancellation);
  QCoro::Task<int> second = queue.run(b.operation(2), cancellation);
  QCoro::Task<int> third = queue.run(c.operation(3), cancellation);
  QCoro::Task<int> fourth = queue.run(d.operation(4), cancellation);
  velmo::test::drainEvents();
  // The events are drained first so that each job able to start has done so; a count of 0 then
  // means that the job really waits.
  EXPECT_EQ(queue.runningCount(), 2);
  EXPECT_EQ(queue.waitingCount(), 2);
  EXPECT_EQ(*a.started + *b.started, 2);
  EXPECT_EQ(*c.started + *d.started, 0);

  // A slot that frees up goes to the job that waited longest.
  b.gate.setValue();
  EXPECT_EQ(await(std::move(second)), 2);
  velmo::test::drainEvents();
  // Only b has finished and a still holds its slot, so there is room for c alone and d stays
  // behind it.
  EXPECT_EQ(*c.started, 1);
  EXPECT_EQ(*d.started, 0);
  a.gate.setValue();
  c.gate.setValue();
  d.gate.setValue();
  EXPECT_EQ(await(std::move(first)), 1);
  EXPECT_EQ(await(std::move(third)), 3);
  EXPECT_EQ(await(std::move(fourth)), 4);
  EXPECT_EQ(queue.runningCount(), 0);
}

TEST(MediaImageTaskQueue, ACancelledWaitingJobNeverRuns) {
  MediaImageTaskQueue queue;
  GatedOperation a, b, c;
  auto shared = std::make_shared<MediaImageCancellation>();
  auto own = std::make_shared<MediaImageCancellation>();
  QCoro::Task<int> first = queue.run(a.operation(1), shared);
  QCoro::Task<int> second = queue.run(b.operation(2), shared);
  QCoro::Task<int> third = queue.run(c.operation(3), own);
  own->cancel();
  // No events are drained after cancel(): the waiting job must leave the queue within that call.
  EXPECT_EQ(queue.waitingCount(), 0);
  EXPECT_TRUE(failsWith<MediaImageCancelled>(std::move(third)));
  EXPECT_EQ(*c.started, 0);

  // Running jobs are not interrupted by their cancellation: they finish as they will.
  shared->cancel();
  // The gates open only after the cancellation, so both jobs are certainly still running when it
  // comes.
  a.gate.setValue();
  b.gate.setValue();
  EXPECT_EQ(await(std::move(first)), 1);
  EXPECT_EQ(await(std::move(second)), 2);

  // A cancelled cancellation is refused at once.
  EXPECT_TRUE(failsWith<MediaImageCancelled>(queue.run(c.operation(3), own)));
  EXPECT_EQ(*c.started, 0);
}

TEST(MediaImageTaskQueue, DisposingFailsTheWaitingJobsAndLetsTheRunningOnesFinish) {
  // One slot instead of the default two makes b wait behind a.
  MediaImageTaskQueue queue(1);
  GatedOperation a, b;
  auto cancellation = std::make_shared<MediaImageCancellation>();
  QCoro::Task<int> running = queue.run(a.operation(1), cancellation);
  QCoro::Task<int> waiting = queue.run(b.operation(2), cancellation);
  queue.dispose();
  EXPECT_TRUE(failsWith<MediaImageCancelled>(std::move(waiting)));
  a.gate.setValue();
  EXPECT_EQ(await(std::move(running)), 1);
  EXPECT_EQ(*b.started, 0);
  // A disposed queue refuses new jobs even though this cancellation was never cancelled.
  EXPECT_TRUE(failsWith<MediaImageCancelled>(queue.run(b.operation(2), cancellation)));
}

TEST(MediaImageCancellation, RunsItsListenersOnceInOrder) {
  MediaImageCancellation cancellation;
  QStringList calls;
  cancellation.addListener([&] { calls << QStringLiteral("a"); });
  const quint64 removed = cancellation.addListener([&] { calls << QStringLiteral("b"); });
  cancellation.addListener([&] { calls << QStringLiteral("c"); });
  cancellation.removeListener(removed);
  cancellation.cancel();
  cancellation.cancel();
  // The second cancel() adds nothing: listeners that ran again would give a, c, a, c. The removed
  // "b" is missing, and the others keep the order in which they were added.
  EXPECT_EQ(calls, (QStringList{QStringLiteral("a"), QStringLiteral("c")}));
  EXPECT_TRUE(cancellation.isCancelled());
  EXPECT_TRUE(cancellation.flag()->load());
}

// Work for what is not on screen waits behind the rest, and runs alone and one job at a time, so
// that it never takes a core from what is shown.
TEST(MediaImageTaskQueue, WorkAheadWaitsForWhatIsShownAndRunsOneAtATime) {
  MediaImageTaskQueue queue;
  GatedOperation shownFirst, aheadFirst, aheadSecond, shownSecond;
  auto cancellation = std::make_shared<MediaImageCancellation>();
  QCoro::Task<int> shown = queue.run(shownFirst.operation(1), cancellation);
  QCoro::Task<int> ahead = queue.run(aheadFirst.operation(2), cancellation, true);
  QCoro::Task<int> nextAhead = queue.run(aheadSecond.operation(3), cancellation, true);
  velmo::test::drainEvents();
  EXPECT_EQ(*shownFirst.started, 1);
  // The third argument of run() marks a job as work ahead. With one of two slots taken, such a job
  // still waits.
  EXPECT_EQ(*aheadFirst.started, 0) << "a slot is free, but something shown is decoding";
  EXPECT_EQ(queue.waitingCount(), 2);

  // Shown later, it still goes first.
  QCoro::Task<int> later = queue.run(shownSecond.operation(4), cancellation);
  velmo::test::drainEvents();
  // It was queued after both jobs ahead and yet takes the free second slot.
  EXPECT_EQ(*shownSecond.started, 1);
  shownFirst.gate.setValue();
  EXPECT_EQ(await(std::move(shown)), 1);
  velmo::test::drainEvents();
  // The first shown job is done, but the second still runs, and a single one is enough to hold
  // back work ahead.
  EXPECT_EQ(*aheadFirst.started, 0);
  shownSecond.gate.setValue();
  EXPECT_EQ(await(std::move(later)), 4);
  velmo::test::drainEvents();
  EXPECT_EQ(*aheadFirst.started, 1) << "nothing shown decodes any more";
  EXPECT_EQ(*aheadSecond.started, 0) << "one ahead at a time";
  // Two slots exist, yet only one is used while a job ahead runs.
  EXPECT_EQ(queue.runningCount(), 1);

  aheadFirst.gate.setValue();
  EXPECT_EQ(await(std::move(ahead)), 2);
  velmo::test::drainEvents();
  EXPECT_EQ(*aheadSecond.started, 1);
  aheadSecond.gate.setValue();
  EXPECT_EQ(await(std::move(nextAhead)), 3);

  // A cancelled waiting job ahead leaves the queue like any other.
  GatedOperation blocker, dropped;
  auto own = std::make_shared<MediaImageCancellation>();
  // The blocker is a shown job, so the one ahead is sure to be waiting when it is cancelled.
  QCoro::Task<int> blocking = queue.run(blocker.operation(5), cancellation);
  QCoro::Task<int> cancelled = queue.run(dropped.operation(6), own, true);
  own->cancel();
  EXPECT_TRUE(failsWith<MediaImageCancelled>(std::move(cancelled)));
  EXPECT_EQ(queue.waitingCount(), 0);
  blocker.gate.setValue();
  EXPECT_EQ(await(std::move(blocking)), 5);
  EXPECT_EQ(*dropped.started, 0);
}

}  // namespace
}  // namespace velmo::chats::media
