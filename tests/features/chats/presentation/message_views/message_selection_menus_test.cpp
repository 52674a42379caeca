// The menus of a message's text selection in the main window over the formatting chat: on the
// desktop a secondary click in the text opens the message menu (one, with the selection kept, its
// quote acting on the selection); on phones the toolbar over a finished selection with its buttons
// and what each does. And the reaction wrap closing when its last reaction goes.
#include "features/chats/presentation/chats_fixture.h"
#include "features/chats/presentation/message_fixture.h"

#include "core/navigation/navigation_providers.h"
#include "core/platform/clipboard.h"
#include "core/platform/platform_providers.h"
#include "features/chats/application/chat_composition_controller.h"
#include "features/chats/application/chat_providers.h"
#include "features/chats/application/chat_timeline_controller.h"
#include "features/chats/presentation/message_views/message_content_model.h"
#include "support/accessibility_tree.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QQuickTextDocument>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>

using namespace Qt::StringLiterals;

namespace velmo::test {
namespace {

void sendMenuMouse(QQuickWindow* window, QEvent::Type type, QPointF point, Qt::MouseButton button,
               Qt::MouseButtons buttons) {
  QMouseEvent event(type, point, point, button, buttons, Qt::NoModifier);
  QCoreApplication::sendEvent(window, &event);
}

// The text view of a tile and its content model.
QQuickItem* textView(QQuickItem* tile) {
  const QList<QQuickItem*> blocks = itemsNamed(tile, u"message-block-text"_s);
  for (QQuickItem* at = blocks.isEmpty() ? nullptr : blocks.first(); at; at = at->parentItem()) {
    if (at->metaObject()->indexOfProperty("selectionMenus") >= 0) return at;
  }
  return nullptr;
}

chats::MessageContentModel* contentOf(QQuickItem* tile) {
  QQuickItem* view = textView(tile);
  return view ? view->property("content").value<chats::MessageContentModel*>() : nullptr;
}

// The message menus open in the window (each offers to copy the message).
int openMenus(QQuickWindow* window) {
  const QList<QQuickItem*> entries = itemsNamed(window->contentItem(), u"message-menu-copy"_s);
  return int(std::count_if(entries.cbegin(), entries.cend(), [](QQuickItem* entry) { return entry->isVisible(); }));
}

// The walker's findings apart from the history's focus scopes, which report the focus together
// with the message that holds it (a matter of the history list, not of these menus).
void expectNamedControls(QQuickWindow* window, const QString& where) {
  QStringList problems = accessibilityProblems(window);
  problems.removeIf([](const QString& problem) { return problem.startsWith(u"several nodes report the focus"_s); });
  EXPECT_TRUE(problems.isEmpty()) << where.toStdString() << ": " << problems.join('\n').toStdString();
}

ChatsFixtureOptions menuOptions(std::shared_ptr<platform::FakeClipboard> clipboard, platform::TargetPlatform target) {
  ChatsFixtureOptions options;
  options.shell.size = QSize(1280, 1100);
  options.shell.platform = target;
  options.shell.overrides.push_back(
      platform::clipboardProvider.overrideWithValue(std::shared_ptr<platform::Clipboard>(clipboard)));
  return options;
}

class SelectionMenusTest : public testing::Test {
 protected:
  explicit SelectionMenusTest(platform::TargetPlatform target = platform::TargetPlatform::Linux)
      : fixture(menuOptions(clipboard, target)) {}

  void SetUp() override {
    shell().openSession();
    seedFormattingChat(fixture.repository(), chatsFixtureNow().microsecondsSinceEpoch() / 1'000'000);
    shell().go(u"/chats/saved"_s);
    ASSERT_TRUE(waitVisible(shell(), u"message-format-6"_s)) << shell().warnings().join('\n').toStdString();
    shell().settle();
  }

  ShellHarness& shell() { return fixture.shell(); }
  QQuickItem* tile(const QString& id) { return shell().visibleItem(u"message-"_s + id); }
  std::optional<QString> clipboardText() { return await(clipboard->text()); }
  std::optional<chats::MessageQuote> replyQuote() {
    return shell().scope().read(chats::chatCompositionProvider.controller())->read(kFormattingChatId).replyTo;
  }

