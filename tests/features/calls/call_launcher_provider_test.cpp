/*
 * Checks the call launcher as it is wired into a provider scope: which session changes close call
 * windows, where a failed close is reported, and which look and language a window is given. The
 * scope gets a fake window controller, fake clocks and replaceable settings through overrides. A
 * test changes the session or the look, flushes the scope so that the change is delivered, drains
 * the event queue so that the launcher's coroutines run, and then reads the controller's log and
 * window list.
 */
#include "core/session/client_session.h"
#include "core/settings/effective_settings.h"
#include "core/state/provider.h"
#include "core/state/provider_scope.h"
#include "features/calls/call_launcher.h"

#include "fake_window_controller.h"
#include "launcher_test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace velmo::calls::test {
namespace {

// Stands in for the source of the theme settings: starts with the defaults and lets a test replace
// them while the scope is alive.
class TestLook : public state::StateController<theme::ThemeSettings> {
 public:
  void set(theme::ThemeSettings settings) { setState(settings); }

 protected:
  theme::ThemeSettings build(state::Ref&) override { return {}; }
};
const state::StateProvider<TestLook> testLookProvider{state::Lifetime::kept};

class CallLauncherProviderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    controller = std::make_shared<FakeWindowController>();
    // Each new window reports itself ready while it is being created, so open() finishes without
    // any fake time passing.
    controller->readyDuringCreate = true;
    timers = std::make_shared<async::FakeTimers>();
    // The clock factory captures the timers by value and shares their ownership. The look is
    // watched rather than fixed, so that a later set() reaches the launcher; the language never
    // changes here.
    scope.emplace(std::vector<state::Override>{
        desktopCallLauncherOverride(controller, [timers = timers] { return fakeClocks(timers); }),
        settings::effectiveThemeSettingsProvider.overrideWith([](state::Ref& ref) { return ref.watch(testLookProvider); }),
        settings::effectiveLanguagePreferenceProvider.overrideWithValue(theme::LanguagePreference::english),
    });
  }
  void TearDown() override {
    // Does nothing when a test has already ended the scope itself. The timers are a separate
    // member and outlive it, which the advance below needs.
    scope.reset();
    // Closing the windows at scope end waits on the fake clocks: let every wait run out, so no
    // coroutine is left suspended when the test ends.
    advance(*timers, 30000, 100);
  }

  void openCallWindow() {
    velmo::test::await(scope->read(services::callLauncherProvider)->open(CallRequest{"irva", "Irva", "I", false, {}}));
    velmo::test::drainEvents();
  }
  SessionController& session() { return *scope->read(sessionControllerProvider.controller()); }
  // Counts close requests sent to any window, whether or not the window then went away.
  int closes() const { return int(controller->log.filter(QStringLiteral("call.close ")).size()); }

  std::shared_ptr<FakeWindowController> controller;
  std::shared_ptr<async::FakeTimers> timers;
  std::optional<state::ProviderScope> scope;
};

TEST_F(CallLauncherProviderTest, CallWindowsCloseOnlyWhenTheSignedInAccountChanges) {
  openCallWindow();
  ASSERT_EQ(controller->ids(), (QStringList{"main", "call-1"}));
  struct Step {
    const char* name;
    std::optional<QString> account;  // none: sign out
    bool closes;
  };
  // The order matters, because each step starts from the account the previous one left. Signing in
  // from no account keeps an open call, and so does the same address in other case with spaces
  // around it; only leaving an account closes the window.
  const Step steps[] = {
      {"sign in from none", QStringLiteral("ann@example.com"), false},
      {"the same account again", QStringLiteral("  ANN@example.com "), false},
      {"another account", QStringLiteral("bob@example.com"), true},
      {"sign out", std::nullopt, true},
      {"sign in after signing out", QStringLiteral("bob@example.com"), false},
  };
  for (const Step& step : steps) {
    // Only the main window is left after a step that closed the call, so a new one is opened to
    // give the next step something to close or keep. The count is taken after that.
    if (controller->ids().size() == 1) openCallWindow();
    const int before = closes();
    if (step.account) {
      session().open(ClientProfile(QStringLiteral("User")), ClientHistory::empty, *step.account);
    } else {
      session().close();
    }
    scope->flush();
    velmo::test::drainEvents();
    EXPECT_EQ(closes() - before, step.closes ? 1 : 0) << step.name;
    EXPECT_EQ(controller->ids().size(), step.closes ? 1 : 2) << step.name;
  }
}

TEST_F(CallLauncherProviderTest, EndingTheScopeClosesTheCallWindows) {
  openCallWindow();
  scope.reset();
  velmo::test::drainEvents();
  EXPECT_EQ(closes(), 1);
  EXPECT_EQ(controller->ids(), (QStringList{"main"}));
}

TEST_F(CallLauncherProviderTest, AFailedCloseOfAnAccountChangeGoesToTheErrorReporter) {
  openCallWindow();
  // Moves from no account to one, which closes nothing. It is needed so that the sign-out below
  // counts as a change of account.
  session().open(ClientProfile(QStringLiteral("User")), ClientHistory::empty, QStringLiteral("ann@example.com"));
  scope->flush();
  ScopedErrorCapture capture;
  // The window answers the close request but stays listed. The launcher gives up after 3 s, which
  // the 3100 ms below pass; no caller awaits this close, so the error can only surface in the
  // reporter.
  controller->closeRemovesWindow = false;
  session().close();
  scope->flush();
  advance(*timers, 3100);
  ASSERT_EQ(capture.reports().size(), 1u);
  EXPECT_EQ(capture.reports()[0].context, "closing call windows");
  EXPECT_EQ(capture.reports()[0].message, "Call window did not close");
}

TEST_F(CallLauncherProviderTest, EachWindowStartsWithTheLookAndLanguageInEffectWhenItOpens) {
  theme::ThemeSettings look;
  look.preference = theme::ThemePreference::light;
  look.customAccentArgb = 0xFF336699u;
  scope->read(testLookProvider.controller())->set(look);
  openCallWindow();
  ASSERT_EQ(controller->createdArguments.size(), 1);
  const auto arguments = CallWindowArguments::decode(controller->createdArguments[0]);
  ASSERT_TRUE(arguments.has_value());
  EXPECT_EQ(arguments->parentId, "main");
  EXPECT_EQ(arguments->themeSettings, look);
  EXPECT_EQ(arguments->language, theme::LanguagePreference::english);

  look.preference = theme::ThemePreference::dark;
  look.darkPalette = theme::VelmoDarkPalette::mist;
  scope->read(testLookProvider.controller())->set(look);
  openCallWindow();  // reconfigures the open window
  // The second open finds the existing window and sends it two messages, call.configure and then
  // call.focus. The first carries the encoded arguments as a string, and they must hold the new
  // look, not the one from creation.
  ASSERT_EQ(controller->invoked.size(), 2);
  const auto configured =
      CallWindowArguments::decode(QString::fromStdString(controller->invoked[0].argument.get<std::string>()));
  ASSERT_TRUE(configured.has_value());
  EXPECT_EQ(configured->themeSettings, look);
}

}  // namespace
}  // namespace velmo::calls::test
