/*
 * Tests how the desktop window turns requests and events into window manager calls. The fake
 * manager records calls by name in one list, which makes their order checkable, and fails those
 * named in its failures map. Initialization turns close interception on, so a platform close
 * arrives as a request that the window carries out itself. Errors from that path have no caller to
 * go to and end up in the captured reports.
 */
#include "app/desktop_window.h"
#include "core/errors/errors.h"
#include "fake_window_manager.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "support/test_support.h"

namespace velmo::app {
namespace {

using test::FakeWindowManager;

// Wraps the shared future in a task that the test can await. The future is taken by value, so the
// suspended coroutine keeps its own copy.
QCoro::Task<void> waitFor(async::SharedFuture<void> future) { co_await future; }

std::exception_ptr failure(const char* message) { return std::make_exception_ptr(StateError(QString::fromLatin1(message))); }

class DesktopWindowTest : public ::testing::Test {
 protected:
  // Declared before the window, which is built from it.
  std::shared_ptr<FakeWindowManager> manager = std::make_shared<FakeWindowManager>();
  std::shared_ptr<WindowManagerDesktopWindow> window = std::make_shared<WindowManagerDesktopWindow>(manager);
  ScopedErrorCapture errors;
};

TEST_F(DesktopWindowTest, InitializesOnceAndReadsTheWindowStateAsOneUpdate) {
  manager->maximizedAnswer = true;
  manager->fullScreenAnswer = true;
  QSignalSpy changes(window.get(), &DesktopWindow::stateChanged);
  const auto first = window->initialize();
  const auto second = window->initialize();
  // Both calls share one future, and the call list below shows each step once, so the second call
  // started nothing.
  EXPECT_TRUE(first == second);
  test::await(waitFor(first));
  EXPECT_EQ(manager->calls, (QStringList{"ensureInitialized", "preventClose:true", "hideTitleBar", "isMaximized",
                                         "isFullScreen"}));
  EXPECT_TRUE(window->maximized());
  EXPECT_TRUE(window->fullScreen());
  // Two values changed but one signal came: both answers are read before the change is announced.
  EXPECT_EQ(changes.count(), 1);
  EXPECT_EQ(manager->listenerCount(), 1u);
}

TEST_F(DesktopWindowTest, AFailedInitializationStaysFailed) {
  manager->failures.insert(QStringLiteral("hideTitleBar"), failure("no window manager"));
  const auto first = window->initialize();
  EXPECT_THROW(test::await(waitFor(first)), StateError);
  // The failure is kept in the shared future. Asking again returns that same future and does not
  // retry, so hideTitleBar is called once.
  EXPECT_TRUE(window->initialize() == first);
  EXPECT_THROW(test::await(waitFor(window->initialize())), StateError);
  EXPECT_EQ(manager->calls.count(QStringLiteral("hideTitleBar")), 1);
}

TEST_F(DesktopWindowTest, WindowEventsUpdateTheStateAndNotifyOnlyOnChange) {
  test::await(waitFor(window->initialize()));
  QSignalSpy changes(window.get(), &DesktopWindow::stateChanged);
  manager->emitMaximize();
  EXPECT_TRUE(window->maximized());
  manager->emitMaximize();
  manager->emitEnterFullScreen();
  EXPECT_TRUE(window->fullScreen());
  manager->emitLeaveFullScreen();
  manager->emitUnmaximize();
  EXPECT_FALSE(window->maximized());
  EXPECT_FALSE(window->fullScreen());
  // Five events were sent, but the second maximize repeated the current state, which leaves four
  // changes.
  EXPECT_EQ(changes.count(), 4);
  // Disposing removes the listener, so the maximize event that follows no longer reaches the
  // window.
  window->dispose();
  manager->emitMaximize();
  EXPECT_FALSE(window->maximized());
  EXPECT_EQ(manager->listenerCount(), 0u);
}

// The close path: before-close work first, then interception off, then the real close; any
// failure is reported and leaves the window open and closable again.
TEST_F(DesktopWindowTest, CloseRunsTheBeforeCloseWorkFirstAndStaysOpenOnFailure) {
  // The fake records a call even when it fails, so a failing call is the last entry in its
  // expected list.
  const struct {
    const char* name;
    bool beforeCloseFails;
    const char* failingCall;  // a window manager call that fails, or null
    QStringList expectedCalls;
    bool closed;
  } cases[] = {
      {"success", false, nullptr, {"work", "preventClose:false", "close"}, true},
      {"before-close fails", true, nullptr, {"work"}, false},
      {"interception stays on", false, "preventClose:false", {"work", "preventClose:false"}, false},
      {"close fails", false, "close", {"work", "preventClose:false", "close"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // These locals hide the fixture's members, giving each case a fresh manager without calls,
    // failures or reports from the case before.
    auto manager = std::make_shared<FakeWindowManager>();
    auto window = std::make_shared<WindowManagerDesktopWindow>(manager);
    ScopedErrorCapture errors;
    test::await(waitFor(window->initialize()));
    // Drops the calls made by initialization, so that the list holds the close path alone.
    manager->calls.clear();
    if (c.failingCall) manager->failures.insert(QString::fromLatin1(c.failingCall), failure("refused"));
    const bool beforeCloseFails = c.beforeCloseFails;
    window->setBeforeClose([manager, beforeCloseFails]() -> QCoro::Task<void> {
      // The work is written into the manager's own list, which makes its place before the manager
      // calls visible.
      manager->calls << QStringLiteral("work");
      if (beforeCloseFails) throw StateError(QStringLiteral("flush failed"));
      co_return;
    });
    manager->requestPlatformClose();
    // A failed close ends with isClosing() false again, while a successful one leaves it true and
    // sets `closed`. Waiting for `closed` alone would run into the time limit in the failing
    // cases.
    test::processUntil([&] { return !window->isClosing() || manager->closed; });
    test::drainEvents();
    EXPECT_EQ(manager->calls, c.expectedCalls);
    EXPECT_EQ(manager->closed, c.closed);
    EXPECT_EQ(window->isClosing(), c.closed);
    if (c.closed) {
      EXPECT_TRUE(errors.reports().empty());
      continue;
    }
    ASSERT_EQ(errors.reports().size(), 1u);
    EXPECT_EQ(errors.reports()[0].context, QStringLiteral("while closing the window"));
    // Closable again: the next request runs the whole path once more.
    manager->failures.clear();
    // The failing work is removed along with the planned failures, so nothing stops the second
    // attempt.
    window->setBeforeClose(nullptr);
    manager->calls.clear();
    manager->requestPlatformClose();
    test::processUntil([&] { return manager->closed; });
    EXPECT_TRUE(manager->closed);
  }
}

TEST_F(DesktopWindowTest, ASecondCloseWhileTheFirstRunsDoesNothingMore) {
  // The promise holds the first close in its before-close work until the test releases it, so the
  // further requests fall into that time.
  async::SharedPromise<void> release;
  int runs = 0;
  // The captures live in the lambda object and not in the coroutine, so the stored callback has to
  // stay alive while the work is suspended.
  window->setBeforeClose([&runs, future = release.future()]() -> QCoro::Task<void> {
    ++runs;
    co_await future;
  });
  test::await(waitFor(window->initialize()));
  manager->requestPlatformClose();
  manager->requestPlatformClose();
  window->requestClose();
  // No events are processed after the three requests, so the work starts within the first request
  // itself.
  EXPECT_EQ(runs, 1);
  EXPECT_FALSE(manager->closed);
  release.setValue();
  test::processUntil([&] { return manager->closed; });
  EXPECT_TRUE(manager->closed);
  EXPECT_EQ(runs, 1);
}

TEST_F(DesktopWindowTest, ADisposedWindowIgnoresClosesAndBrightness) {
  window->setBeforeClose([this]() -> QCoro::Task<void> {
    manager->calls << QStringLiteral("work");
    co_return;
  });
  window->dispose();
  test::await(window->close());
  test::await(window->setBrightness(Brightness::dark));
  window->setMaximized(true);
  // The window was never initialized. Setting the brightness would normally begin that, so an
  // empty list also shows that a disposed window does not start initializing.
  EXPECT_TRUE(manager->calls.isEmpty());
}

TEST_F(DesktopWindowTest, BrightnessWaitsForInitializationAndRequestsAreForwarded) {
  // Nothing has called initialize() yet: the brightness request brings it about and waits for it,
  // which puts the five initialization calls before "brightness:dark".
  test::await(window->setBrightness(Brightness::dark));
  window->setMaximized(true);
  window->setMaximized(false);
  window->minimize();
  window->startDragging();
  // The edges travel as combined flags in one int: left is 2 and top is 1, so the recorded call is
  // "startResizing:3".
  window->startResizing(int(Qt::LeftEdge | Qt::TopEdge));
  // These requests return nothing to await, so pending events are run before the list is compared.
  test::drainEvents();
  EXPECT_EQ(manager->calls, (QStringList{"ensureInitialized", "preventClose:true", "hideTitleBar", "isMaximized",
                                         "isFullScreen", "brightness:dark", "maximize", "unmaximize", "minimize",
                                         "startDragging", QStringLiteral("startResizing:%1").arg(int(Qt::LeftEdge | Qt::TopEdge))}));
  EXPECT_TRUE(errors.reports().empty());
}

}  // namespace
}  // namespace velmo::app
