/*
 * Exercises timers on a clock moved by hand, timers on the Qt event loop and a debouncer built on
 * the timer service. With the hand-moved clock, callbacks run inside advance() and see the time at
 * which they were due, so results can be compared to the millisecond. A handle owns its timer:
 * cancelling, dropping or overwriting it stops the callback, which is why the tests keep handles
 * they do not otherwise read. The debouncer scenarios replay small scripts of calls and clock
 * steps against a fresh clock.
 */
#include "core/async/debouncer.h"
#include "core/async/timers.h"
#include "core/errors/errors.h"

#include <gtest/gtest.h>

#include "support/test_support.h"
#include "task_runner.h"

#include <optional>

using namespace velmo::async;
using velmo::async_test::run;
using velmo::test::drainEvents;
using velmo::test::processUntil;

namespace {

// Joins label and time, so at("a", 10) gives "a@10".
QString at(const char* label, qint64 ms) { return QStringLiteral("%1@%2").arg(QLatin1String(label)).arg(ms); }

}  // namespace

TEST(FakeTimers, FiresDueTimersInDueOrderWithTheClockAtEachDueTime) {
  FakeTimers timers;
  std::vector<QString> fired;
  // The clock is read when the timer fires, not when the callback is made, so the text shows the
  // time the callback saw.
  const auto record = [&](const char* label) { return [&fired, &timers, label] { fired.push_back(at(label, timers.now())); }; };

  TimerHandle c = timers.start(30, record("c"));
  TimerHandle a = timers.start(10, record("a"));
  TimerHandle b = timers.start(20, record("b"));
  // Due at the same time as `a`; ties fire in the order they were started.
  TimerHandle a2 = timers.start(10, record("a2"));
  // A negative delay counts as due now. It still waits for advance() and then fires as "zero@0".
  TimerHandle zero = timers.start(-5, record("zero"));
  EXPECT_EQ(timers.pendingCount(), 5);
  EXPECT_TRUE(fired.empty()) << "nothing fires before the clock moves";

  // Passes the due times 0, 10 and 20 but not 30, so `c` stays pending. The clock ends at 25, the
  // requested time, and not at 20, where the last callback ran.
  timers.advance(25);
  EXPECT_EQ(fired, (std::vector<QString>{at("zero", 0), at("a", 10), at("a2", 10), at("b", 20)}));
  EXPECT_EQ(timers.now(), 25);
  EXPECT_FALSE(a.isActive());
  EXPECT_TRUE(c.isActive());

  // 25 + 5 = 30: a timer due exactly at the new time fires.
  timers.advance(5);
  EXPECT_EQ(fired.back(), at("c", 30));
  EXPECT_EQ(timers.pendingCount(), 0);
  EXPECT_THROW(timers.advance(-1), velmo::ArgumentError);
}

TEST(FakeTimers, CancelledAndDroppedTimersNeverFire) {
  FakeTimers timers;
  std::vector<QString> fired;
  TimerHandle cancelled = timers.start(10, [&] { fired.push_back(QStringLiteral("cancelled")); });
  // Held in an optional so that the handle can be destroyed in the middle of the test.
  std::optional<TimerHandle> dropped(timers.start(10, [&] { fired.push_back(QStringLiteral("dropped")); }));
  TimerHandle replaced = timers.start(10, [&] { fired.push_back(QStringLiteral("replaced")); });
  TimerHandle kept = timers.start(10, [&] { fired.push_back(QStringLiteral("kept")); });

  cancelled.cancel();
  EXPECT_FALSE(cancelled.isActive());
  dropped.reset();
  // Assigning over a live handle cancels the timer it held. That leaves two pending, `kept` at 10
  // and the replacement at 20.
  replaced = timers.start(20, [&] { fired.push_back(QStringLiteral("replacement")); });
  EXPECT_EQ(timers.pendingCount(), 2);

  timers.advance(100);
  EXPECT_EQ(fired, (std::vector<QString>{QStringLiteral("kept"), QStringLiteral("replacement")}));
  kept.cancel();  // after firing: nothing happens

  // A handle may outlive its service.
  TimerHandle orphan;
  {
    FakeTimers shortLived;
    orphan = shortLived.start(5, [] {});
  }
  // The handle turns inactive when its service is destroyed, and cancelling it afterwards has no
  // effect.
  EXPECT_FALSE(orphan.isActive());
  orphan.cancel();
}

TEST(FakeTimers, TimersStartedByCallbacksFireWithinTheSameAdvanceWhenDue) {
  FakeTimers timers;
  std::vector<QString> fired;
  // Declared outside the callback: a handle local to it would be dropped on return and cancel its
  // timer.
  TimerHandle inner;
  TimerHandle later;
  TimerHandle outer = timers.start(10, [&] {
    fired.push_back(at("outer", timers.now()));
    // The clock stands at 10 here, so this one is due at 15 and `later` at 25. advance(20) reaches
    // the first, and the following advance(5) the second.
    inner = timers.start(5, [&] { fired.push_back(at("inner", timers.now())); });
    later = timers.start(15, [&] { fired.push_back(at("later", timers.now())); });
  });
  timers.advance(20);
  EXPECT_EQ(fired, (std::vector<QString>{at("outer", 10), at("inner", 15)}));
  timers.advance(5);
  EXPECT_EQ(fired.back(), at("later", 25));
}

