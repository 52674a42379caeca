#include "core/async/debouncer.h"

namespace velmo::async {

void Debouncer::call(std::function<void()> action) {
  _action = std::move(action);
  _timer = _timers->start(_quietMs, [this] { fire(); });
}

void Debouncer::cancel() {
  _timer.cancel();
  _action = nullptr;
}

void Debouncer::flush() {
  _timer.cancel();
  fire();
}

void Debouncer::fire() {
  // The action may call() again or destroy the debouncer's owner: leave the state settled first
  // and touch nothing afterwards.
  const std::function<void()> action = std::exchange(_action, nullptr);
  if (action) action();
}

}  // namespace velmo::async
