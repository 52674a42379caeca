#include "core/platform/app_lifecycle.h"

#include "await_task.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QSignalSpy>
#include <QWindow>

namespace velmo::platform {
namespace {

using State = AppLifecycle::State;

TEST(AppLifecycleTest, ToolkitStatesMapToLifecycleStates) {
  const std::pair<Qt::ApplicationState, State> cases[] = {
      {Qt::ApplicationActive, State::Resumed},
      {Qt::ApplicationInactive, State::Inactive},
      {Qt::ApplicationHidden, State::Paused},
      {Qt::ApplicationSuspended, State::Paused},
  };
  for (const auto& [qtState, expected] : cases) {
    SCOPED_TRACE(qtState);
    EXPECT_EQ(lifecycleStateOf(qtState), expected);
  }
}

TEST(AppLifecycleTest, FakeStartsResumedAndReportsEachChangeOnce) {
  FakeAppLifecycle lifecycle;
  EXPECT_EQ(lifecycle.state(), State::Resumed);
  QSignalSpy spy(&lifecycle, &AppLifecycle::stateChanged);
  for (State state : {State::Inactive, State::Inactive, State::Paused, State::Hidden, State::Resumed, State::Resumed}) {
    lifecycle.setState(state);
  }
  ASSERT_EQ(spy.count(), 4);
  const State expected[] = {State::Inactive, State::Paused, State::Hidden, State::Resumed};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(spy.at(i).at(0).value<State>(), expected[i]);
  EXPECT_EQ(lifecycle.property("state").value<State>(), State::Resumed);
}

// Without a platform notion of application state, the toolkit derives it from the focus window:
// the application starts inactive, and a focused window makes it active. (The offscreen platform
// never takes the focus away again, so only this direction can be driven here.)
TEST(AppLifecycleTest, PlatformFollowsTheApplicationState) {
  if (QGuiApplication::applicationState() != Qt::ApplicationInactive) GTEST_SKIP() << "needs a fresh process";
  PlatformAppLifecycle lifecycle;
  EXPECT_EQ(lifecycle.state(), State::Inactive);
  QSignalSpy spy(&lifecycle, &AppLifecycle::stateChanged);

  QWindow window;
  window.resize(100, 100);
  window.show();
  window.requestActivate();
  ASSERT_TRUE(test::processUntil([&] { return lifecycle.state() == State::Resumed; }));
  EXPECT_EQ(QGuiApplication::applicationState(), Qt::ApplicationActive);
  ASSERT_EQ(spy.count(), 1);
  EXPECT_EQ(spy.at(0).at(0).value<State>(), State::Resumed);
}

}  // namespace
}  // namespace velmo::platform