TEST(FakeTimers, DelayResumesInsideAdvance) {
  FakeTimers timers;
  bool resumed = false;
  const auto task = [&]() -> QCoro::Task<void> {
    co_await timers.delay(100);
    resumed = true;
  };
  // The task starts at once and registers its delay at time 0, before the clock moves.
  auto running = task();
  timers.advance(99);
  EXPECT_FALSE(resumed);
  timers.advance(1);
  EXPECT_TRUE(resumed);
  EXPECT_EQ(timers.pendingCount(), 0);
}

TEST(QtTimerService, FiresOnTheEventLoopAndHonoursCancel) {
  QtTimerService timers;
  std::vector<QString> fired;
  // Even a delay of 0 waits for the event loop, which leaves time to cancel.
  TimerHandle cancelled = timers.start(0, [&] { fired.push_back(QStringLiteral("cancelled")); });
  TimerHandle first = timers.start(0, [&] { fired.push_back(QStringLiteral("first")); });
  TimerHandle second = timers.start(1, [&] { fired.push_back(QStringLiteral("second")); });
  cancelled.cancel();
  EXPECT_TRUE(fired.empty()) << "never synchronously";
  EXPECT_TRUE(first.isActive());

  ASSERT_TRUE(processUntil([&] { return fired.size() == 2; }));
  // Gives the cancelled timer a further chance to fire before the list is compared.
  drainEvents();
  EXPECT_EQ(fired, (std::vector<QString>{QStringLiteral("first"), QStringLiteral("second")}));
  EXPECT_FALSE(first.isActive());

  bool resumed = false;
  const auto task = [&]() -> QCoro::Task<void> {
    co_await timers.delay(1);
    resumed = true;
  };
  run(task());
  EXPECT_TRUE(resumed);
}

TEST(Debouncer, RunsTheLatestActionOnceAfterQuietTime) {
  // Steps: 'c' calls with a label, 'a' advances by ms, 'x' cancels, 'f' flushes, 'd' destroys.
  struct Step {
    char op;
    // The defaults let steps that need no time or label be written as just {'x'}.
    qint64 ms = 0;
    const char* label = "";
  };
  struct Scenario {
    const char* name;
    std::vector<Step> steps;
    // Labels with their firing times. In the restart scenario the calls come at 0, 100 and 250, so
    // the last one runs at 250 + 180 = 430. In the new-round scenario B is called at 200, not at
    // 180 when A ran, and so fires at 380.
    std::vector<QString> fired;
  } scenarios[] = {
      {"single call fires after the quiet time",
       {{'c', 0, "A"}, {'a', 179}, {'a', 1}, {'a', 1000}},
       {at("A", 180)}},
      {"each call restarts the wait and replaces the action",
       {{'c', 0, "A"}, {'a', 100}, {'c', 0, "B"}, {'a', 150}, {'c', 0, "C"}, {'a', 179}, {'a', 1}, {'a', 1000}},
       {at("C", 430)}},
      {"cancel drops the pending action",
       {{'c', 0, "A"}, {'a', 100}, {'x'}, {'a', 1000}},
       {}},
      {"flush runs the pending action now and only once",
       {{'c', 0, "A"}, {'a', 50}, {'f'}, {'a', 1000}, {'f'}},
       {at("A", 50)}},
      {"calls after a run start a new round",
       {{'c', 0, "A"}, {'a', 200}, {'c', 0, "B"}, {'a', 180}},
       {at("A", 180), at("B", 380)}},
      {"destroying the debouncer cancels",
       {{'c', 0, "A"}, {'d'}, {'a', 1000}},
       {}},
  };
  for (const auto& s : scenarios) {
    SCOPED_TRACE(s.name);
    FakeTimers timers;
    // Built on the timers declared above, so it is destroyed before them. The optional lets step
    // 'd' end it early.
    std::optional<Debouncer> debouncer(std::in_place, timers, 180);
    std::vector<QString> fired;
    for (const Step& step : s.steps) {
      switch (step.op) {
        case 'c': {
          const char* label = step.label;
          debouncer->call([&fired, &timers, label] { fired.push_back(at(label, timers.now())); });
          EXPECT_TRUE(debouncer->isPending());
          break;
        }
        case 'a': timers.advance(step.ms); break;
        case 'x': debouncer->cancel(); break;
        // With nothing pending this does nothing: the second flush in the flush scenario adds no
        // entry.
        case 'f': debouncer->flush(); break;
        case 'd': debouncer.reset(); break;
      }
    }
    EXPECT_EQ(fired, s.fired);
    // However a round ended, by firing, cancel, flush or destruction, no timer may be left behind.
    EXPECT_EQ(timers.pendingCount(), 0);
    // After step 'd' there is no debouncer left to ask.
    if (debouncer) {
      EXPECT_FALSE(debouncer->isPending());
    }
  }
}
