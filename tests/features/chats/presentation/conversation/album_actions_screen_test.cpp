// Each album member's own action button in an open conversation: shown only when one of its
// commands is available for the member as the timeline holds it, disabled (and dimmed over a
// picture) while the member is busy, a named button whose assistive press opens its menu on the
// same path as a click, and a removal from that menu that takes only that member.
#include "features/chats/application/chat_providers.h"
#include "features/chats/application/chat_timeline_controller.h"
#include "features/chats/data/mock_chat_repository.h"
#include "features/chats/presentation/chats_fixture.h"
#include "features/chats/presentation/media_fixture.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QColor>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <functional>

#include "support/accessibility_tree.h"
#include "support/test_support.h"

namespace velmo::test {
namespace {

using chats::ChatMessageStatus;
using chats::ChatTimelineState;

// The application's timeline, whose published state a test may also change (a member made busy,
// or shown in another status).
class AdjustableTimeline final : public chats::ChatTimelineController {
 public:
  using ChatTimelineController::ChatTimelineController;
  void adjust(const std::function<void(ChatTimelineState&)>& change) {
    ChatTimelineState next = state();
    change(next);
    setState(std::move(next));
  }
};

std::string warningsOf(ShellHarness& shell) { return shell.warnings().join('\n').toStdString(); }

class AlbumActionsScreenTest : public testing::Test {
 protected:
  static ChatsFixtureOptions options() {
    ChatsFixtureOptions options;
    options.shell.size = QSize(1280, 1200);
    options.shell.overrides.push_back(mediaStoreOverride(mediaFixtureStore()));
    options.shell.overrides.push_back(chats::chatTimelineProvider.overrideWith(
        [](const QString& chatId) { return std::make_shared<AdjustableTimeline>(chatId); }));
    return options;
  }

  // Sends the members into "tarvin" and opens it once `shown` is drawn.
  void open(const QList<std::pair<QString, chats::MessageAttachmentPtr>>& members, const QString& shown) {
    for (const auto& [id, attachment] : members)
      await(fixture.repository().sendText(QStringLiteral("tarvin"), id, {}, {}, attachment));
    shell.openSession();
    shell.go(QStringLiteral("/chats/tarvin"));
    ASSERT_TRUE(waitVisible(shell, shown, 10000)) << warningsOf(shell);
    timeline = std::dynamic_pointer_cast<AdjustableTimeline>(
        shell.scope().read(chats::chatTimelineProvider(QStringLiteral("tarvin")).controller()));
    ASSERT_NE(timeline, nullptr);
  }

  // The action button of the member drawn by the item named `holder`; null when it shows none.
  QQuickItem* button(const QString& holder) {
    QQuickItem* item = shell.visibleItem(holder);
    QQuickItem* found = item ? item->findChild<QQuickItem*>(QStringLiteral("album-member-actions")) : nullptr;
    return found && found->isVisible() ? found : nullptr;
  }

