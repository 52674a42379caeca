/*
 * Runs single-shot timers on Qt timer events or on a hand-moved clock, and builds a coroutine
 * delay on start() of either one. In both services a map owns the entries while callers hold weak
 * references, so an entry that leaves the map soon dies. Firing takes the entry out of the map,
 * marks it inactive and moves its callback out before calling it, which lets that callback start
 * or cancel timers freely.
 */
#include "core/async/timers.h"

#include "core/errors/errors.h"

#include <QObject>
#include <QTimerEvent>

#include <algorithm>
#include <climits>
#include <unordered_map>

namespace velmo::async {

namespace {

// The handle points into the frame of delay(). Destroying the suspended coroutine therefore
// cancels the timer, and nothing resumes a dead frame.
struct DelayAwaiter {
  TimerService* service;
  qint64 delayMs;
  TimerHandle* handle;

  bool await_ready() const noexcept { return false; }
  // Relies on start() never calling back synchronously: an early resume could end the frame, and
  // `*handle` with it, before the assignment is done.
  void await_suspend(std::coroutine_handle<> coroutine) {
    *handle = service->start(delayMs, [coroutine] { coroutine.resume(); });
  }
  void await_resume() const noexcept {}
};

}  // namespace

QCoro::Task<void> TimerService::delay(qint64 delayMs) {
  // The handle lives in the frame, outside the awaiter: GCC 12 may destroy a temporary with a
  // destructor inside a co_await expression twice.
  TimerHandle handle;
  co_await DelayAwaiter{this, delayMs, &handle};
}

// ---- QtTimerService

class QtTimerService::Core final : public QObject {
 public:
  class Entry final : public TimerHandle::Control {
   public:
    Entry(Core* core, std::function<void()> callback) : _core(core), _callback(std::move(callback)) {}
    void cancel() override {
      if (!_active) return;
      // Cleared before the callback is dropped: destroying its captures may cancel this entry
      // again, and that call must return at once.
      _active = false;
      _callback = nullptr;
      _core->stop(_id);
    }
    bool isActive() const override { return _active; }

   private:
    friend class Core;
    // Stays valid because the core's map is the lasting owner: once the core is gone, a handle's
    // weak reference no longer locks.
    Core* _core;
    int _id = 0;
    bool _active = true;
    std::function<void()> _callback;
  };

  std::weak_ptr<Entry> start(qint64 delayMs, std::function<void()> callback) {
    // Qt takes an int here: -5 becomes 0, and 3,000,000,000 becomes 2,147,483,647 ms, about 24.8
    // days.
    const int interval = int(std::clamp<qint64>(delayMs, 0, INT_MAX));
    auto entry = std::make_shared<Entry>(this, std::move(callback));
    entry->_id = startTimer(interval, Qt::PreciseTimer);
    // Qt reports failure as id 0; throwing before the insertion leaves the map unchanged.
    if (entry->_id == 0) throw StateError(QStringLiteral("Timer could not be started"));
    _entries.emplace(entry->_id, entry);
    return entry;
  }

 protected:
  void timerEvent(QTimerEvent* event) override {
    const auto it = _entries.find(event->timerId());
    if (it == _entries.end()) return;
    const std::shared_ptr<Entry> entry = it->second;  // keeps it alive while its callback runs
    // Qt timers repeat until killed. Stopping comes before the callback also because a timer
    // started there may be given the same id, and a late erase would remove the new entry.
    stop(entry->_id);
    entry->_active = false;
    const std::function<void()> callback = std::move(entry->_callback);
    entry->_callback = nullptr;
    if (callback) callback();
  }

 private:
  void stop(int id) {
    killTimer(id);
    _entries.erase(id);
  }

  std::unordered_map<int, std::shared_ptr<Entry>> _entries;
};

QtTimerService::QtTimerService() : _core(std::make_unique<Core>()) {}
QtTimerService::~QtTimerService() = default;

TimerHandle QtTimerService::start(qint64 delayMs, std::function<void()> callback) {
  return TimerHandle(_core->start(delayMs, std::move(callback)));
}

// ---- FakeTimers

class FakeTimers::Entry final : public TimerHandle::Control {
 public:
  Entry(FakeTimers* owner, Key key, std::function<void()> callback)
      : _owner(owner), _key(key), _callback(std::move(callback)) {}
  void cancel() override {
    if (!_active) return;
    _active = false;
    _callback = nullptr;
    _owner->_pending.erase(_key);  // the caller holds a reference, so this survives
  }
  bool isActive() const override { return _active; }

 private:
  friend class FakeTimers;
  FakeTimers* _owner;
  Key _key;
  bool _active = true;
  std::function<void()> _callback;
};

FakeTimers::FakeTimers() = default;
FakeTimers::~FakeTimers() = default;

TimerHandle FakeTimers::start(qint64 delayMs, std::function<void()> callback) {
  // Two start(50) calls at time 100 get keys {150, 0} and {150, 1}, so the map's order is the
  // firing order.
  const Key key{_now + qMax<qint64>(0, delayMs), _sequence++};
  auto entry = std::make_shared<Entry>(this, key, std::move(callback));
  _pending.emplace(key, entry);
  return TimerHandle(entry);
}

void FakeTimers::advance(qint64 ms) {
  if (ms < 0) throw ArgumentError(QStringLiteral("Time cannot go back"), QStringLiteral("ms"), QString::number(ms));
  const qint64 target = _now + ms;
  // Looks up the first entry anew each round, since a callback may add or cancel timers. In
  // advance(100) from 0, a timer due at 30 that starts one of 50 ms sees it fire at 80; one of 80
  // ms is due at 110 and stays pending.
  while (!_pending.empty() && _pending.begin()->first.first <= target) {
    const auto first = _pending.begin();
    const std::shared_ptr<Entry> entry = first->second;
    _pending.erase(first);
    _now = qMax(_now, entry->_key.first);
    entry->_active = false;
    const std::function<void()> callback = std::move(entry->_callback);
    entry->_callback = nullptr;
    if (callback) callback();
  }
  _now = target;
}

}  // namespace velmo::async
