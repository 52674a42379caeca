/*
 * Builds a repeating timer from single timers: each firing arms the next one and then calls back,
 * for as long as the shared state exists.
 */
#include "features/chats/application/media/voice/repeating_timer.h"

#include <utility>

namespace velmo::chats {

struct RepeatingTimer::State {
  std::shared_ptr<async::TimerService> timers;
  qint64 intervalMs = 0;
  std::function<void()> callback;
  async::TimerHandle next;

  static void arm(const std::shared_ptr<State>& state) {
    // Weak, so that a pending timer does not keep the state alive after stop() has dropped it.
    std::weak_ptr<State> weak = state;
    state->next = state->timers->start(state->intervalMs, [weak] {
      const std::shared_ptr<State> live = weak.lock();
      if (!live) return;
      arm(live);  // first, so that the callback can stop it
      const std::function<void()> callback = live->callback;
      callback();
    });
  }
};

void RepeatingTimer::start(std::shared_ptr<async::TimerService> timers, qint64 intervalMs,
                           std::function<void()> callback) {
  auto state = std::make_shared<State>();
  state->timers = std::move(timers);
  state->intervalMs = intervalMs;
  state->callback = std::move(callback);
  State::arm(state);
  // Replaces the state of an earlier run, whose pending timer then finds nothing to call.
  _state = std::move(state);
}

}  // namespace velmo::chats
