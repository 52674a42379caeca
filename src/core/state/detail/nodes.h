/*
 * Runs a build function, keeps its outcome and calls notify() when it changed. ValueNode builds
 * synchronously and holds a value or an exception. AsyncNode publishes loading, starts the build's
 * coroutine and hands the task to drive(), which updates the node if that build is still current
 * and settles the build's PendingValue either way.
 */
#pragma once

// The provider instances of plain and asynchronous values (the state holder's instance is in
// core/state/state_controller.h). Nothing here is meant to be used directly.

#include "core/errors/errors.h"
#include "core/state/async_value.h"
#include "core/state/detail/graph.h"
#include "core/state/detail/value_traits.h"
#include "core/state/pending_value.h"
#include "core/state/ref.h"

#include <QCoroTask>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace velmo::state::detail {

template <typename T>
class ValueNode final : public Node {
 public:
  using Build = std::function<T(Ref&)>;
  ValueNode(ScopeCore& scope, Lifetime lifetime, Build build) : Node(scope, lifetime), _build(std::move(build)) {}

  const T& value() const {
    if (_error) std::rethrow_exception(_error);
    if (!_value) throw StateError(QStringLiteral("The provider has no value"));
    return *_value;
  }

 protected:
  void build() override {
    Ref ref = Access::makeRef(shared_from_this());
    std::optional<T> previous = std::move(_value);
    // A moved-from optional stays engaged, so without the reset a throwing build would leave a
    // moved-from value behind.
    _value.reset();
    try {
      _value.emplace(_build(ref));
      _error = nullptr;
    } catch (...) {
      _error = std::current_exception();
    }
    // After 3, a second 3 stops here; a throw after 3 notifies with a null next value, and a 3
    // after that with a null previous one.
    if (previous && _value && sameValue(*previous, *_value)) return;
    notify(kValueChannel, previous ? &*previous : nullptr, _value ? &*_value : nullptr);
  }

 private:
  Build _build;
  std::optional<T> _value;
  std::exception_ptr _error;
};

template <typename T>
class AsyncNode final : public Node {
 public:
  using Build = std::function<QCoro::Task<T>(Ref)>;
  AsyncNode(ScopeCore& scope, Lifetime lifetime, Build build)
      : Node(scope, lifetime), _build(std::make_shared<const Build>(std::move(build))) {}

  const AsyncValue<T>& value() const { return _value; }
  const PendingValue<T>& future() const { return _future; }

 protected:
  void build() override {
    auto self = std::static_pointer_cast<AsyncNode>(shared_from_this());
    const quint64 buildGeneration = generation();
    PendingValue<T> pending = PendingValue<T>::create();
    PendingValue<T> previousFuture = std::exchange(_future, pending);
    // The first build replaces an invalid default handle, so it reports no change of the future.
    if (previousFuture.isValid()) notify(kFutureChannel, &previousFuture, &_future);
    publish(AsyncValue<T>::loading().withPreviousValue(_value));
    std::optional<QCoro::Task<T>> task;
    try {
      task.emplace((*_build)(Access::makeRef(self)));
    } catch (...) {
      // Reached when the call itself throws, as an empty std::function does; an exception inside
      // the coroutine body surfaces in drive() instead.
      const auto error = std::current_exception();
      publish(AsyncValue<T>::failure(error).withPreviousValue(_value));
      pending.fail(error);
      return;
    }
    // The returned task is dropped on purpose of the flow: QCoro tasks start eagerly and continue
    // without their handle.
    drive(self, buildGeneration, _build, std::move(*task), pending);
  }

 private:
  void publish(AsyncValue<T> next) {
    AsyncValue<T> previous = std::exchange(_value, std::move(next));
    if (sameValue(previous, _value)) return;
    notify(kValueChannel, &previous, &_value);
  }

  // Awaits one build and publishes its outcome only while that build is still the current one.
  // `build` keeps the build function (and whatever its lambda captured) alive meanwhile.
  static QCoro::Task<void> drive(std::weak_ptr<AsyncNode> weak, quint64 buildGeneration,
                                 std::shared_ptr<const Build> build, QCoro::Task<T> task, PendingValue<T> pending) {
    std::optional<T> value;
    std::exception_ptr error;
    try {
      value.emplace(co_await std::move(task));
    } catch (...) {
      error = std::current_exception();
    }
    // The weak pointer lets the node go away while the build is suspended, so it is locked only
    // after the co_await.
    if (auto node = weak.lock(); node && node->mounted() && node->generation() == buildGeneration) {
      // Copies the value, because resolve() below moves it out.
      node->publish(error ? AsyncValue<T>::failure(error).withPreviousValue(node->_value) : AsyncValue<T>::data(*value));
    }
    // Stands outside the check above, so coroutines awaiting a superseded build are resumed too.
    if (error) {
      pending.fail(error);
    } else {
      pending.resolve(std::move(*value));
    }
  }

  std::shared_ptr<const Build> _build;
  AsyncValue<T> _value;
  PendingValue<T> _future;
};

}  // namespace velmo::state::detail
