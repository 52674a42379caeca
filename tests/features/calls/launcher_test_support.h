#pragma once

#include "core/async/timers.h"
#include "core/errors/errors.h"
#include "features/calls/call_launcher.h"

#include <QCoroTask>
#include <QString>

#include <exception>
#include <memory>
#include <typeinfo>

#include "support/test_support.h"

namespace velmo::calls::test {

// An operation started in the background, so that a test can move the fake clock while it waits.
struct Running {
  bool done = false;
  std::exception_ptr error;

  bool succeeded() const { return done && !error; }
  // "<type>: <message>" of the failure, "" while running or after success.
  QString failure() const {
    if (!error) return {};
    try {
      std::rethrow_exception(error);
    } catch (const TimeoutError& e) {
      return QStringLiteral("timeout: ") + e.message();
    } catch (const MissingImplementationError& e) {
      return QStringLiteral("unimplemented: ") + e.message();
    } catch (const UnsupportedError& e) {
      return QStringLiteral("unsupported: ") + e.message();
    } catch (const FormatError& e) {
      return QStringLiteral("format: ") + e.message();
    } catch (const ArgumentError& e) {
      return QStringLiteral("argument: ") + e.message();
    } catch (const StateError& e) {
      return QStringLiteral("state: ") + e.message();
    } catch (const VelmoError& e) {
      return QStringLiteral("error: ") + e.message();
    } catch (...) {
      return QStringLiteral("unknown");
    }
  }
};

inline QCoro::Task<void> track(QCoro::Task<void> task, std::shared_ptr<Running> running) {
  try {
    co_await std::move(task);
  } catch (...) {
    running->error = std::current_exception();
  }
  running->done = true;
}

inline std::shared_ptr<Running> start(QCoro::Task<void> task) {
  auto running = std::make_shared<Running>();
  auto tracking = track(std::move(task), running);
  Q_UNUSED(tracking);
  velmo::test::drainEvents();
  return running;
}

// Clocks of a fake timer service: the stopwatch reads the same fake time.
inline DesktopCallLauncher::Clocks fakeClocks(const std::shared_ptr<async::FakeTimers>& timers) {
  return DesktopCallLauncher::Clocks{timers, [timers] { return timers->now() * 1000; }};
}

// Moves the fake time in steps, letting resumed coroutines run after each.
inline void advance(async::FakeTimers& timers, qint64 ms, qint64 step = 10) {
  for (qint64 passed = 0; passed < ms; passed += step) {
    timers.advance(qMin(step, ms - passed));
    velmo::test::drainEvents();
  }
}

}  // namespace velmo::calls::test
