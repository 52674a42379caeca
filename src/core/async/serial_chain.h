#pragma once

#include "core/async/shared_future.h"

#include <QCoroTask>

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace velmo::async {

// Runs asynchronous operations one after another, first in, first out. An operation starts only
// when every operation handed in before it has finished; its result or exception goes to its own
// caller, and a failed operation never holds up the next one.
//
//     QCoro::Task<Archive> Store::read() {
//       return _chain.run([this]() -> QCoro::Task<Archive> { ... });
//     }
//
// An operation handed to an idle chain starts at once, synchronously; a queued one starts on a
// later turn of the event loop after its predecessor finished. Operations that were handed in
// still run when the chain object itself is destroyed (each holds on to its predecessor, not to
// the chain), so an operation that captures its owner must guard that owner's lifetime.
// Use a chain from one thread.
//
// Inside a coroutine, name a capturing operation before awaiting its run (see worker.h: GCC 12
// destroys a capturing lambda created within a co_await expression twice):
//
//     auto write = [this, delta = std::move(delta)]() -> QCoro::Task<void> { ... };
//     co_await _chain.run(std::move(write));
class SerialChain {
 public:
  SerialChain() : _tail(SharedFuture<void>::ready()) {}
  SerialChain(const SerialChain&) = delete;
  SerialChain& operator=(const SerialChain&) = delete;

  // `operation` is a callable returning a QCoro::Task; it is called when its turn comes.
  template <typename Operation>
  auto run(Operation operation) -> std::invoke_result_t<Operation&> {
    SharedPromise<void> done;
    SharedFuture<void> previous = std::exchange(_tail, done.future());
    return link(std::move(previous), std::move(done), std::move(operation));
  }

  // True when no operation is running or waiting.
  bool isIdle() const { return _tail.isReady(); }

 private:
  template <typename Operation, typename Task = std::invoke_result_t<Operation&>,
            typename T = typename Task::value_type>
  static Task link(SharedFuture<void> previous, SharedPromise<void> done, Operation operation) {
    try {
      co_await previous;
    } catch (...) {
      // Predecessors always complete normally; should one have been abandoned, go on.
    }
    std::exception_ptr error;
    std::optional<detail::Stored<T>> result;
    try {
      if constexpr (std::is_void_v<T>) {
        co_await operation();
      } else {
        result.emplace(co_await operation());
      }
    } catch (...) {
      error = std::current_exception();
    }
    done.setValue();
    if (error) std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>) co_return std::move(*result);
  }

  SharedFuture<void> _tail;
};

}  // namespace velmo::async
