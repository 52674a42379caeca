// The main window as a whole: where it starts, how the session moves it, and how closing and the
// application's lifecycle flush the workspace.
#include "app/qt_window_manager.h"
#include "core/errors/errors.h"
#include "core/theme/theme.h"
#include "shell_harness.h"

#include <gtest/gtest.h>

#include <QQmlProperty>
#include <QTest>

#include "support/test_support.h"

namespace velmo::test {
namespace {

using platform::AppLifecycle;

std::exception_ptr diskFull() { return std::make_exception_ptr(FileSystemError(QStringLiteral("disk full"))); }

// What one complete flush logs, in order. The tests compare whole lists, so a swapped, missing or
// repeated step fails them too. A step that fails is still logged, as the last entry.
const QStringList kFullFlush{"drafts", "workspace", "references", "assets:asset-1"};

TEST(ShellWindowTest, StartsFramelessAtSignInAndFollowsTheSession) {
  ShellHarness shell;
  // An assertion rather than an expectation, because the lines below dereference the window.
  ASSERT_NE(shell.window(), nullptr);
  EXPECT_TRUE(shell.window()->flags() & Qt::FramelessWindowHint);
  EXPECT_EQ(shell.window()->title(), QStringLiteral("Velmo"));
  EXPECT_TRUE(shell.realManager()->preventsClose());
  EXPECT_NE(shell.visibleItem("desktop-title-bar"), nullptr);
  EXPECT_EQ(shell.router().location(), QStringLiteral("/auth"));
  EXPECT_NE(shell.visibleItem("auth-placeholder-screen"), nullptr);
  EXPECT_EQ(shell.visibleItem("app-layout"), nullptr);

  shell.openSession();
  EXPECT_EQ(shell.router().location(), QStringLiteral("/chats"));
  EXPECT_NE(shell.visibleItem("app-layout"), nullptr);
  // Without a chats feature linked, the chats destination is a plain placeholder page.
  QQuickItem* chatsPage = shell.visibleItem("placeholder-screen");
  ASSERT_NE(chatsPage, nullptr);
  EXPECT_EQ(chatsPage->property("titleEnglish").toString(), QStringLiteral("Chats"));
  EXPECT_EQ(shell.visibleItem("auth-placeholder-screen"), nullptr);
  QQuickItem* avatar = shell.visibleItem("desktop-navigation-avatar");
  ASSERT_NE(avatar, nullptr);
  EXPECT_EQ(avatar->property("initials").toString(), QStringLiteral("AL"));

  // A location that the session redirect sends back is not shown: "/auth" with a session.
  shell.go(QStringLiteral("/auth"));
  EXPECT_EQ(shell.router().location(), QStringLiteral("/chats"));

  shell.closeSession();
  EXPECT_EQ(shell.router().location(), QStringLiteral("/auth"));
  EXPECT_NE(shell.visibleItem("auth-placeholder-screen"), nullptr);
  // Stricter than the check before sign-in: anyItem() is asked instead of visibleItem(), so a
  // layout that is merely hidden after the session ends would fail here.
  EXPECT_EQ(shell.anyItem("app-layout"), nullptr);
  EXPECT_TRUE(shell.warnings().isEmpty()) << shell.warnings().join('\n').toStdString();
}

TEST(ShellWindowTest, PagesOfABranchAreKeptWhileAnotherBranchShows) {
  ShellHarness shell;
  shell.openSession();
  shell.go(QStringLiteral("/settings/language"));
  // This pointer is used again after the router has left the branch, so the test relies on the
  // page object surviving while it is hidden. Finding the same pointer later shows that the page
  // was kept and not built anew.
  QQuickItem* language = shell.visibleItem("placeholder-screen");
  ASSERT_NE(language, nullptr);
  EXPECT_EQ(QQmlProperty::read(language, "title").toString(), QStringLiteral("Language"));
  shell.go(QStringLiteral("/calls"));
  EXPECT_FALSE(language->isVisible());
  // Switching by branch index returns to the location the branch was left at, here
  // "/settings/language" and not "/settings".
  shell.router().goBranch(4);
  shell.settle();
  EXPECT_EQ(shell.router().location(), QStringLiteral("/settings/language"));
  EXPECT_EQ(shell.visibleItem("placeholder-screen"), language);
  // Back from a settings page goes to the settings home, whose page was there all along.
  QQuickItem* back = shell.visibleItem("content-page-back");
  ASSERT_NE(back, nullptr);
  // Emits the button's signal directly, so no mouse position or hit testing is involved.
  QMetaObject::invokeMethod(back, "clicked");
  shell.settle();
  EXPECT_EQ(shell.router().location(), QStringLiteral("/settings"));
  EXPECT_TRUE(shell.warnings().isEmpty()) << shell.warnings().join('\n').toStdString();
}

// A close request flushes the drafts, the workspace and the unused assets, closes the call
// windows, and only then closes the window. A failure is reported and keeps the window open.
TEST(ShellWindowTest, CloseFlushesFirstAndAFailureKeepsTheWindowOpen) {
  // The log column holds the steps expected up to and including the failing one: a failure in
  // "drafts" stops the run after one entry, while one in "closeAll" comes after the whole flush.
  // Signed out there is no workspace to flush, so only the call windows are closed.
  const struct {
    const char* name;
    bool signedIn;
    const char* failing;
    QStringList log;
    bool closes;
  } cases[] = {
      {"signed in", true, nullptr, kFullFlush + QStringList{"closeAll"}, true},
      {"signed out", false, nullptr, {"closeAll"}, true},
      {"draft flush fails", true, "drafts", {"drafts"}, false},
      {"call windows do not close", true, "closeAll", kFullFlush + QStringList{"closeAll"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new shell and a new error capture for each case keep the log and the reports of one case
    // out of the next.
    ShellHarness shell;
    ScopedErrorCapture errors;
    if (c.signedIn) shell.openSession();
    // The key is the step's name as it appears in the log.
    if (c.failing) shell.flush().failures.insert(QString::fromLatin1(c.failing), diskFull());

    // close() returns false even in the cases that end up closing: the request is held back while
    // the flush runs, and the window goes away later.
    EXPECT_FALSE(shell.window()->close());  // intercepted
    // Waits for either outcome, a hidden window or a report. Waiting for the hidden window alone
    // would run to the timeout in the failing cases.
    processUntil([&] { return !shell.window()->isVisible() || !errors.reports().empty(); });
    shell.settle();
    EXPECT_EQ(shell.flush().log, c.log);
    EXPECT_EQ(shell.window()->isVisible(), !c.closes);
    if (c.closes) {
      EXPECT_TRUE(errors.reports().empty());
      continue;
    }
    ASSERT_EQ(errors.reports().size(), 1u);
    EXPECT_EQ(errors.reports()[0].context, QStringLiteral("while closing the window"));
    EXPECT_EQ(errors.reports()[0].message, QStringLiteral("disk full"));

    // The close button tries the whole path again.
    shell.flush().failures.clear();
    shell.flush().log.clear();
    QQuickItem* closeButton = shell.visibleItem("desktop-window-close");
    ASSERT_NE(closeButton, nullptr);
    QMetaObject::invokeMethod(closeButton, "clicked");
    processUntil([&] { return !shell.window()->isVisible(); });
    EXPECT_FALSE(shell.window()->isVisible());
    EXPECT_EQ(shell.flush().log, kFullFlush + QStringList{"closeAll"});
  }
}

TEST(ShellWindowTest, BecomingInactiveOrPausedFlushesTheWorkspace) {
  // The rows run in order on one shell, so each state is entered from the row above. Inactive and
  // Paused each leave a full flush in the log, which is cleared before each step; Resumed, Hidden
  // and Detached leave it empty.
  const struct {
    AppLifecycle::State state;
    bool flushes;
  } transitions[] = {
      {AppLifecycle::State::Inactive, true}, {AppLifecycle::State::Resumed, false},
      {AppLifecycle::State::Paused, true},   {AppLifecycle::State::Hidden, false},
      {AppLifecycle::State::Detached, false},
  };
  ShellHarness shell;
  ScopedErrorCapture errors;
  // Signed out nothing is flushed.
  shell.lifecycle().setState(AppLifecycle::State::Inactive);
  shell.settle();
  EXPECT_TRUE(shell.flush().log.isEmpty());
  // Without this step the first row of the table would set Inactive while the state is Inactive
  // already, and would be no transition.
  shell.lifecycle().setState(AppLifecycle::State::Resumed);

  shell.openSession();
  for (const auto& transition : transitions) {
    shell.flush().log.clear();
    shell.lifecycle().setState(transition.state);
    shell.settle();
    EXPECT_EQ(shell.flush().log, transition.flushes ? kFullFlush : QStringList()) << int(transition.state);
  }

  // The table ended in Detached. The log is cleared after resuming, so it holds just what pausing
  // adds. The failing "workspace" step ends the flush before the assets, and the error is reported
  // without touching the window.
  shell.lifecycle().setState(AppLifecycle::State::Resumed);
  shell.flush().log.clear();
  shell.flush().failures.insert(QStringLiteral("workspace"), diskFull());
  shell.lifecycle().setState(AppLifecycle::State::Paused);
  shell.settle();
  EXPECT_EQ(shell.flush().log, (QStringList{"drafts", "workspace"}));
  ASSERT_EQ(errors.reports().size(), 1u);
  EXPECT_EQ(errors.reports()[0].context, QStringLiteral("while flushing the local workspace"));
  EXPECT_TRUE(shell.window()->isVisible());
}

TEST(ShellWindowTest, TheFrameFollowsTheThemeBrightnessOnceAndTheWindowState) {
  ShellHarness::Options options;
  options.realWindowManager = false;
  ShellHarness shell(options);
  // The fake records the requests made to it and lets the test raise the events that an operating
  // system would send.
  FakeWindowManager& manager = *shell.fakeManager();
  EXPECT_EQ(manager.calls.count(QStringLiteral("brightness:light")), 1);

  theme::Theme* theme = theme::Theme::of(&shell.engine());
  theme->setSettings(theme::ThemeSettings{theme::ThemePreference::dark});
  shell.settle();
  // Only the second field differs from the settings before, so the brightness stays dark. The
  // count below must therefore still be 1 after two changes of settings.
  theme->setSettings(theme::ThemeSettings{theme::ThemePreference::dark, 0xFF78C7FFu});
  shell.settle();
  EXPECT_EQ(manager.calls.count(QStringLiteral("brightness:dark")), 1);

  // Maximising by the operating system changes the button's icon and label.
  QQuickItem* maximize = shell.visibleItem("desktop-window-maximize");
  ASSERT_NE(maximize, nullptr);
  EXPECT_EQ(maximize->property("label").toString(), QStringLiteral("Maximize"));
  // The checks follow without settling, so the button has to change while the event is being
  // delivered.
  manager.emitMaximize();
  EXPECT_EQ(maximize->property("label").toString(), QStringLiteral("Restore"));
  EXPECT_EQ(maximize->property("iconName").toString(), QStringLiteral("restore"));
  // The click only sends a request to the manager. The shell keeps its maximised look, without
  // resize grips, until emitUnmaximize() reports the new state.
  QMetaObject::invokeMethod(maximize, "clicked");
  shell.settle();
  EXPECT_TRUE(manager.calls.contains(QStringLiteral("unmaximize")));
  EXPECT_EQ(shell.visibleItem("desktop-resize-left"), nullptr);  // no grips while maximised
  manager.emitUnmaximize();
  EXPECT_NE(shell.visibleItem("desktop-resize-left"), nullptr);

  // Full screen hides the title bar.
  manager.emitEnterFullScreen();
  EXPECT_EQ(shell.visibleItem("desktop-title-bar"), nullptr);
  manager.emitLeaveFullScreen();
  EXPECT_NE(shell.visibleItem("desktop-title-bar"), nullptr);

  // A double click in the drag area maximises.
  QQuickItem* drag = shell.visibleItem("desktop-window-drag");
  ASSERT_NE(drag, nullptr);
  // The mouse helper takes a position in the window, so the centre of the item is mapped from its
  // own coordinates to the scene first.
  const QPoint centre = drag->mapToScene(QPointF(drag->width() / 2, drag->height() / 2)).toPoint();
  QTest::mouseDClick(shell.window(), Qt::LeftButton, Qt::NoModifier, centre);
  shell.settle();
  EXPECT_TRUE(manager.calls.contains(QStringLiteral("maximize")));
  EXPECT_TRUE(shell.warnings().isEmpty()) << shell.warnings().join('\n').toStdString();
}

}  // namespace
}  // namespace velmo::test
