// The signed-in shell's arrangement, navigation, shortcuts and focus.
#include "app/app_layout_model.h"
#include "app/router/app_routes.h"
#include "shell_harness.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QQmlProperty>
#include <QTest>

#include "support/accessibility_tree.h"
#include "support/source_path.h"
#include "support/test_support.h"

namespace velmo::test {
namespace {

using app::AppLayoutModel;

// The test screens are read from the source tree, through a directory set at build time, and not
// from the program's resources.
QUrl testQml(const char* file) {
  return QUrl::fromLocalFile(sourcePath(QStringLiteral(VELMO_SHELL_TEST_QML_DIR "/") + QString::fromLatin1(file)));
}

// Chats and calls show screens with text fields, so focus can be given and found.
ShellHarness::Options withTestScreens(ShellHarness::Options options = {}) {
  // Replaces the screens of these two names; the rest of the table stays as the caller passed it.
  options.screens.set(router::ScreenNames::chats, {testQml("TestChatsScreen.qml"), {}});
  options.screens.set(router::ScreenNames::calls, {testQml("TestFieldScreen.qml"), {}});
  return options;
}

// Returns null if the layout item is not there, for example when the window failed to load, so
// callers assert on it first.
AppLayoutModel* layoutOf(const ShellHarness& shell) {
  QQuickItem* layout = shell.anyItem(QStringLiteral("app-layout"));
  return layout ? layout->findChild<AppLayoutModel*>() : nullptr;
}

// Sends a real mouse click to the middle of the item, so an item covered by another would not
// receive it. An item of 40 by 20 at (10, 30) is clicked at (30, 40). The assertion ends this
// helper and not the test that called it.
void click(ShellHarness& shell, QQuickItem* item) {
  ASSERT_NE(item, nullptr);
  const QPoint centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
  QTest::mouseClick(shell.window(), Qt::LeftButton, Qt::NoModifier, centre);
  shell.settle();
}

void expectNoWarnings(const ShellHarness& shell) {
  EXPECT_TRUE(shell.warnings().isEmpty()) << shell.warnings().join('\n').toStdString();
}

// The widths cross the limit in both directions: 759 still has the top bar and 760 already has the
// rail. The last step leaves the window at 700, which the drawer part below relies on.
TEST(ShellLayoutTest, RailFromSevenHundredSixtyPixelsDrawerAndTopBarBelow) {
  ShellHarness::Options options;
  options.size = QSize(800, 700);
  ShellHarness shell(options);
  shell.openSession();
  const struct {
    int width;
    bool rail;
  } steps[] = {{800, true}, {759, false}, {760, true}, {700, false}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.width);
    shell.resize(step.width, 700);
    EXPECT_EQ(shell.visibleItem("desktop-navigation") != nullptr, step.rail);
    QQuickItem* topBar = shell.visibleItem("compact-top-bar");
    EXPECT_EQ(topBar != nullptr, !step.rail);
    // At rail widths there is no top bar, and a failed check above does not stop the loop, so the
    // pointer is tested before use.
    if (topBar) {
      EXPECT_EQ(topBar->height(), 56);
      EXPECT_EQ(QQmlProperty::read(shell.visibleItem("compact-top-bar-title"), "text").toString(),
                QStringLiteral("Chats"));
    }
    // The bottom bar belongs to the mobile platforms; a narrow desktop window does not get it.
    EXPECT_EQ(shell.visibleItem("mobile-navigation"), nullptr);
  }

