#pragma once

#include <QCoroFuture>
#include <QCoroTask>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace velmo::async {

namespace detail {
template <typename T>
struct WorkerOutcome {
  std::optional<T> value;
  std::exception_ptr error;
};
template <>
struct WorkerOutcome<void> {
  std::exception_ptr error;
};
}  // namespace detail

// Runs `fn` on Qt's global thread pool and resumes the awaiting coroutine on its own thread (the
// GUI thread for screens and controllers) once it is done. An exception thrown by `fn` is
// rethrown to the awaiter unchanged: same type, same object.
//
// `fn` runs on another thread: give it copies of what it needs (bytes, keys, values) and let it
// touch no QObject and no state of the caller. Its result is moved back; it needs neither a
// default constructor nor a copy.
//
// Compiler caveat (GCC 12): inside a coroutine, a lambda with captures that have destructors
// (QString, QByteArray, shared_ptr, ...) or a braced aggregate, created within a co_await
// expression, is destroyed twice. Name it first and move it in:
//
//     auto job = [bytes = std::move(bytes), key] { return crypto::aesGcmSeal(key, bytes); };
//     QByteArray sealed = co_await runInWorker(std::move(job));
template <typename Fn, typename T = std::invoke_result_t<Fn&>>
QCoro::Task<T> runInWorker(Fn fn) {
  auto outcome = std::make_shared<detail::WorkerOutcome<T>>();
  // The job catches everything itself: QtConcurrent would wrap foreign exceptions otherwise.
  // The future is a named local: GCC 12 may destroy a temporary with captures inside a co_await
  // expression twice.
  QFuture<void> job = QtConcurrent::run([outcome, fn = std::move(fn)]() mutable {
    try {
      if constexpr (std::is_void_v<T>) {
        fn();
      } else {
        outcome->value.emplace(fn());
      }
    } catch (...) {
      outcome->error = std::current_exception();
    }
  });
  co_await job;
  if (outcome->error) std::rethrow_exception(outcome->error);
  if constexpr (!std::is_void_v<T>) co_return std::move(*outcome->value);
}

}  // namespace velmo::async
