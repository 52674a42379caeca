/*
 * Covers work sent to a pool thread, operations queued one behind another, and a coroutine that
 * gives way to the event loop. The worker tests follow results and exceptions back to the calling
 * thread. The chain tests use a gate promise to hold the first operation, so that the order of the
 * rest and the fate of a destroyed chain can be seen. Steps write to a shared log or counter on
 * the test's thread, and comparing it as a whole fixes their order.
 */
#include "core/async/serial_chain.h"
#include "core/async/worker.h"
#include "core/async/yield.h"
#include "core/errors/errors.h"

#include <gtest/gtest.h>

#include "support/test_support.h"
#include "task_runner.h"

#include <QCoreApplication>
#include <QThread>

#include <memory>
#include <stdexcept>

using namespace velmo::async;
using velmo::FormatError;
using velmo::async_test::run;
using velmo::test::drainEvents;

namespace {

// Remembers where it was made: a copy (or a slice) has `self` pointing elsewhere.
struct Tracked {
  int code = 0;
  // Set to the object's own address by the explicit constructor.
  const Tracked* self = this;
  explicit Tracked(int c) : code(c) {}
  // Keeps the address of the original, so `self` no longer matches the new object. Declaring this
  // constructor also removes the implicit move, which means a move would be noticed as a copy.
  Tracked(const Tracked& other) : code(other.code), self(other.self) {}
};

}  // namespace

TEST(RunInWorker, RunsOnAPoolThreadAndResumesOnTheCallersThread) {
  QThread* const gui = QThread::currentThread();
  QThread* ranOn = nullptr;
  QThread* resumedOn = nullptr;
  const auto task = [&]() -> QCoro::Task<int> {
    // `ranOn` is written on the pool thread and read after the co_await has resumed, so the two
    // accesses do not overlap.
    const int value = co_await runInWorker([&ranOn] {
      ranOn = QThread::currentThread();
      return 42;
    });
    resumedOn = QThread::currentThread();
    co_return value;
  };
  EXPECT_EQ(run(task()), 42);
  EXPECT_NE(ranOn, nullptr);
  EXPECT_NE(ranOn, gui);
  EXPECT_EQ(resumedOn, gui);
}

TEST(RunInWorker, CarriesMoveOnlyResultsAndVoid) {
  const auto moveOnly = []() -> QCoro::Task<std::unique_ptr<int>> {
    // A named job: GCC 12 destroys a capturing lambda temporary inside a co_await expression twice.
    auto job = [input = std::make_unique<int>(7)]() mutable { return std::move(input); };
    // The unique_ptr capture makes the job itself move-only, so both the callable and its result
    // have to be moved through the worker.
    co_return co_await runInWorker(std::move(job));
  };
  const std::unique_ptr<int> result = run(moveOnly());
  ASSERT_TRUE(result);
  EXPECT_EQ(*result, 7);

  bool ran = false;
  const auto voidTask = [&]() -> QCoro::Task<void> { co_await runInWorker([&ran] { ran = true; }); };
  run(voidTask());
  EXPECT_TRUE(ran);
}

TEST(RunInWorker, RethrowsTheSameExceptionObject) {
  const auto throwsTracked = []() -> QCoro::Task<int> { co_return co_await runInWorker([]() -> int { throw Tracked(5); }); };
  // Caught by reference below, because catching by value would itself make a copy and spoil the
  // address check.
  try {
    run(throwsTracked());
    FAIL() << "no exception";
  } catch (const Tracked& e) {
    EXPECT_EQ(e.code, 5);
    EXPECT_EQ(e.self, &e) << "the exception was copied";
  }

  const auto throwsFormat = []() -> QCoro::Task<void> {
    co_await runInWorker([] { throw FormatError(QStringLiteral("Expected an object")); });
  };
  try {
    run(throwsFormat());
    FAIL() << "no exception";
  } catch (const FormatError& e) {
    EXPECT_EQ(e.message(), QStringLiteral("Expected an object"));
  }

  // An exception type from outside the project must keep its type on the way back too.
  const auto throwsStd = []() -> QCoro::Task<void> { co_await runInWorker([] { throw std::out_of_range("range"); }); };
  EXPECT_THROW(run(throwsStd()), std::out_of_range);
}

