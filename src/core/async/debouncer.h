#pragma once

#include "core/async/timers.h"

#include <functional>

namespace velmo::async {

// Runs an action once the calls have been quiet for a while: every call() restarts the wait and
// replaces the pending action, so only the latest one runs, `quietMs` after the last call.
// Destroying the debouncer cancels what is pending. The timer service must outlive it.
class Debouncer {
 public:
  Debouncer(TimerService& timers, qint64 quietMs) : _timers(&timers), _quietMs(quietMs) {}
  Debouncer(const Debouncer&) = delete;
  Debouncer& operator=(const Debouncer&) = delete;

  void call(std::function<void()> action);
  // Drops the pending action.
  void cancel();
  // Runs the pending action now, if there is one.
  void flush();
  bool isPending() const { return bool(_action); }
  qint64 quietMs() const { return _quietMs; }

 private:
  void fire();

  TimerService* _timers;
  qint64 _quietMs;
  std::function<void()> _action;
  TimerHandle _timer;
};

}  // namespace velmo::async
