#pragma once

#include "core/async/event_loop.h"
#include "core/errors/errors.h"

#include <QCoroTask>
#include <QMutex>
#include <QMutexLocker>

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

// A result that many coroutines may await: the promise side completes it once, with a value or
// an exception; every awaiter gets a copy of the value or the same exception.
//
//     SharedPromise<Key> promise;
//     _key = promise.future();          // cache before the first suspension
//     ... promise.setValue(key);        // resumes every awaiter
//     Key key = co_await _key;          // elsewhere, any number of times
//
// Awaiting a completed future does not suspend. A future completed later resumes each awaiter on
// a later turn of the event loop of the thread it awaited on (in the order they began awaiting),
// so the code that completes it runs on undisturbed and may complete it from any thread.
// When every copy of a promise is dropped before it completes, its future fails with
// StateError "Promise abandoned" instead of leaving its awaiters suspended for ever.
namespace velmo::async {

template <typename T>
class SharedFuture;

namespace detail {

template <typename T>
using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

template <typename T>
class SharedState {
 public:
  bool isDone() const {
    QMutexLocker lock(&_mutex);
    return _done;
  }

  // Registers the awaiter unless the state is already complete; returns whether it waits.
  bool addWaiter(std::coroutine_handle<> handle) {
    QMutexLocker lock(&_mutex);
    if (_done) return false;
    _waiters.push_back({handle, currentThreadContext()});
    return true;
  }

  // Each returns false when already complete.
  bool completeWithValue(Stored<T> value) { return complete(Outcome(std::in_place_index<0>, std::move(value))); }
  bool completeWithError(std::exception_ptr error) {
    return complete(Outcome(std::in_place_index<1>, std::move(error)));
  }

  // Only after completion.
  auto result() const {
    // Once complete, the outcome never changes again: no lock is needed to read it.
    if (_outcome->index() == 1) std::rethrow_exception(std::get<1>(*_outcome));
    if constexpr (!std::is_void_v<T>) return T(std::get<0>(*_outcome));
  }

 private:
  using Outcome = std::variant<Stored<T>, std::exception_ptr>;
  struct Waiter {
    std::coroutine_handle<> handle;
    QPointer<QObject> context;
  };

  bool complete(Outcome outcome) {
    std::vector<Waiter> waiters;
    {
      QMutexLocker lock(&_mutex);
      if (_done) return false;
      _outcome.emplace(std::move(outcome));
      _done = true;
      waiters.swap(_waiters);
    }
    for (const Waiter& waiter : waiters) {
      const auto handle = waiter.handle;
      postTo(waiter.context, [handle] { handle.resume(); });
    }
    return true;
  }

  mutable QMutex _mutex;
  bool _done = false;
  std::optional<Outcome> _outcome;
  std::vector<Waiter> _waiters;
};

// Shared by the copies of one promise; breaks the state when the last copy goes.
template <typename T>
struct PromiseOwner {
  std::shared_ptr<SharedState<T>> state = std::make_shared<SharedState<T>>();
  ~PromiseOwner() {
    state->completeWithError(std::make_exception_ptr(StateError(QStringLiteral("Promise abandoned"))));
  }
};

}  // namespace detail

template <typename T>
class SharedFuture {
 public:
  // An invalid future; awaiting it is a programming error.
  SharedFuture() = default;

  // A future that is already complete.
  template <typename U = T>
    requires(!std::is_void_v<U>)
  static SharedFuture ready(U value) {
    auto state = std::make_shared<detail::SharedState<T>>();
    state->completeWithValue(detail::Stored<T>(std::move(value)));
    return SharedFuture(std::move(state));
  }
  static SharedFuture ready()
    requires std::is_void_v<T>
  {
    auto state = std::make_shared<detail::SharedState<T>>();
    state->completeWithValue(std::monostate{});
    return SharedFuture(std::move(state));
  }
  static SharedFuture failed(std::exception_ptr error) {
    auto state = std::make_shared<detail::SharedState<T>>();
    state->completeWithError(std::move(error));
    return SharedFuture(std::move(state));
  }

  bool isValid() const { return bool(_state); }
  bool isReady() const { return _state && _state->isDone(); }
  // Two futures are the same when they share one promise.
  friend bool operator==(const SharedFuture& a, const SharedFuture& b) { return a._state == b._state; }

  auto operator co_await() const {
    struct Awaiter {
      std::shared_ptr<detail::SharedState<T>> state;
      bool await_ready() const { return state->isDone(); }
      bool await_suspend(std::coroutine_handle<> handle) { return state->addWaiter(handle); }
      auto await_resume() const { return state->result(); }
    };
    Q_ASSERT(_state);
    return Awaiter{_state};
  }

 private:
  template <typename>
  friend class SharedPromise;
  explicit SharedFuture(std::shared_ptr<detail::SharedState<T>> state) : _state(std::move(state)) {}
  std::shared_ptr<detail::SharedState<T>> _state;
};

template <typename T>
class SharedPromise {
 public:
  SharedPromise() : _owner(std::make_shared<detail::PromiseOwner<T>>()) {}

  SharedFuture<T> future() const { return SharedFuture<T>(_owner->state); }
  bool isCompleted() const { return _owner->state->isDone(); }

  // Each throws StateError "Promise already completed" on a second completion.
  template <typename U = T>
    requires(!std::is_void_v<U>)
  void setValue(U value) {
    check(_owner->state->completeWithValue(detail::Stored<T>(std::move(value))));
  }
  void setValue()
    requires std::is_void_v<T>
  {
    check(_owner->state->completeWithValue(std::monostate{}));
  }
  void setException(std::exception_ptr error) { check(_owner->state->completeWithError(std::move(error))); }

 private:
  static void check(bool completed) {
    if (!completed) throw StateError(QStringLiteral("Promise already completed"));
  }
  std::shared_ptr<detail::PromiseOwner<T>> _owner;
};

namespace detail {
template <typename T>
QCoro::Task<void> completeFrom(QCoro::Task<T> task, SharedPromise<T> promise) {
  try {
    if constexpr (std::is_void_v<T>) {
      co_await task;
      promise.setValue();
    } else {
      promise.setValue(co_await task);
    }
  } catch (...) {
    promise.setException(std::current_exception());
  }
}
}  // namespace detail

// Shares a running task: every awaiter of the returned future gets its result or exception.
template <typename T>
SharedFuture<T> share(QCoro::Task<T> task) {
  SharedPromise<T> promise;
  SharedFuture<T> future = promise.future();
  detail::completeFrom(std::move(task), std::move(promise));
  return future;
}

}  // namespace velmo::async