  ChatsFixture fixture{options()};
  ShellHarness& shell = fixture.shell();
  std::shared_ptr<AdjustableTimeline> timeline;
};

// Over a picture: enabled while its member is idle, disabled with its icon at 38 % while that
// member (and only that one) is busy, and enabled again after.
TEST_F(AlbumActionsScreenTest, ABusyMemberHasADisabledDimmedButton) {
  const QString album = QStringLiteral("busy-album");
  open({{QStringLiteral("busy-1"), fixturePicture(QStringLiteral("harbour"), album, 0)},
        {QStringLiteral("busy-2"), fixturePicture(QStringLiteral("pier"), album, 1)}},
       QStringLiteral("album-tile-1"));
  ASSERT_TRUE(processUntil([&] { return button("album-tile-0") && button("album-tile-1"); }));
  EXPECT_TRUE(button("album-tile-0")->isEnabled());
  EXPECT_TRUE(button("album-tile-1")->isEnabled());

  timeline->adjust([](ChatTimelineState& state) { state.busyMessageIds = {QStringLiteral("busy-2")}; });
  ASSERT_TRUE(processUntil([&] { return !button("album-tile-1")->isEnabled(); }));
  EXPECT_TRUE(button("album-tile-0")->isEnabled());
  EXPECT_NEAR(button("album-tile-1")->property("iconColor").value<QColor>().alphaF(), 0.38, 0.01);
  EXPECT_NEAR(button("album-tile-0")->property("iconColor").value<QColor>().alphaF(), 1.0, 0.01);

  timeline->adjust([](ChatTimelineState& state) { state.busyMessageIds.clear(); });
  EXPECT_TRUE(processUntil([&] { return button("album-tile-1")->isEnabled(); }));
  EXPECT_TRUE(shell.warnings().isEmpty()) << warningsOf(shell);
}

// A file without stored bytes that is being sent offers none of the member's commands: its row
// has no button, while the picture beside it keeps its own.
TEST_F(AlbumActionsScreenTest, AMemberWithoutAnAvailableCommandHasNoButton) {
  const QString album = QStringLiteral("mixed-album");
  open({{QStringLiteral("mixed-1"), fixturePicture(QStringLiteral("garden"), album, 0)},
        {QStringLiteral("mixed-2"), fixtureFile(chats::MessageAttachmentKind::file, QStringLiteral("notes.pdf"),
                                                 12'000, false, album, 1)}},
       QStringLiteral("message-attachment-notes.pdf"));
  const QString picture = QStringLiteral("message-attachment-garden.jpg");
  const QString file = QStringLiteral("message-attachment-notes.pdf");
  ASSERT_TRUE(processUntil([&] { return button(picture) && button(file); })) << "a sent file can be deleted";

  timeline->adjust([](ChatTimelineState& state) {
    for (chats::ChatMessagePtr& message : state.messages) {
      if (message->id() == QLatin1String("mixed-2")) message = message->copyWith({.status = ChatMessageStatus::sending});
    }
  });
  ASSERT_TRUE(processUntil([&] { return shell.visibleItem(file) && !button(file); }));
  EXPECT_NE(button(picture), nullptr);
  EXPECT_TRUE(shell.warnings().isEmpty()) << warningsOf(shell);
}

// The button is named for assistive technologies; its press opens the member's menu with only
// the member's commands, and "Delete message" removes that member alone.
TEST_F(AlbumActionsScreenTest, TheAssistivePressOpensTheMemberMenuAndDeletesThatMemberOnly) {
  const QString album = QStringLiteral("press-album");
  open({{QStringLiteral("press-1"), fixturePicture(QStringLiteral("harbour"), album, 0)},
        {QStringLiteral("press-2"), fixturePicture(QStringLiteral("pier"), album, 1)},
        {QStringLiteral("press-3"), fixturePicture(QStringLiteral("bridge"), album, 2)}},
       QStringLiteral("album-tile-2"));
  ASSERT_TRUE(processUntil([&] { return button("album-tile-1"); }));
  QAccessibleInterface* node = QAccessible::queryAccessibleInterface(button("album-tile-1"));
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->role(), QAccessible::Button);
  EXPECT_EQ(node->text(QAccessible::Name), QStringLiteral("Message actions"));
  ASSERT_TRUE(pressAccessible(node));
  ASSERT_TRUE(waitVisible(shell, QStringLiteral("message-menu-delete"))) << warningsOf(shell);
  EXPECT_NE(shell.visibleItem("message-menu-exportAttachment"), nullptr);
  EXPECT_EQ(shell.visibleItem("message-menu-reply"), nullptr);
  EXPECT_EQ(shell.visibleItem("message-menu-reactions"), nullptr);
  expectAccessibleTree(shell.window(), QStringLiteral("album member menu"));

  ASSERT_TRUE(pressAccessible(QAccessible::queryAccessibleInterface(shell.visibleItem("message-menu-delete"))));
  ASSERT_TRUE(waitVisible(shell, QStringLiteral("alert-dialog-confirm"))) << warningsOf(shell);
  ASSERT_TRUE(pressAccessible(QAccessible::queryAccessibleInterface(shell.visibleItem("alert-dialog-confirm"))));
  ASSERT_TRUE(processUntil([&] {
    return !timeline->state().find(QStringLiteral("press-2")) && shell.visibleItem("album-tile-1") &&
           !shell.visibleItem("album-tile-2");
  }));
  EXPECT_TRUE(timeline->state().find(QStringLiteral("press-1")));
  EXPECT_TRUE(timeline->state().find(QStringLiteral("press-3")));
  EXPECT_TRUE(shell.warnings().isEmpty()) << warningsOf(shell);
}

// Opened from the keyboard, the member's menu gives its first entry the keyboard, so that a screen
// reader reads it out; Escape hands the keyboard back to the button. Opened with the pointer it
// leaves its entries alone.
TEST_F(AlbumActionsScreenTest, FromTheKeyboardTheMemberMenuFocusesItsFirstEntry) {
  const QString album = QStringLiteral("keys-album");
  open({{QStringLiteral("keys-1"), fixturePicture(QStringLiteral("harbour"), album, 0)},
        {QStringLiteral("keys-2"), fixturePicture(QStringLiteral("pier"), album, 1)}},
       QStringLiteral("album-tile-1"));
  ASSERT_TRUE(shell.activate());
  ASSERT_TRUE(processUntil([&] { return button("album-tile-1"); }));
  const auto focused = [&] { return shell.window()->activeFocusItem(); };
  button("album-tile-1")->forceActiveFocus(Qt::TabFocusReason);
  QTest::keyClick(shell.window(), Qt::Key_Space);
  ASSERT_TRUE(waitVisible(shell, QStringLiteral("message-menu-exportAttachment"))) << warningsOf(shell);
  ASSERT_TRUE(processUntil([&] { return focused() && focused()->objectName() == "message-menu-exportAttachment"; }))
      << (focused() ? focused()->objectName().toStdString() : "none");
  QTest::keyClick(shell.window(), Qt::Key_Escape);
  ASSERT_TRUE(waitGone(shell, QStringLiteral("message-menu-exportAttachment")));
  EXPECT_TRUE(processUntil([&] { return focused() == button("album-tile-1"); }));

  // The first menu's run ends once its answer is in; a press before that opens nothing.
  shell.settle();
  QQuickItem* target = button("album-tile-1");
  QTest::mouseClick(shell.window(), Qt::LeftButton, Qt::NoModifier,
                    target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
  ASSERT_TRUE(waitVisible(shell, QStringLiteral("message-menu-exportAttachment")));
  shell.settle();
  EXPECT_FALSE(focused() && focused()->inherits("QQuickMenuItem")) << focused()->objectName().toStdString();
  QTest::keyClick(shell.window(), Qt::Key_Escape);
  ASSERT_TRUE(waitGone(shell, QStringLiteral("message-menu-exportAttachment")));
  EXPECT_TRUE(shell.warnings().isEmpty()) << warningsOf(shell);
}

}  // namespace
}  // namespace velmo::test
