#pragma once

#include "core/errors/errors.h"

#include <QCoroTask>

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace velmo::state {

// The result of one build of an asynchronous provider, which any number of coroutines may await
// (`co_await pending.get()`). It settles exactly once, with the build's value or failure, even
// when the build was superseded: awaiting it never hangs on a stale build.
template <typename T>
class PendingValue {
 public:
  // A pending value that never settles is useless; only the scope (and tests) make them.
  static PendingValue create() { return PendingValue(std::make_shared<State>()); }
  static PendingValue ready(T value) {
    auto pending = create();
    pending.resolve(std::move(value));
    return pending;
  }

  PendingValue() = default;

  bool isValid() const { return _state != nullptr; }
  bool isSettled() const { return _state && _state->settled; }

  // Waits for the result; rethrows the build's failure.
  QCoro::Task<T> get() const {
    if (!_state) throw StateError(QStringLiteral("The pending value is empty"));
    const std::shared_ptr<State> state = _state;  // keeps the state alive while suspended
    Awaiter awaiter{state.get()};
    T result = co_await awaiter;
    co_return result;
  }

  void resolve(T value) const {
    if (!_state || _state->settled) return;
    _state->value.emplace(std::move(value));
    settle();
  }
  void fail(std::exception_ptr error) const {
    if (!_state || _state->settled) return;
    _state->error = std::move(error);
    settle();
  }

  // Identity: two handles are equal when they share one result.
  friend bool operator==(const PendingValue& a, const PendingValue& b) { return a._state == b._state; }

 private:
  struct State {
    bool settled = false;
    std::optional<T> value;
    std::exception_ptr error;
    std::vector<std::coroutine_handle<>> waiters;
  };

  // Trivially destructible on purpose: g++ 12 may destroy a temporary awaiter twice.
  struct Awaiter {
    State* state;
    bool await_ready() const noexcept { return state->settled; }
    void await_suspend(std::coroutine_handle<> waiter) { state->waiters.push_back(waiter); }
    T await_resume() const {
      if (state->error) std::rethrow_exception(state->error);
      return *state->value;
    }
  };

  explicit PendingValue(std::shared_ptr<State> state) : _state(std::move(state)) {}

  void settle() const {
    auto state = _state;
    state->settled = true;
    auto waiters = std::move(state->waiters);
    state->waiters.clear();
    for (auto waiter : waiters) waiter.resume();
  }

  std::shared_ptr<State> _state;
};

}  // namespace velmo::state
