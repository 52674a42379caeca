// The chats screen in the whole main window: the panes at wide and compact sizes, the resize
// handle by keys, pointer and assistive technology, the inspector inline and as an overlay with its
// focus, Escape and back, the mobile profile route, and the "/saved" screen.
#include "features/chats/presentation/chats_fixture.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QQuickWindow>
#include <QTest>

#include "core/services/message_composer_dismissal.h"
#include "features/chats/application/chat_providers.h"
#include "features/chats/data/mock_chat_repository.h"
#include "support/accessibility_tree.h"
#include "support/test_support.h"

namespace velmo::test {
namespace {

QQuickItem* item(ShellHarness& shell, const char* name) { return shell.visibleItem(QString::fromLatin1(name)); }

void press(ShellHarness& shell, const char* name) {
  QQuickItem* target = item(shell, name);
  ASSERT_NE(target, nullptr) << name;
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(target);
  ASSERT_NE(accessible, nullptr);
  ASSERT_TRUE(pressAccessible(accessible)) << name;
  shell.settle();
}

void key(ShellHarness& shell, Qt::Key code, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QTest::keyClick(shell.window(), code, modifiers);
  shell.settle();
}

// The name of the control holding the keyboard focus.
QString focused(ShellHarness& shell) {
  QQuickItem* at = shell.window()->activeFocusItem();
  return at ? at->objectName() : QString();
}

bool focusReaches(ShellHarness& shell, const char* name) {
  return processUntil([&] { return focused(shell) == QString::fromLatin1(name); }, 2000);
}

double listWidth(ShellHarness& shell) {
  QQuickItem* host = shell.visibleItem(QStringLiteral("chats-list-host"));
  return host ? host->width() : 0;
}

// The walker's findings, less one the shell causes: its content pane is a focus scope that
// reports the focus along with the focused control.
void expectAccessible(ShellHarness& shell, const QString& where) {
  for (const QString& problem : accessibilityProblems(shell.window())) {
    if (problem.startsWith(QStringLiteral("several nodes report the focus: Pane '' (desktop-window-content), ")) &&
        problem.count(u',') == 1) {
      continue;
    }
    ADD_FAILURE() << where.toStdString() << ": " << problem.toStdString();
  }
}

std::optional<double> storedWidth(ShellHarness& shell) {
  return shell.scope().read(chats::chatLayoutProvider);
}

struct Opened {
  ChatsFixture fixture;
  explicit Opened(QSize size, const QString& location, platform::TargetPlatform platform = platform::TargetPlatform::Linux)
      : fixture(options(size, platform)) {
    fixture.shell().openSession();
    fixture.shell().activate();
    fixture.shell().go(location);
    fixture.shell().settle();
  }
  static ChatsFixtureOptions options(QSize size, platform::TargetPlatform platform) {
    ChatsFixtureOptions options;
    options.shell.size = size;
    options.shell.platform = platform;
    return options;
  }
  ShellHarness& shell() { return fixture.shell(); }
};

TEST(ChatsScreenTest, WideShowsListHandleAndConversationAndCompactShowsOnePane) {
  Opened opened(QSize(1280, 800), QStringLiteral("/chats/irva"));
  ShellHarness& shell = opened.shell();
  ASSERT_TRUE(waitVisible(shell, "conversation-irva")) << shell.warnings().join('\n').toStdString();
  ASSERT_TRUE(waitVisible(shell, "chat-tile-irva"));
  EXPECT_NE(item(shell, "chat-list-resize-handle"), nullptr);
  EXPECT_DOUBLE_EQ(listWidth(shell), 332);

  // Below 760 one pane: the conversation with a chat, the whole list without one.
  shell.resize(700, 800);
  shell.settle();
  EXPECT_EQ(item(shell, "chat-tile-irva"), nullptr);
  EXPECT_EQ(item(shell, "chat-list-resize-handle"), nullptr);
  EXPECT_NE(item(shell, "conversation-irva"), nullptr);
  QQuickItem* pane = item(shell, "chats-conversation-pane");
  ASSERT_NE(pane, nullptr);
  EXPECT_DOUBLE_EQ(pane->width(), item(shell, "chats-screen")->width());

  // Escape in the compact conversation returns to the list, which then fills the screen.
  item(shell, "conversation-irva")->forceActiveFocus();
  key(shell, Qt::Key_Escape);
  EXPECT_EQ(shell.router().location(), QStringLiteral("/chats"));
  ASSERT_TRUE(waitVisible(shell, "chat-tile-irva"));
  EXPECT_DOUBLE_EQ(listWidth(shell), item(shell, "chats-screen")->width());
  EXPECT_EQ(item(shell, "chats-conversation-pane"), nullptr);
  expectAccessible(shell, QStringLiteral("compact list"));

  // The mouse's back button does the same as a system back.
  shell.go(QStringLiteral("/chats/irva"));
  ASSERT_TRUE(waitVisible(shell, "conversation-irva"));
  QTest::mouseClick(shell.window(), Qt::BackButton, Qt::NoModifier, QPoint(350, 400));
  shell.settle();
  EXPECT_EQ(shell.router().location(), QStringLiteral("/chats"));
  EXPECT_TRUE(shell.warnings().isEmpty()) << shell.warnings().join('\n').toStdString();
}

// In the compact desktop layout every destination and every page reached from one offers a way
// out to the mouse: a back button, or the drawer button where there is nothing to go back to. Its
// press (the accessibility action, on the same path as a click) leaves or opens the drawer.
TEST(ChatsScreenTest, EveryCompactPageHasABackOrDrawerButton) {
  const struct {
    const char* location;
    const char* button;
    const char* leadsTo;  // null: the drawer opens
  } pages[] = {
      {"/chats", "compact-top-bar-menu", nullptr},
      {"/chats/irva", "conversation-back", "/chats"},
      {"/contacts", "content-page-menu", nullptr},
      {"/saved", "conversation-back", "/chats"},
      {"/calls", "content-page-menu", nullptr},
      {"/settings", "content-page-menu", nullptr},
  };
  for (const auto& page : pages) {
    SCOPED_TRACE(page.location);
    Opened opened(QSize(700, 800), QString::fromLatin1(page.location));
    ShellHarness& shell = opened.shell();
    ASSERT_TRUE(waitVisible(shell, QString::fromLatin1(page.button))) << shell.warnings().join('\n').toStdString();
    QObject* drawer = shell.anyItem(QStringLiteral("app-layout"))->findChild<QObject*>(QStringLiteral("navigation-drawer"));
    ASSERT_NE(drawer, nullptr);
    press(shell, page.button);
    if (page.leadsTo) {
      EXPECT_TRUE(processUntil([&] { return shell.router().location() == QString::fromLatin1(page.leadsTo); }))
          << shell.router().location().toStdString();
    } else {
      EXPECT_TRUE(processUntil([&] { return drawer->property("opened").toBool(); }));
    }
    EXPECT_TRUE(shell.warnings().isEmpty()) << shell.warnings().join('\n').toStdString();
  }
}

TEST(ChatsScreenTest, TheResizeHandleMovesByKeysPointerAndAssistiveTechnology) {
  Opened opened(QSize(1100, 800), QStringLiteral("/chats/irva"));
  ShellHarness& shell = opened.shell();
  ASSERT_TRUE(waitVisible(shell, "chat-list-resize-handle"));
  QQuickItem* handle = item(shell, "chat-list-resize-handle");
  const double largest = handle->property("to").toDouble();
  EXPECT_DOUBLE_EQ(listWidth(shell), 292);

  QAccessibleInterface* slider = QAccessible::queryAccessibleInterface(handle);
  ASSERT_NE(slider, nullptr);
  EXPECT_EQ(slider->role(), QAccessible::Slider);
  EXPECT_EQ(slider->text(QAccessible::Name), QStringLiteral("Resize chat list. Double-click to reset."));
  EXPECT_EQ(slider->text(QAccessible::Description), QStringLiteral("292 pixels"));
  ASSERT_NE(slider->valueInterface(), nullptr);
  EXPECT_EQ(slider->valueInterface()->currentValue().toDouble(), 292);
  ASSERT_NE(slider->actionInterface(), nullptr);
  slider->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
  shell.settle();
  EXPECT_DOUBLE_EQ(listWidth(shell), 308);
  EXPECT_EQ(slider->text(QAccessible::Description), QStringLiteral("308 pixels"));
  slider->actionInterface()->doAction(QAccessibleActionInterface::decreaseAction());
  shell.settle();
  EXPECT_DOUBLE_EQ(listWidth(shell), 292);

  // Keys: arrows by 16, End to the largest, Home back to the default (nothing stored).
  handle->forceActiveFocus();
  key(shell, Qt::Key_Right);
  EXPECT_DOUBLE_EQ(listWidth(shell), 308);
  EXPECT_EQ(storedWidth(shell), std::optional<double>(308));
  key(shell, Qt::Key_End);
  EXPECT_DOUBLE_EQ(listWidth(shell), largest);
  key(shell, Qt::Key_Right);
  EXPECT_DOUBLE_EQ(listWidth(shell), largest);
  key(shell, Qt::Key_Home);
  EXPECT_DOUBLE_EQ(listWidth(shell), 292);
  EXPECT_EQ(storedWidth(shell), std::nullopt);
  key(shell, Qt::Key_Left);
  EXPECT_DOUBLE_EQ(listWidth(shell), 276);

  // A drag follows the pointer and stops at the smallest width; a double click resets.
  const QPoint start = handle->mapToScene(QPointF(4, 300)).toPoint();
  QTest::mousePress(shell.window(), Qt::LeftButton, Qt::NoModifier, start);
  for (int step = 1; step <= 10; ++step) {
    QTest::mouseMove(shell.window(), start + QPoint(step * 6, 0));
  }
  QTest::mouseRelease(shell.window(), Qt::LeftButton, Qt::NoModifier, start + QPoint(60, 0));
  shell.settle();
  EXPECT_NEAR(listWidth(shell), 336, 12);  // the drag threshold eats a few pixels
  const QPoint now = item(shell, "chat-list-resize-handle")->mapToScene(QPointF(4, 300)).toPoint();
  QTest::mousePress(shell.window(), Qt::LeftButton, Qt::NoModifier, now);
  for (int step = 1; step <= 20; ++step) QTest::mouseMove(shell.window(), now - QPoint(step * 20, 0));
  QTest::mouseRelease(shell.window(), Qt::LeftButton, Qt::NoModifier, now - QPoint(400, 0));
  shell.settle();
  EXPECT_DOUBLE_EQ(listWidth(shell), 260);
  const QPoint at = item(shell, "chat-list-resize-handle")->mapToScene(QPointF(4, 300)).toPoint();
  QTest::mouseDClick(shell.window(), Qt::LeftButton, Qt::NoModifier, at);
  shell.settle();
  EXPECT_DOUBLE_EQ(listWidth(shell), 292);
  EXPECT_EQ(storedWidth(shell), std::nullopt);

  // The width lives in memory beyond the screen.
  handle = item(shell, "chat-list-resize-handle");
  handle->forceActiveFocus();
  key(shell, Qt::Key_Right);
  shell.go(QStringLiteral("/settings"));
  shell.settle();
  shell.go(QStringLiteral("/chats"));
  ASSERT_TRUE(waitVisible(shell, "chat-list-resize-handle"));
  EXPECT_DOUBLE_EQ(listWidth(shell), 308);
  EXPECT_TRUE(shell.warnings().isEmpty()) << shell.warnings().join('\n').toStdString();
}

TEST(ChatsScreenTest, TheInlineInspectorTogglesAndEscapeClosesIt) {
  Opened opened(QSize(1280, 800), QStringLiteral("/chats/irva"));
  ShellHarness& shell = opened.shell();
  ASSERT_TRUE(waitVisible(shell, "conversation-profile"));
  press(shell, "conversation-profile");
  ASSERT_TRUE(waitVisible(shell, "inline-chat-inspector"));
  EXPECT_EQ(item(shell, "chat-inspector-overlay"), nullptr);
  EXPECT_DOUBLE_EQ(item(shell, "inline-chat-inspector")->width(), 301);
  EXPECT_TRUE(processUntil([&] {
    return item(shell, "profile-name")->property("text").toString() == QStringLiteral("Ирва Кравина");
  }));
  EXPECT_TRUE(focusReaches(shell, "profile-close"));
  expectAccessible(shell, QStringLiteral("inline inspector"));
  QAccessibleInterface* close = findAccessible(shell.window(), QAccessible::Button, QStringLiteral("Close profile"));
  EXPECT_NE(close, nullptr);

  // Escape closes it and the focus goes back to the profile button; in the wide layout a further
  // Escape leaves the chat open.
  key(shell, Qt::Key_Escape);
  EXPECT_EQ(item(shell, "inline-chat-inspector"), nullptr);
  EXPECT_TRUE(focusReaches(shell, "conversation-profile"));
  key(shell, Qt::Key_Escape);
  EXPECT_EQ(shell.router().location(), QStringLiteral("/chats/irva"));

  // The profile button toggles; the close button closes.
  press(shell, "conversation-profile");
  ASSERT_TRUE(waitVisible(shell, "inline-chat-inspector"));
  press(shell, "conversation-profile");
  EXPECT_EQ(item(shell, "inline-chat-inspector"), nullptr);
  press(shell, "conversation-profile");
  press(shell, "profile-close");
  EXPECT_EQ(item(shell, "inline-chat-inspector"), nullptr);

  // The profile's Search closes the inspector and opens the chat's message search.
  press(shell, "conversation-profile");
  QMetaObject::invokeMethod(item(shell, "chats-screen"), "searchConversation");
  shell.settle();
  EXPECT_EQ(shell.router().location(), QStringLiteral("/chats/irva?search=1"));
  EXPECT_EQ(item(shell, "inline-chat-inspector"), nullptr);
  EXPECT_TRUE(waitVisible(shell, "message-search"));

  // A chat that is not in the list shows no inspector.
  shell.go(QStringLiteral("/chats/nobody"));
  ASSERT_TRUE(waitVisible(shell, "conversation-not-found"));
  item(shell, "chats-screen")->setProperty("inspectorOpen", true);
  shell.settle();
  EXPECT_EQ(item(shell, "inline-chat-inspector"), nullptr);
  EXPECT_TRUE(shell.warnings().isEmpty()) << shell.warnings().join('\n').toStdString();
}

TEST(ChatsScreenTest, TheOverlayInspectorKeepsFocusAndHidesThePanes) {
  Opened opened(QSize(1100, 800), QStringLiteral("/chats/irva"));
  ShellHarness& shell = opened.shell();
  ASSERT_TRUE(waitVisible(shell, "conversation-profile"));
  press(shell, "conversation-profile");
  ASSERT_TRUE(waitVisible(shell, "chat-inspector-overlay"));
  EXPECT_EQ(item(shell, "inline-chat-inspector"), nullptr);
  EXPECT_DOUBLE_EQ(item(shell, "chat-inspector-panel")->width(), 320);
  EXPECT_TRUE(focusReaches(shell, "profile-close"));
  // The panes behind take no focus and are gone for assistive technology.
  EXPECT_FALSE(item(shell, "chats-panes")->isEnabled());
  EXPECT_EQ(findAccessible(shell.window(), QAccessible::Button, QStringLiteral("Contact profile")), nullptr);
  EXPECT_EQ(findAccessible(shell.window(), QAccessible::Slider, QStringLiteral("Resize chat list. Double-click to reset.")),
            nullptr);
  EXPECT_NE(findAccessible(shell.window(), QAccessible::Button, QStringLiteral("Close profile")), nullptr);
  expectAccessible(shell, QStringLiteral("overlay inspector"));

  // Tab and Shift+Tab stay in the panel.
  QQuickItem* panel = item(shell, "chat-inspector-panel");
  const auto focusInPanel = [&] {
    QQuickItem* focus = shell.window()->activeFocusItem();
    return focus && panel->isAncestorOf(focus);
  };
  for (int i = 0; i < 12; ++i) {
    key(shell, Qt::Key_Tab);
    EXPECT_TRUE(focusInPanel()) << focused(shell).toStdString();
  }
  for (int i = 0; i < 12; ++i) {
    key(shell, Qt::Key_Backtab);
    EXPECT_TRUE(focusInPanel()) << focused(shell).toStdString();
  }

  // Back (and Alt+Left on the desktop) closes the overlay; so does the barrier.
  key(shell, Qt::Key_Left, Qt::AltModifier);
  EXPECT_EQ(item(shell, "chat-inspector-overlay"), nullptr);
  EXPECT_TRUE(item(shell, "chats-panes")->isEnabled());
  EXPECT_TRUE(focusReaches(shell, "conversation-profile"));
  EXPECT_EQ(shell.router().location(), QStringLiteral("/chats/irva"));
  press(shell, "conversation-profile");
  ASSERT_TRUE(waitVisible(shell, "inspector-overlay-barrier"));
  QAccessibleInterface* barrier =
      QAccessible::queryAccessibleInterface(item(shell, "inspector-overlay-barrier"));
  EXPECT_EQ(barrier->text(QAccessible::Name), QStringLiteral("Close profile"));
  QTest::mouseClick(shell.window(), Qt::LeftButton, Qt::NoModifier, QPoint(300, 400));
  shell.settle();
  EXPECT_EQ(item(shell, "chat-inspector-overlay"), nullptr);

  // Resizing while it is open switches between overlay and inline and moves the focus to the
  // close button each time.
  press(shell, "conversation-profile");
  ASSERT_TRUE(focusReaches(shell, "profile-close"));
  item(shell, "conversation-search")->forceActiveFocus();
  shell.resize(1280, 800);
  ASSERT_TRUE(waitVisible(shell, "inline-chat-inspector"));
  EXPECT_TRUE(focusReaches(shell, "profile-close"));
  item(shell, "conversation-search")->forceActiveFocus();
  shell.resize(1000, 800);
  ASSERT_TRUE(waitVisible(shell, "chat-inspector-overlay"));
  EXPECT_TRUE(focusReaches(shell, "profile-close"));
  key(shell, Qt::Key_Escape);
  EXPECT_EQ(item(shell, "chat-inspector-overlay"), nullptr);
  EXPECT_TRUE(shell.warnings().isEmpty()) << shell.warnings().join('\n').toStdString();
}

TEST(ChatsScreenTest, AnOpenEmojiDockTakesEscapeAndBackFirst) {
  Opened opened(QSize(1100, 800), QStringLiteral("/chats/irva"));
  ShellHarness& shell = opened.shell();
  ASSERT_TRUE(waitVisible(shell, "conversation-profile"));
  press(shell, "conversation-profile");
  ASSERT_TRUE(waitVisible(shell, "chat-inspector-overlay"));
  auto* layout = item(shell, "chats-screen")->property("screenLayout").value<QObject*>();
  ASSERT_NE(layout, nullptr);
  auto* dismissal = qobject_cast<services::MessageComposerDismissal*>(layout->property("dismissal").value<QObject*>());
  ASSERT_NE(dismissal, nullptr);
  int closed = 0;
  const quint64 handle = dismissal->attach([&] {
    ++closed;
    dismissal->updateEmojiState(false);
  });
  dismissal->updateEmojiState(true);
  EXPECT_TRUE(layout->property("emojiOpen").toBool());
  key(shell, Qt::Key_Escape);
  EXPECT_EQ(closed, 1);
  EXPECT_NE(item(shell, "chat-inspector-overlay"), nullptr);
  dismissal->updateEmojiState(true);
  key(shell, Qt::Key_Left, Qt::AltModifier);
  EXPECT_EQ(closed, 2);
  EXPECT_NE(item(shell, "chat-inspector-overlay"), nullptr);
  key(shell, Qt::Key_Escape);
  EXPECT_EQ(closed, 2);
  EXPECT_EQ(item(shell, "chat-inspector-overlay"), nullptr);
  dismissal->detach(handle);
  EXPECT_TRUE(shell.warnings().isEmpty()) << shell.warnings().join('\n').toStdString();
}

TEST(ChatsScreenTest, OnAMobilePlatformTheProfileIsARouteAndBackLeavesTheChat) {
  Opened opened(QSize(1000, 800), QStringLiteral("/chats/irva"), platform::TargetPlatform::Android);
  ShellHarness& shell = opened.shell();
  ASSERT_TRUE(waitVisible(shell, "conversation-profile"));
  // A wide mobile window has no resize handle.
  EXPECT_EQ(item(shell, "chat-list-resize-handle"), nullptr);
  press(shell, "conversation-profile");
  EXPECT_EQ(shell.router().location(), QStringLiteral("/chats/irva/profile"));
  EXPECT_EQ(item(shell, "inline-chat-inspector"), nullptr);
  EXPECT_EQ(item(shell, "chat-inspector-overlay"), nullptr);

  shell.go(QStringLiteral("/chats/irva"));
  ASSERT_TRUE(waitVisible(shell, "conversation-irva"));
  item(shell, "conversation-irva")->forceActiveFocus();
  key(shell, Qt::Key_Back);
  EXPECT_EQ(shell.router().location(), QStringLiteral("/chats"));
  EXPECT_TRUE(shell.warnings().isEmpty()) << shell.warnings().join('\n').toStdString();
}

TEST(ChatsScreenTest, SavedMessagesOpensTheSavedChatOrOffersToTryAgain) {
  {
    Opened opened(QSize(1280, 800), QStringLiteral("/saved"));
    ShellHarness& shell = opened.shell();
    ASSERT_TRUE(processUntil([&] { return shell.router().location() == QStringLiteral("/chats/saved"); }, 3000))
        << shell.router().location().toStdString();
    EXPECT_TRUE(waitVisible(shell, "conversation-saved"));
    EXPECT_TRUE(shell.warnings().isEmpty()) << shell.warnings().join('\n').toStdString();
  }
  ChatsFixture fixture;
  ShellHarness& shell = fixture.shell();
  shell.openSession();
  ASSERT_TRUE(waitVisible(shell, "chat-tile-irva"));
  fixture.repository().close();
  shell.go(QStringLiteral("/saved"));
  ASSERT_TRUE(waitVisible(shell, "saved-messages-failed"));
  EXPECT_EQ(shell.router().location(), QStringLiteral("/saved"));
  EXPECT_NE(findAccessible(shell.window(), QAccessible::Button, QStringLiteral("Try again")), nullptr);
  expectAccessible(shell, QStringLiteral("saved messages failed"));
  // "Try again" runs the open again: the spinner, then (the engine is still closed) the failure.
  QAccessibleInterface* retry = findAccessible(shell.window(), QAccessible::Button, QStringLiteral("Try again"));
  ASSERT_NE(retry, nullptr);
  pressAccessible(retry);
  EXPECT_NE(shell.anyItem(QStringLiteral("saved-messages-loading")), nullptr);
  EXPECT_TRUE(shell.anyItem(QStringLiteral("saved-messages-loading"))->isVisible());
  EXPECT_TRUE(waitVisible(shell, "saved-messages-failed"));
}

}  // namespace
}  // namespace velmo::test
