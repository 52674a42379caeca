/*
 * Checks how one result reaches many waiting coroutines, and how a coroutine notices that its
 * owner has ended. Awaiters of a pending future suspend, and completing the promise leaves them
 * for a later turn, so the tests run the event loop before reading what was recorded. The result
 * may be a value, an exception, a promise dropped unfinished or the outcome of a shared task. The
 * lifetime tests then combine both parts: a loader takes a token, waits on a shared future and
 * publishes if the token still holds.
 */
#include "core/async/lifetime.h"
#include "core/async/shared_future.h"
#include "core/async/yield.h"
#include "core/errors/errors.h"

#include <gtest/gtest.h>

#include "support/test_support.h"
#include "task_runner.h"

#include <QThread>

#include <thread>

using namespace velmo::async;
using velmo::FormatError;
using velmo::StateError;
using velmo::async_test::run;
using velmo::test::drainEvents;
using velmo::test::processUntil;

namespace {

// Awaits the future and records what it got.
struct Awaiter {
  std::optional<QString> value;
  // Kept for its address, which tells one shared exception object from equal copies.
  const std::exception* error = nullptr;
  QString errorMessage;
  QThread* resumedOn = nullptr;
  // Set last on both the value and the error path, so the other fields are final once it is true.
  bool done = false;

  // The suspended coroutine writes through `this`, so an Awaiter must stay where it is until it is
  // done. The tests give their vectors the final size up front, because growth would move the
  // elements.
  QCoro::Task<void> listen(SharedFuture<QString> future) {
    try {
      value = co_await future;
    } catch (const velmo::VelmoError& e) {
      error = &e;  // the object itself lives on in the future's state
      errorMessage = e.message();
    }
    resumedOn = QThread::currentThread();
    done = true;
  }
};

}  // namespace

TEST(SharedFuture, EveryAwaiterGetsTheValueOnALaterTurn) {
  SharedPromise<QString> promise;
  std::vector<Awaiter> awaiters(3);
  std::vector<QCoro::Task<void>> tasks;
  for (auto& a : awaiters) tasks.push_back(a.listen(promise.future()));
  EXPECT_FALSE(promise.future().isReady());

  promise.setValue(QStringLiteral("key"));
  EXPECT_TRUE(promise.isCompleted());
  // Completing does not run the awaiters inside setValue().
  for (const auto& a : awaiters) EXPECT_FALSE(a.done);

  drainEvents();
  for (const auto& a : awaiters) {
    EXPECT_TRUE(a.done);
    EXPECT_EQ(a.value, QStringLiteral("key"));
  }

  // A late awaiter of a completed future does not suspend at all.
  Awaiter late;
  // The task runs at once up to its first real suspension. With the future already complete there
  // is none, so `done` is true without turning the event loop.
  auto lateTask = late.listen(promise.future());
  EXPECT_TRUE(late.done);
  EXPECT_EQ(late.value, QStringLiteral("key"));
}

