#pragma once

#include "core/async/shared_future.h"
#include "core/async/timers.h"
#include "core/errors/errors.h"

#include <QCoroTask>

#include <memory>

// Waits of a media playback that its owner can cut short: a closing player never waits out a
// time limit.
namespace velmo::media {

// A media wait that ran out of time (no duration, no first frame, an unconfirmed seek).
class MediaTimeoutError : public VelmoError {
 public:
  using VelmoError::VelmoError;
};

// True when `work` completes first, false when `cancel` completes first (also when it is complete
// already); fails with MediaTimeoutError(`what`) when neither completes within `limitMs`, and with
// the failure of `work` when it fails first.
QCoro::Task<bool> waitUnlessCancelled(async::SharedFuture<void> work, async::SharedFuture<void> cancel,
                                      std::shared_ptr<async::TimerService> timers, qint64 limitMs, QString what);

// Completes when both complete; fails with whichever failure comes first.
QCoro::Task<void> waitBoth(async::SharedFuture<void> first, async::SharedFuture<void> second);

// The future of a task whose value does not matter.
template <typename T>
async::SharedFuture<void> completionOf(QCoro::Task<T> task) {
  return async::share([](QCoro::Task<T> running) -> QCoro::Task<void> { co_await std::move(running); }(std::move(task)));
}

}  // namespace velmo::media
