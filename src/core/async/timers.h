#pragma once

#include <QCoroTask>
#include <QtGlobal>

#include <coroutine>
#include <functional>
#include <map>
#include <memory>
#include <utility>

// Injectable timers. Code that waits takes a TimerService; production passes QtTimerService,
// tests pass FakeTimers and move time by hand, so no test sleeps.
//
// Every timer belongs to the thread that started it and fires on that thread's event loop (or,
// for FakeTimers, inside advance()). A service must outlive the callbacks it runs; handles may
// outlive their service (cancel() then does nothing).
namespace velmo::async {

// A started single-shot timer. Dropping the handle cancels the timer, so an owner that keeps
// the handle as a member never gets a callback after it is gone.
class [[nodiscard]] TimerHandle {
 public:
  // What a service keeps per timer.
  class Control {
   public:
    virtual ~Control() = default;
    virtual void cancel() = 0;
    virtual bool isActive() const = 0;
  };

  TimerHandle() = default;
  explicit TimerHandle(std::weak_ptr<Control> control) : _control(std::move(control)) {}
  TimerHandle(TimerHandle&& other) noexcept : _control(std::exchange(other._control, {})) {}
  TimerHandle& operator=(TimerHandle&& other) noexcept {
    if (this != &other) {
      cancel();
      _control = std::exchange(other._control, {});
    }
    return *this;
  }
  TimerHandle(const TimerHandle&) = delete;
  TimerHandle& operator=(const TimerHandle&) = delete;
  ~TimerHandle() { cancel(); }

  // Stops the timer if it has not fired yet.
  void cancel() {
    if (auto control = _control.lock()) control->cancel();
    _control.reset();
  }
  // True until the timer fires or is cancelled.
  bool isActive() const {
    auto control = _control.lock();
    return control && control->isActive();
  }

 private:
  std::weak_ptr<Control> _control;
};

class TimerService {
 public:
  virtual ~TimerService() = default;

  // Calls `callback` once, `delayMs` milliseconds from now (a negative delay counts as 0), on a
  // later turn of the event loop; never synchronously.
  virtual TimerHandle start(qint64 delayMs, std::function<void()> callback) = 0;

  // `co_await timers.delay(ms)` resumes the coroutine after `ms` milliseconds.
  QCoro::Task<void> delay(qint64 delayMs);
};

// Timers on the event loop of the thread that created the service (QObject timers, precise).
class QtTimerService final : public TimerService {
 public:
  QtTimerService();
  ~QtTimerService() override;
  TimerHandle start(qint64 delayMs, std::function<void()> callback) override;

 private:
  class Core;
  std::unique_ptr<Core> _core;
};

// Timers of a fake clock that moves only through advance(): no event loop, no real waiting.
class FakeTimers final : public TimerService {
 public:
  FakeTimers();
  ~FakeTimers() override;
  FakeTimers(const FakeTimers&) = delete;
  FakeTimers& operator=(const FakeTimers&) = delete;

  TimerHandle start(qint64 delayMs, std::function<void()> callback) override;

  // Moves the clock forward by `ms`, firing every timer that falls due on the way in order of its
  // due time, timers due at the same time in the order they were started. A timer started by a
  // callback fires within the same advance when it falls due by its end. The clock stands at each
  // timer's due time while its callback runs.
  void advance(qint64 ms);
  // Milliseconds since the fake clock was made.
  qint64 now() const { return _now; }
  // Timers started and not yet fired or cancelled.
  qsizetype pendingCount() const { return qsizetype(_pending.size()); }

 private:
  class Entry;
  using Key = std::pair<qint64, quint64>;  // due time, start order
  qint64 _now = 0;
  quint64 _sequence = 0;
  std::map<Key, std::shared_ptr<Entry>> _pending;
};

}  // namespace velmo::async