  // Drags with the primary button from inside `from` to inside `to` in the message's text.
  void drag(const QString& id, const QString& from, const QString& to) {
    const std::optional<QPointF> start = pointOf(tile(id), from);
    const std::optional<QPointF> end = pointOf(tile(id), to);
    ASSERT_TRUE(start && end);
    sendMenuMouse(shell().window(), QEvent::MouseButtonPress, *start, Qt::LeftButton, Qt::LeftButton);
    // Moves arrive one per frame: let each be delivered before the next.
    for (const QPointF& point : {(*start + *end) / 2, *end}) {
      sendMenuMouse(shell().window(), QEvent::MouseMove, point, Qt::NoButton, Qt::LeftButton);
      shell().settle();
    }
    sendMenuMouse(shell().window(), QEvent::MouseButtonRelease, *end, Qt::LeftButton, Qt::NoButton);
    shell().settle();
  }

  void rightClick(const QString& id, const QString& at) {
    const std::optional<QPointF> point = pointOf(tile(id), at);
    ASSERT_TRUE(point);
    sendMenuMouse(shell().window(), QEvent::MouseButtonPress, *point, Qt::RightButton, Qt::RightButton);
    sendMenuMouse(shell().window(), QEvent::MouseButtonRelease, *point, Qt::RightButton, Qt::NoButton);
    shell().settle();
  }

  void press(const QString& name) {
    QQuickItem* item = shell().visibleItem(name);
    ASSERT_NE(item, nullptr) << name.toStdString();
    ASSERT_TRUE(pressAccessible(QAccessible::queryAccessibleInterface(item))) << name.toStdString();
    shell().settle();
  }

  std::shared_ptr<platform::FakeClipboard> clipboard = std::make_shared<platform::FakeClipboard>();
  ChatsFixture fixture;
};

TEST_F(SelectionMenusTest, ASecondaryClickInTheTextOpensOneMessageMenuWhoseQuoteActsOnTheSelection) {
  // Without a selection: the message menu (not a text menu), without "Quote selection".
  rightClick(u"format-1"_s, u"strike"_s);
  ASSERT_TRUE(waitVisible(shell(), u"message-menu-reply"_s)) << shell().warnings().join('\n').toStdString();
  EXPECT_EQ(shell().visibleItem(u"message-menu-quote"_s), nullptr);
  EXPECT_EQ(openMenus(shell().window()), 1);
  QTest::keyClick(shell().window(), Qt::Key_Escape);
  ASSERT_TRUE(waitGone(shell(), u"message-menu-reply"_s));

  // With one: the click inside it keeps it, and one menu offers to quote it.
  drag(u"format-1"_s, u"Bold"_s, u"italic"_s);
  chats::MessageContentModel* content = contentOf(tile(u"format-1"_s));
  ASSERT_NE(content, nullptr);
  ASSERT_EQ(content->selectedText(), u"ld, ita"_s);
  rightClick(u"format-1"_s, u"old"_s);
  ASSERT_TRUE(waitVisible(shell(), u"message-menu-quote"_s)) << shell().warnings().join('\n').toStdString();
  // Let any late second opening show itself before counting.
  shell().settle();
  EXPECT_EQ(openMenus(shell().window()), 1);
  EXPECT_EQ(content->selectedText(), u"ld, ita"_s);
  expectNamedControls(shell().window(), u"message menu over a selection"_s);

  press(u"message-menu-quote"_s);
  ASSERT_TRUE(waitGone(shell(), u"message-menu-quote"_s));
  ASSERT_TRUE(processUntil([&] { return replyQuote().has_value(); }));
  EXPECT_EQ(replyQuote()->text(), u"ld, ita"_s);
  EXPECT_EQ(replyQuote()->offset().value_or(-1), 2);
  EXPECT_TRUE(shell().warnings().isEmpty()) << shell().warnings().join('\n').toStdString();
}

TEST_F(SelectionMenusTest, ASecondaryClickOnTheBubbleOutsideTheTextStillOpensTheMenuWithTheSelection) {
  drag(u"format-1"_s, u"Bold"_s, u"italic"_s);
  // The bubble's corner, beside the text: the tile's own secondary click.
  QQuickItem* bubble = shell().visibleItem(u"bubble-format-1"_s);
  ASSERT_NE(bubble, nullptr);
  const QPointF corner = bubble->mapToScene(QPointF(4, bubble->height() - 4));
  sendMenuMouse(shell().window(), QEvent::MouseButtonPress, corner, Qt::RightButton, Qt::RightButton);
  sendMenuMouse(shell().window(), QEvent::MouseButtonRelease, corner, Qt::RightButton, Qt::NoButton);
  shell().settle();
  ASSERT_TRUE(waitVisible(shell(), u"message-menu-quote"_s)) << shell().warnings().join('\n').toStdString();
  EXPECT_EQ(openMenus(shell().window()), 1);
  QTest::keyClick(shell().window(), Qt::Key_Escape);
  ASSERT_TRUE(waitGone(shell(), u"message-menu-quote"_s));
}

class TouchSelectionMenusTest : public SelectionMenusTest {
 protected:
  TouchSelectionMenusTest() : SelectionMenusTest(platform::TargetPlatform::Android) {}