TEST(SharedFuture, EveryAwaiterGetsTheSameException) {
  struct Case {
    const char* what;
    // Takes the optional and not the promise itself, so that a case can destroy the promise as
    // well as complete it.
    std::function<void(std::optional<SharedPromise<QString>>&)> fail;
    const char* message;
  } cases[] = {
      {"setException",
       [](auto& p) { p->setException(std::make_exception_ptr(FormatError(QStringLiteral("Local storage key is unavailable")))); },
       "Local storage key is unavailable"},
      {"abandoned", [](auto& p) { p.reset(); }, "Promise abandoned"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::optional<SharedPromise<QString>> promise(std::in_place);
    // Taken before the failure, since the abandoned case leaves no promise to ask for a future
    // afterwards.
    const SharedFuture<QString> future = promise->future();
    std::vector<Awaiter> awaiters(2);
    std::vector<QCoro::Task<void>> tasks;
    for (auto& a : awaiters) tasks.push_back(a.listen(future));
    c.fail(promise);
    drainEvents();
    // Starts after the failure was delivered, which shows that the stored exception is handed out
    // again and not used up by the first two.
    Awaiter late;
    auto lateTask = late.listen(future);
    for (const Awaiter* a : {&awaiters[0], &awaiters[1], &late}) {
      EXPECT_TRUE(a->done);
      EXPECT_FALSE(a->value);
      EXPECT_EQ(a->errorMessage, QString::fromLatin1(c.message));
      EXPECT_EQ(a->error, awaiters[0].error) << "not the same exception object";
    }
  }
}

TEST(SharedFuture, CompletesOnceAndResumesAwaitersOnTheirOwnThread) {
  SharedPromise<QString> promise;
  Awaiter awaiter;
  auto task = awaiter.listen(promise.future());
  // The promise is completed on another thread, and join() returns before the awaiter is looked
  // at. Its resumption still needs this thread's event loop, which processUntil turns.
  std::thread other([&] { promise.setValue(QStringLiteral("from elsewhere")); });
  other.join();
  ASSERT_TRUE(processUntil([&] { return awaiter.done; }));
  EXPECT_EQ(awaiter.value, QStringLiteral("from elsewhere"));
  EXPECT_EQ(awaiter.resumedOn, QThread::currentThread());

  try {
    promise.setValue(QStringLiteral("again"));
    FAIL() << "completed twice";
  } catch (const StateError& e) {
    EXPECT_EQ(e.message(), QStringLiteral("Promise already completed"));
  }
  // A value counts as the one completion, so a later exception is refused just like a second
  // value.
  EXPECT_THROW(promise.setException(std::make_exception_ptr(FormatError(QStringLiteral("x")))), StateError);
}

TEST(SharedFuture, ShareLetsManyAwaitOneTask) {
  int runs = 0;
  // A coroutine lambda reaches its captures through the closure object, so the closure is a named
  // local that outlives the suspended task.
  const auto load = [&]() -> QCoro::Task<QString> {
    ++runs;
    co_await yieldOnce();
    co_return QStringLiteral("loaded");
  };
  const SharedFuture<QString> shared = share(load());
  std::vector<Awaiter> awaiters(3);
  std::vector<QCoro::Task<void>> tasks;
  for (auto& a : awaiters) tasks.push_back(a.listen(shared));
  ASSERT_TRUE(processUntil([&] { return awaiters[2].done; }));
  for (const auto& a : awaiters) EXPECT_EQ(a.value, QStringLiteral("loaded"));
  // Three awaiters, one run of the body: the result is shared, not the work.
  EXPECT_EQ(runs, 1);

  const auto failing = []() -> QCoro::Task<QString> {
    co_await yieldOnce();
    throw FormatError(QStringLiteral("failed load"));
  };
  Awaiter failed;
  auto failedTask = failed.listen(share(failing()));
  ASSERT_TRUE(processUntil([&] { return failed.done; }));
  EXPECT_EQ(failed.errorMessage, QStringLiteral("failed load"));

  EXPECT_TRUE(SharedFuture<int>::ready(3).isReady());
  EXPECT_EQ(run([]() -> QCoro::Task<int> { co_return co_await SharedFuture<int>::ready(3); }()), 3);
}

namespace {

// An owner whose coroutine outlives it.
class Loader {
 public:
  // The vector is not owned and must outlive the loads that may still publish to it.
  explicit Loader(std::vector<QString>* published) : _published(published) {}
  QCoro::Task<void> load(SharedFuture<QString> source) {
    // The token lives in the coroutine frame and is taken before the suspension. After it `this`
    // may be gone, so the token has to be tested before `_published` is read.
    const LifetimeToken alive = _lifetime.token();
    const QString value = co_await source;
    if (!alive) co_return;
    _published->push_back(value);
  }
  // Ends the tokens handed out so far while the object itself stays alive.
  void dispose() { _lifetime.invalidate(); }

 private:
  std::vector<QString>* _published;
  // Destroyed with the loader, which makes its tokens stale without a call to dispose().
  LifetimeGuard _lifetime;
};

}  // namespace

TEST(LifetimeGuard, TokensGoStaleWithTheOwner) {
  auto guard = std::make_unique<LifetimeGuard>();
  const LifetimeToken first = guard->token();
  EXPECT_TRUE(first);
  // A default token has no owner and therefore reads as stale.
  EXPECT_FALSE(LifetimeToken());

  guard->invalidate();
  EXPECT_FALSE(first);
  // Invalidating ends earlier tokens, not the guard: a token taken afterwards is good until the
  // next invalidation or the guard's destruction.
  const LifetimeToken second = guard->token();
  EXPECT_TRUE(second);

  const LifetimeGuard copy(*guard);
  const LifetimeToken ofCopy = copy.token();
  guard.reset();
  EXPECT_FALSE(second);
  EXPECT_TRUE(ofCopy) << "a copy is a separate owner";
}

TEST(LifetimeGuard, CoroutineDropsItsResultWhenTheOwnerIsGone) {
  std::vector<QString> published;
  SharedPromise<QString> source;

  auto kept = std::make_unique<Loader>(&published);
  auto destroyed = std::make_unique<Loader>(&published);
  auto disposed = std::make_unique<Loader>(&published);
  auto keptTask = kept->load(source.future());
  auto destroyedTask = destroyed->load(source.future());
  auto disposedTask = disposed->load(source.future());
  // Both loads are already suspended on the source at this point, one losing its owner by
  // destruction and the other by dispose().
  destroyed.reset();
  disposed->dispose();

  source.setValue(QStringLiteral("page"));
  run(std::move(keptTask));
  // The tasks without an owner must still run to their end; they return early instead of
  // publishing, so "page" appears once and not three times.
  run(std::move(destroyedTask));
  run(std::move(disposedTask));
  EXPECT_EQ(published, std::vector<QString>{QStringLiteral("page")});
}
