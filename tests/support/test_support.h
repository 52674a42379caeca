#pragma once

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <exception>
#include <functional>
#include <optional>
#include <type_traits>
#include <variant>

namespace velmo::test {

namespace detail {
template <typename T>
using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

template <typename T>
QCoro::Task<bool> capture(QCoro::Task<T> task, std::optional<Stored<T>>* value, std::exception_ptr* error) {
  try {
    if constexpr (std::is_void_v<T>) {
      co_await task;
      value->emplace();
    } else {
      value->emplace(co_await task);
    }
  } catch (...) {
    *error = std::current_exception();
  }
  co_return true;
}
}  // namespace detail

// Runs a coroutine to completion on a nested event loop and returns its result or rethrows its
// exception. (QCoro::waitFor alone never returns when the task throws.)
template <typename T>
T await(QCoro::Task<T> task) {
  std::optional<detail::Stored<T>> value;
  std::exception_ptr error;
  QCoro::waitFor(detail::capture(std::move(task), &value, &error));
  if (error) std::rethrow_exception(error);
  if constexpr (!std::is_void_v<T>) return std::move(*value);
}

// Whether the task fails with an exception of type E (any other outcome is false).
template <typename E, typename T>
bool failsWith(QCoro::Task<T> task) {
  try {
    await(std::move(task));
  } catch (const E&) {
    return true;
  } catch (...) {
  }
  return false;
}

// Processes events until the condition holds or the (generous) limit passes; returns the condition.
// Between passes it sleeps until the next event, or at most a few milliseconds for a condition that
// no event announces: processEvents() alone returns at once when nothing is pending, and a loop of
// it keeps a core busy that the tests running beside this one need.
inline bool processUntil(const std::function<bool()>& condition, int limitMs = 5000) {
  QElapsedTimer timer;
  timer.start();
  QTimer wake;
  wake.setSingleShot(true);
  wake.setTimerType(Qt::PreciseTimer);
  while (!condition()) {
    const qint64 left = limitMs - timer.elapsed();
    if (left < 0) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (condition()) return true;
    wake.start(int(std::min<qint64>(left, 4)));
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
  return true;
}

// Lets the event loop run for that long (animations, fades, lazy loading), without spinning.
inline void settleFor(int milliseconds) {
  processUntil([] { return false; }, milliseconds);
}

// Drains the posted events a few times, so that everything queued by a yield has run.
inline void drainEvents(int rounds = 5) {
  for (int i = 0; i < rounds; ++i) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }
}

// Deletes what deleteLater() left for the event loop. A test's own code runs outside any event
// loop, and there processEvents() never delivers a deferred delete that was posted at that same
// level (by a QML handler the test ran directly, or a delegate model letting a delegate go): such
// objects would live on until some later nested loop ran, in the next test if none came first.
inline void deleteDeferred(int rounds = 5) {
  for (int i = 0; i < rounds; ++i) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
  }
}

// Moves fake timers forward `ms` in steps of `stepMs`, letting queued work run after each step,
// as a real clock would: work a timer starts can itself wait on a later timer in the same span.
template <typename Timers>
void advanceInSteps(Timers& timers, qint64 ms, qint64 stepMs = 50) {
  for (qint64 done = 0; done < ms;) {
    const qint64 step = std::min<qint64>(stepMs, ms - done);
    timers.advance(step);
    drainEvents(2);
    done += step;
  }
}

}  // namespace velmo::test

#include <ostream>
#include <QString>

// Readable QString values in GoogleTest failure messages.
inline void PrintTo(const QString& value, std::ostream* os) { *os << '"' << value.toStdString() << '"'; }