  // The toolbar's buttons shown, by their object names without the prefix.
  QStringList toolbarButtons() {
    QStringList shown;
    for (const QString& name : {u"copy"_s, u"quote"_s, u"actions"_s}) {
      if (shell().visibleItem(u"selection-toolbar-"_s + name)) shown << name;
    }
    return shown;
  }
};

TEST_F(TouchSelectionMenusTest, TheToolbarOffersQuotingOnlyForAQuotableSelectionOfAReplyableMessage) {
  struct Case {
    const char* what;
    QString message, from, to;
    bool quotingAllowed;
    QStringList buttons;
  };
  const QList<Case> cases{
      {"plain text", u"format-1"_s, u"Bold"_s, u"italic"_s, true, {u"copy"_s, u"quote"_s, u"actions"_s}},
      {"across a spoiler mask: text only", u"format-3"_s, u"answer"_s, u"tap"_s, true, {u"copy"_s, u"actions"_s}},
      {"a message that cannot be replied to", u"format-1"_s, u"Bold"_s, u"italic"_s, false,
       {u"copy"_s, u"actions"_s}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QQuickItem* view = textView(tile(c.message));
    ASSERT_NE(view, nullptr);
    view->setProperty("quotingAllowed", c.quotingAllowed);
    drag(c.message, c.from, c.to);
    ASSERT_TRUE(waitVisible(shell(), u"selection-toolbar-copy"_s)) << shell().warnings().join('\n').toStdString();
    EXPECT_EQ(toolbarButtons(), c.buttons);
    expectNamedControls(shell().window(), QString::fromLatin1(c.what));
    // A tap in the text, outside the toolbar, ends the selection and hides it.
    const std::optional<QPointF> at = pointOf(tile(c.message), c.from);
    ASSERT_TRUE(at);
    sendMenuMouse(shell().window(), QEvent::MouseButtonPress, *at, Qt::LeftButton, Qt::LeftButton);
    sendMenuMouse(shell().window(), QEvent::MouseButtonRelease, *at, Qt::LeftButton, Qt::NoButton);
    shell().settle();
    ASSERT_TRUE(waitGone(shell(), u"selection-toolbar-copy"_s));
    view->setProperty("quotingAllowed", true);
  }
  EXPECT_TRUE(shell().warnings().isEmpty()) << shell().warnings().join('\n').toStdString();
}

TEST_F(TouchSelectionMenusTest, EachToolbarButtonHidesItAndActsOnTheSelection) {
  // "Copy": the selected display text, on the clipboard.
  drag(u"format-1"_s, u"Bold"_s, u"italic"_s);
  ASSERT_TRUE(waitVisible(shell(), u"selection-toolbar-copy"_s));
  press(u"selection-toolbar-copy"_s);
  ASSERT_TRUE(waitGone(shell(), u"selection-toolbar-copy"_s));
  ASSERT_TRUE(processUntil([&] { return clipboardText() == u"ld, ita"_s; }))
      << clipboardText().value_or(u"(nothing)"_s).toStdString();

  // "Message actions": the message menu at the centre of the tile, quoting the selection.
  drag(u"format-1"_s, u"Bold"_s, u"italic"_s);
  ASSERT_TRUE(waitVisible(shell(), u"selection-toolbar-actions"_s));
  press(u"selection-toolbar-actions"_s);
  ASSERT_TRUE(waitVisible(shell(), u"message-menu-quote"_s)) << shell().warnings().join('\n').toStdString();
  EXPECT_TRUE(waitGone(shell(), u"selection-toolbar-actions"_s));
  QTest::keyClick(shell().window(), Qt::Key_Escape);
  ASSERT_TRUE(waitGone(shell(), u"message-menu-quote"_s));

  // "Quote selection": a reply quoting exactly the selection.
  drag(u"format-1"_s, u"Bold"_s, u"italic"_s);
  ASSERT_TRUE(waitVisible(shell(), u"selection-toolbar-quote"_s));
  press(u"selection-toolbar-quote"_s);
  ASSERT_TRUE(waitGone(shell(), u"selection-toolbar-quote"_s));
  ASSERT_TRUE(processUntil([&] { return replyQuote().has_value(); }));
  EXPECT_EQ(replyQuote()->text(), u"ld, ita"_s);
  EXPECT_TRUE(shell().warnings().isEmpty()) << shell().warnings().join('\n').toStdString();
}

// A message without reactions has no wrap; its first reaction makes one, which grows from no
// height. When the last reaction goes, the wrap closes to no height over an animation (at once with
// reduced motion), is then hidden, and the tile is as tall as before the reaction came.
TEST_F(SelectionMenusTest, TheReactionWrapClosesToNoHeightWhenItsLastReactionGoes) {
  auto timeline = shell().scope().read(chats::chatTimelineProvider(kFormattingChatId).controller());
  QPointer<QQuickItem> message = tile(u"format-1"_s);
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(message->findChild<QQuickItem*>(u"reactions-format-1"_s), nullptr);
  const qreal bare = message->implicitHeight();

  QPointer<QQuickItem> wrap;
  QObject* animation = nullptr;
  for (bool reduced : {false, true}) {
    SCOPED_TRACE(reduced);
    shell().accessibility().setDisableAnimations(reduced);
    shell().settle();
    ASSERT_TRUE(await(timeline->toggleReaction(u"format-1"_s, u"👍"_s)));
    if (!wrap) {
      // Made with the first reaction: the pill grows the wrap from no height.
      ASSERT_TRUE(processUntil([&] { return (wrap = message->findChild<QQuickItem*>(u"reactions-format-1"_s)); }));
      animation = wrap->findChild<QObject*>(u"reactions-size-animation"_s);
      ASSERT_NE(animation, nullptr);
      EXPECT_TRUE(processUntil([&] { return animation->property("running").toBool(); }, 2000));
    }
    ASSERT_TRUE(processUntil([&] { return wrap->isVisible() && !animation->property("running").toBool() &&
                                          wrap->implicitHeight() > 20; }));
    const qreal open = wrap->implicitHeight();

    bool ran = false;
    qreal between = -1;
    const auto watch = QObject::connect(wrap, &QQuickItem::implicitHeightChanged, wrap, [&] {
      ran = ran || animation->property("running").toBool();
      if (wrap->implicitHeight() > 0.5 && wrap->implicitHeight() < open - 0.5) between = wrap->implicitHeight();
    });
    ASSERT_TRUE(await(timeline->toggleReaction(u"format-1"_s, u"👍"_s)));
    ASSERT_TRUE(processUntil([&] { return !wrap->isVisible(); }));
    QObject::disconnect(watch);
    EXPECT_EQ(ran, !reduced);
    // Animated, the height passed through values between open and closed; at once, it did not.
    EXPECT_EQ(between > 0, !reduced) << between;
    EXPECT_EQ(wrap->implicitHeight(), 0.0);
    EXPECT_FALSE(wrap->clip());
    EXPECT_TRUE(processUntil([&] { return std::abs(message->implicitHeight() - bare) < 0.5; }))
        << message->implicitHeight() << " " << bare;
  }
  shell().accessibility().setDisableAnimations(false);
  EXPECT_TRUE(shell().warnings().isEmpty()) << shell().warnings().join('\n').toStdString();
}

}  // namespace
}  // namespace velmo::test
