/*
 * Races and joins futures by starting detached coroutines that report into a shared promise. In
 * the cancellable wait, one relay per future and a timer compete for one outcome; whichever
 * completes it first decides, and the others find it completed and do nothing. The joint wait
 * counts two completions down in shared state, and a failure ends it early.
 */
#include "core/media/playback_waits.h"

#include <exception>

namespace velmo::media {

namespace {

// Completes `outcome` with `value` when `source` completes; with the failure of `source` when
// `passFailure` holds, else with `value` as well.
QCoro::Task<void> relay(async::SharedFuture<void> source, async::SharedPromise<bool> outcome, bool value,
                        bool passFailure) {
  // The exception is kept and handled after the catch block, so success and failure pass the same
  // check for a decided outcome.
  std::exception_ptr failure;
  try {
    co_await source;
  } catch (...) {
    failure = std::current_exception();
  }
  if (outcome.isCompleted()) co_return;
  if (failure && passFailure) {
    outcome.setException(failure);
  } else {
    outcome.setValue(value);
  }
}

struct BothState {
  // Shared by both countdowns, since the slower one may still be running after a failure has ended
  // the wait.
  async::SharedPromise<void> done;
  int remaining = 2;
};

QCoro::Task<void> countDown(async::SharedFuture<void> source, std::shared_ptr<BothState> state) {
  std::exception_ptr failure;
  try {
    co_await source;
  } catch (...) {
    failure = std::current_exception();
  }
  if (state->done.isCompleted()) co_return;
  if (failure) {
    state->done.setException(failure);
  } else if (--state->remaining == 0) {
    state->done.setValue();
  }
}

}  // namespace

QCoro::Task<bool> waitUnlessCancelled(async::SharedFuture<void> work, async::SharedFuture<void> cancel,
                                      std::shared_ptr<async::TimerService> timers, qint64 limitMs, QString what) {
  // Checked before `work`, so the result is false when both are already complete.
  if (cancel.isReady()) co_return false;
  if (work.isReady()) {
    // Already complete, so this only rethrows a failure of `work`.
    co_await work;
    co_return true;
  }
  async::SharedPromise<bool> outcome;
  const async::SharedFuture<bool> decided = outcome.future();
  relay(work, outcome, true, true);
  // A failed `cancel` counts as a cancellation too: it yields false, not an exception.
  relay(cancel, outcome, false, false);
  // Dropped when the wait ends, which stops the timer.
  const async::TimerHandle limit = timers->start(limitMs, [outcome, what]() mutable {
    if (!outcome.isCompleted()) outcome.setException(std::make_exception_ptr(MediaTimeoutError(what)));
  });
  co_return co_await decided;
}

QCoro::Task<void> waitBoth(async::SharedFuture<void> first, async::SharedFuture<void> second) {
  auto state = std::make_shared<BothState>();
  const async::SharedFuture<void> done = state->done.future();
  countDown(std::move(first), state);
  countDown(std::move(second), state);
  co_await done;
}

}  // namespace velmo::media
