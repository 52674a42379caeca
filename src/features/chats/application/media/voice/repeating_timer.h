#pragma once

#include "core/async/timers.h"

#include <functional>
#include <memory>

namespace velmo::chats {

// Calls back every `intervalMs` on a timer service until stopped, restarted or destroyed. The
// callback may stop the timer or destroy its owner.
class RepeatingTimer {
 public:
  RepeatingTimer() = default;
  RepeatingTimer(const RepeatingTimer&) = delete;
  RepeatingTimer& operator=(const RepeatingTimer&) = delete;

  void start(std::shared_ptr<async::TimerService> timers, qint64 intervalMs, std::function<void()> callback);
  void stop() { _state.reset(); }
  bool isActive() const { return bool(_state); }

 private:
  struct State;
  std::shared_ptr<State> _state;
};

}  // namespace velmo::chats
