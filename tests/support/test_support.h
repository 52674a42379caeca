#pragma once

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>

#include <functional>

namespace velmo::test {

// Runs a coroutine to completion on the test's event loop and returns its result
// (rethrowing its exception).
template <typename T>
T await(QCoro::Task<T> task) {
  return QCoro::waitFor(std::move(task));
}

inline void await(QCoro::Task<void> task) { QCoro::waitFor(std::move(task)); }

// Processes events until the condition holds or the (generous) limit passes; returns the condition.
inline bool processUntil(const std::function<bool()>& condition, int limitMs = 5000) {
  QElapsedTimer timer;
  timer.start();
  while (!condition()) {
    if (timer.elapsed() > limitMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

// Drains the posted events a few times, so that everything queued by a yield has run.
inline void drainEvents(int rounds = 5) {
  for (int i = 0; i < rounds; ++i) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }
}

}  // namespace velmo::test

#include <ostream>
#include <QString>

// Readable QString values in GoogleTest failure messages.
inline void PrintTo(const QString& value, std::ostream* os) { *os << '"' << value.toStdString() << '"'; }