TEST(SerialChain, RunsFirstInFirstOutAndAFailureDoesNotBlockTheNext) {
  SerialChain chain;
  std::vector<QString> log;
  SharedPromise<void> gate;

  // The chain gets a callable and not a task, since calling a coroutine lambda starts its body at
  // once. That way the chain decides when an operation begins.
  auto first = chain.run([&]() -> QCoro::Task<int> {
    log.push_back(QStringLiteral("1 start"));
    co_await gate.future();
    log.push_back(QStringLiteral("1 end"));
    co_return 1;
  });
  // Yields before it throws, so the third operation would have a chance to slip in between if the
  // chain did not wait for the end of this one.
  auto second = chain.run([&]() -> QCoro::Task<int> {
    log.push_back(QStringLiteral("2 start"));
    co_await yieldOnce();
    log.push_back(QStringLiteral("2 throws"));
    throw FormatError(QStringLiteral("broken"));
  });
  auto third = chain.run([&]() -> QCoro::Task<QString> {
    log.push_back(QStringLiteral("3 start"));
    co_return QStringLiteral("three");
  });

  // The idle chain started the first operation at once; the others wait for it however long.
  EXPECT_EQ(log, std::vector<QString>{QStringLiteral("1 start")});
  EXPECT_FALSE(chain.isIdle());
  // Turning the event loop changes nothing while the gate is closed: the second operation waits
  // for the first to end, not just for a later turn.
  drainEvents();
  EXPECT_EQ(log, std::vector<QString>{QStringLiteral("1 start")});

  gate.setValue();
  EXPECT_EQ(run(std::move(first)), 1);
  // The exception reaches the caller of the second operation alone; the third still returns its
  // own result.
  try {
    run(std::move(second));
    FAIL() << "the failure did not reach its caller";
  } catch (const FormatError& e) {
    EXPECT_EQ(e.message(), QStringLiteral("broken"));
  }
  EXPECT_EQ(run(std::move(third)), QStringLiteral("three"));

  const std::vector<QString> expected{QStringLiteral("1 start"), QStringLiteral("1 end"), QStringLiteral("2 start"),
                                      QStringLiteral("2 throws"), QStringLiteral("3 start")};
  EXPECT_EQ(log, expected);
  // A failed operation does not leave the chain marked as busy.
  EXPECT_TRUE(chain.isIdle());
}

TEST(SerialChain, QueuedOperationsOutliveTheChain) {
  auto chain = std::make_unique<SerialChain>();
  SharedPromise<void> gate;
  int done = 0;
  auto first = chain->run([&]() -> QCoro::Task<void> {
    co_await gate.future();
    ++done;
  });
  auto second = chain->run([&]() -> QCoro::Task<void> {
    ++done;
    co_return;
  });
  // At this point the first operation is suspended at the gate and the second has not begun. Both
  // must still finish, giving a count of 2, so neither may depend on the chain object.
  chain.reset();
  gate.setValue();
  run(std::move(first));
  run(std::move(second));
  EXPECT_EQ(done, 2);
}

TEST(YieldOnce, ResumesOnALaterTurnAfterWorkAlreadyQueued) {
  std::vector<QString> log;
  // Posted before the coroutine yields, so it stands ahead of the coroutine's resumption in the
  // event queue.
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [&] { log.push_back(QStringLiteral("queued before")); }, Qt::QueuedConnection);
  const auto task = [&]() -> QCoro::Task<void> {
    log.push_back(QStringLiteral("before"));
    co_await yieldOnce();
    log.push_back(QStringLiteral("after"));
  };
  // Runs up to the yield and returns here, which puts "caller continues" before "queued before"
  // and "after".
  auto running = task();
  log.push_back(QStringLiteral("caller continues"));
  EXPECT_EQ(log, (std::vector<QString>{QStringLiteral("before"), QStringLiteral("caller continues")}));
  run(std::move(running));
  EXPECT_EQ(log, (std::vector<QString>{QStringLiteral("before"), QStringLiteral("caller continues"),
                                       QStringLiteral("queued before"), QStringLiteral("after")}));
}