  // The drawer: the top bar's menu opens it; a row closes it and navigates.
  QObject* drawer = shell.anyItem("app-layout")->findChild<QObject*>(QStringLiteral("navigation-drawer"));
  ASSERT_NE(drawer, nullptr);
  click(shell, shell.visibleItem("compact-top-bar-menu"));
  // A popup reports opened once its enter transition is over, so the accessibility checks below
  // see the finished drawer.
  ASSERT_TRUE(processUntil([&] { return drawer->property("opened").toBool(); }));
  // A screen reader meets one named dialog: the drawer, called by its title.
  EXPECT_NE(findAccessible(shell.window(), QAccessible::Dialog, QStringLiteral("Velmo")), nullptr);
  EXPECT_TRUE(accessibilityStructureProblems(shell.window()).isEmpty())
      << accessibilityStructureProblems(shell.window()).join('\n').toStdString();
  click(shell, shell.visibleItem("navigation-drawer-phone"));
  EXPECT_EQ(shell.router().location(), QStringLiteral("/calls"));
  // The drawer stays visible while it slides out, hence the wait.
  EXPECT_TRUE(processUntil([&] { return !drawer->property("visible").toBool(); }));
  // Calls is a content page with its own header: one header, no top bar above it.
  EXPECT_EQ(shell.visibleItem("compact-top-bar"), nullptr);
  EXPECT_NE(shell.visibleItem("content-page-menu"), nullptr);
  expectNoWarnings(shell);
}

TEST(ShellLayoutTest, CompactContentPagesShowOneHeaderWithTheDrawerButton) {
  for (const char* location : {"/calls", "/contacts", "/saved", "/settings"}) {
    SCOPED_TRACE(location);
    // Each location gets a new shell, so the drawer starts closed and no earlier page affects the
    // header.
    ShellHarness::Options options;
    options.size = QSize(700, 700);
    ShellHarness shell(options);
    shell.openSession();
    shell.go(QString::fromLatin1(location));
    EXPECT_EQ(shell.visibleItem("compact-top-bar"), nullptr);
    EXPECT_NE(shell.visibleItem("content-page-menu"), nullptr);
    click(shell, shell.visibleItem("content-page-menu"));
    QObject* drawer = shell.anyItem("app-layout")->findChild<QObject*>(QStringLiteral("navigation-drawer"));
    ASSERT_NE(drawer, nullptr);
    EXPECT_TRUE(processUntil([&] { return drawer->property("opened").toBool(); }));
    // A screen reader finds the destinations as buttons and leaves the page with their press.
    QAccessibleInterface* chats = findAccessible(shell.window(), QAccessible::Button, QStringLiteral("Chats"));
    ASSERT_NE(chats, nullptr) << dumpAccessibleTree(shell.window()).toStdString();
    EXPECT_TRUE(chats->state().checkable);
    // This goes through the accessibility interface and not the mouse. The location and the drawer
    // may follow a little later, so both are waited for.
    ASSERT_TRUE(pressAccessible(chats));
    EXPECT_TRUE(processUntil([&] { return shell.router().location() == QStringLiteral("/chats"); }))
        << shell.router().location().toStdString();
    EXPECT_TRUE(processUntil([&] { return !drawer->property("visible").toBool(); }));
    expectNoWarnings(shell);
  }
}

TEST(ShellLayoutTest, MobilePlatformsShowTheBottomBarAtADestinationsRootOnly) {
  ShellHarness::Options options;
  options.platform = platform::TargetPlatform::Android;
  // At 1000 pixels a desktop shell would show the rail. That the rail is missing shows that the
  // platform decides here, not the width.
  options.size = QSize(1000, 800);
  ShellHarness shell(options);
  shell.openSession();
  EXPECT_EQ(shell.visibleItem("desktop-title-bar"), nullptr);
  EXPECT_EQ(shell.visibleItem("desktop-navigation"), nullptr);
  EXPECT_EQ(shell.visibleItem("compact-top-bar"), nullptr);
  QQuickItem* bar = shell.visibleItem("mobile-navigation");
  ASSERT_NE(bar, nullptr);
  EXPECT_GE(bar->height(), 68);
  // Contacts, calls, chats, settings; saved messages is not in the bar.
  EXPECT_NE(shell.visibleItem("mobile-navigation-users"), nullptr);
  EXPECT_EQ(shell.visibleItem("mobile-navigation-bookmark"), nullptr);
  EXPECT_TRUE(shell.visibleItem("mobile-navigation-chat")->property("selected").toBool());

  click(shell, shell.visibleItem("mobile-navigation-users"));
  EXPECT_EQ(shell.router().location(), QStringLiteral("/contacts"));

  // An open chat lies below the root of its destination, so the bar gives way and returns with
  // /chats.
  shell.go(QStringLiteral("/chats/alice"));
  EXPECT_EQ(shell.visibleItem("mobile-navigation"), nullptr);
  shell.go(QStringLiteral("/chats"));
  EXPECT_NE(shell.visibleItem("mobile-navigation"), nullptr);

  // Large text leaves the icons alone.
  EXPECT_TRUE(shell.visibleItem("mobile-navigation-chat")->property("iconsOnly").toBool() == false);
  // At a text scale of 1.4 the entries drop their labels, which would no longer fit, and switch to
  // icons alone.
  shell.accessibility().setTextScaleFactor(1.4);
  shell.settle();
  EXPECT_TRUE(shell.visibleItem("mobile-navigation-chat")->property("iconsOnly").toBool());
  expectNoWarnings(shell);
}

TEST(ShellLayoutTest, ShortcutsOpenContactsSettingsAndTheChatSearch) {
  ShellHarness shell(withTestScreens());
  // Key presses act on the focus window, so the test stops here if the window cannot get the
  // focus.
  ASSERT_TRUE(shell.activate());
  shell.openSession();

  QTest::keyClick(shell.window(), Qt::Key_N, Qt::ControlModifier);
  shell.settle();
  EXPECT_EQ(shell.router().location(), QStringLiteral("/contacts"));
  QTest::keyClick(shell.window(), Qt::Key_Comma, Qt::ControlModifier);
  shell.settle();
  EXPECT_EQ(shell.router().location(), QStringLiteral("/settings"));

  // From another destination the search first goes to the chat list.
  shell.go(QStringLiteral("/calls"));
  QTest::keyClick(shell.window(), Qt::Key_K, Qt::ControlModifier);
  shell.settle();
  EXPECT_EQ(shell.router().location(), QStringLiteral("/chats"));
  QQuickItem* search = shell.visibleItem("test-chat-search");
  ASSERT_NE(search, nullptr);
  EXPECT_TRUE(processUntil([&] { return search->hasActiveFocus(); }));

  // With a chat open and its search on screen the location stays.
  shell.go(QStringLiteral("/chats/alice?message=m1"));
  QQuickItem* chatSearch = shell.visibleItem("test-chat-search");
  ASSERT_NE(chatSearch, nullptr);
  // The open chat brings its own search field under the same object name. The two must differ, or
  // the focus check below could be met by the field from the earlier step.
  ASSERT_NE(chatSearch, search);
  QTest::keyClick(shell.window(), Qt::Key_K, Qt::ControlModifier);
  shell.settle();
  // The query is compared too: going to the chat list first would have lost the chat and its
  // message.
  EXPECT_EQ(shell.router().location(), QStringLiteral("/chats/alice?message=m1"));
  EXPECT_TRUE(processUntil([&] { return chatSearch->hasActiveFocus(); }));
  expectNoWarnings(shell);
}

TEST(ShellLayoutTest, FocusIsRestoredPerDestination) {
  ShellHarness shell(withTestScreens());
  ASSERT_TRUE(shell.activate());
  shell.openSession();
  AppLayoutModel* layout = layoutOf(shell);
  ASSERT_NE(layout, nullptr);

  QQuickItem* message = shell.visibleItem("test-message-field");
  ASSERT_NE(message, nullptr);
  // Gives the chats destination a focused field to remember before the test leaves it.
  message->forceActiveFocus();
  ASSERT_TRUE(message->hasActiveFocus());

  click(shell, shell.visibleItem("desktop-navigation-phone"));
  EXPECT_EQ(shell.router().location(), QStringLiteral("/calls"));
  EXPECT_FALSE(message->hasActiveFocus());
  QQuickItem* callsField = shell.visibleItem("test-page-field");
  ASSERT_NE(callsField, nullptr);
  // The second destination gets a focus of its own, so that one shared memory for all destinations
  // would fail the checks below.
  callsField->forceActiveFocus();

  // Index 0 is chats and 1 is calls. The focus may return after the page is shown again, so each
  // check waits for it.
  layout->navigate(0);
  EXPECT_TRUE(processUntil([&] { return message->hasActiveFocus(); }));
  layout->navigate(1);
  EXPECT_TRUE(processUntil([&] { return callsField->hasActiveFocus(); }));

  // The current destination changes nothing.
  const QString location = shell.router().location();
  // Calls is already current, so neither the location nor the focused field may change.
  layout->navigate(1);
  shell.settle();
  EXPECT_EQ(shell.router().location(), location);
  EXPECT_TRUE(callsField->hasActiveFocus());
  expectNoWarnings(shell);
}

TEST(ShellLayoutTest, ChatsLeavesTheSavedChatThatLivesInItsStack) {
  ShellHarness shell(withTestScreens());
  ASSERT_TRUE(shell.activate());
  shell.openSession();
  AppLayoutModel* layout = layoutOf(shell);
  ASSERT_NE(layout, nullptr);

  // The saved screen moves on to the saved chat, which the chats stack holds.
  shell.go(QStringLiteral("/chats/saved"));
  // The page sits in the chats stack, yet the layout counts it as destination 3. Going to 0 is
  // therefore a real change and has to end at the chat list.
  ASSERT_EQ(layout->currentDestination(), 3);
  layout->navigate(0);
  shell.settle();
  EXPECT_EQ(shell.router().location(), QStringLiteral("/chats"));

  // The same after a detour: the chats stack is restored, not the saved chat on its top.
  shell.go(QStringLiteral("/chats/saved"));
  // Index 4 is settings. The test leaves while the saved chat is still on top of the chats stack,
  // so simply restoring that stack would bring it back.
  layout->navigate(4);
  shell.settle();
  EXPECT_EQ(shell.router().location(), QStringLiteral("/settings"));
  layout->navigate(0);
  shell.settle();
  EXPECT_EQ(shell.router().location(), QStringLiteral("/chats"));
  expectNoWarnings(shell);
}

TEST(ShellLayoutTest, RailWidthFollowsTheTextScaleAndTheBrandMenuNavigates) {
  ShellHarness shell;
  shell.openSession();
  QQuickItem* rail = shell.visibleItem("desktop-navigation");
  ASSERT_NE(rail, nullptr);
  EXPECT_EQ(rail->width(), 72);
  shell.accessibility().setTextScaleFactor(2.5);
  shell.settle();
  // The rail grows with the text but not in proportion: 2.5 times 72 would be 180, while the
  // expected width is 144.
  EXPECT_EQ(rail->width(), 144);
  // Back to normal size, so that the menu below is opened and clicked in the usual layout.
  shell.accessibility().setTextScaleFactor(1.0);
  shell.settle();

  click(shell, shell.visibleItem("desktop-navigation-brand"));
  // The menu's entries are not there right after the click, so the test waits until one is visible
  // before it clicks it.
  ASSERT_TRUE(processUntil([&] { return shell.visibleItem("app-menu-contacts") != nullptr; }));

  click(shell, shell.visibleItem("app-menu-contacts"));
  EXPECT_EQ(shell.router().location(), QStringLiteral("/contacts"));
  // The rail has to follow a navigation that did not start from one of its own buttons.
  EXPECT_TRUE(shell.visibleItem("desktop-navigation-users")->property("selected").toBool());
  expectNoWarnings(shell);
}

}  // namespace
}  // namespace velmo::test
