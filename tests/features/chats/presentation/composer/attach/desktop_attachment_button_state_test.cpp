/*
 * Steps a fake timer to check when the attachment menu opens and closes. Leaving the button or an
 * item schedules a close after 250 ms, and entering the menu or reopening it cancels that close.
 * Opening and pressing work only while attaching is enabled; a choice, a press or disabling closes
 * the menu at once.
 */
#include "features/chats/presentation/composer/attach/desktop_attachment_button_state.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace velmo::chats {
namespace {

class DesktopAttachmentButtonStateTest : public ::testing::Test {
 protected:
  // Declared before the state, which receives it on construction.
  std::shared_ptr<async::FakeTimers> timers = std::make_shared<async::FakeTimers>();
  DesktopAttachmentButtonState state{timers};
};

TEST_F(DesktopAttachmentButtonStateTest, TheMenuClosesAQuarterSecondAfterThePointerLeftButtonAndMenu) {
  state.setAttachEnabled(true);
  state.openMenu();  // hover
  ASSERT_TRUE(state.menuOpen());

  state.scheduleClose();  // left the button ...
  timers->advance(200);
  state.cancelClose();  // ... into a menu item
  timers->advance(500);
  EXPECT_TRUE(state.menuOpen()) << "travelling from the button into the menu keeps it";

  state.scheduleClose();  // left the item
  timers->advance(249);
  EXPECT_TRUE(state.menuOpen());
  // Scheduling again replaces the earlier deadline: the menu is still open 498 ms after the first
  // call and closes at 250 ms after the second.
  state.scheduleClose();  // left another: the delay starts again
  timers->advance(249);
  EXPECT_TRUE(state.menuOpen());
  timers->advance(1);
  EXPECT_FALSE(state.menuOpen());

  state.openMenu();
  state.scheduleClose();
  state.openMenu();  // back on the button
  timers->advance(1000);
  EXPECT_TRUE(state.menuOpen());
}

TEST_F(DesktopAttachmentButtonStateTest, TheMenuOpensOnlyWhileAttachingIsPossibleAndPicksCloseIt) {
  QSignalSpy attach(&state, &DesktopAttachmentButtonState::attachRequested);
  QSignalSpy choose(&state, &DesktopAttachmentButtonState::chooseRequested);
  state.openMenu();
  EXPECT_FALSE(state.menuOpen());
  state.press();
  EXPECT_EQ(attach.count(), 0);

  state.setAttachEnabled(true);
  state.openMenu();
  state.choose(QStringLiteral("music"));
  EXPECT_FALSE(state.menuOpen());
  ASSERT_EQ(choose.count(), 1);
  EXPECT_EQ(choose.at(0).at(0).toString(), QStringLiteral("music"));

  state.openMenu();
  // The press must also drop this pending close, or it could later shut a menu that was opened
  // again.
  state.scheduleClose();
  state.press();
  EXPECT_FALSE(state.menuOpen());
  EXPECT_EQ(attach.count(), 1);
  EXPECT_FALSE(state.closePending());

  state.openMenu();
  state.setAttachEnabled(false);  // a run began, or a voice note
  EXPECT_FALSE(state.menuOpen());
}

}  // namespace
}  // namespace velmo::chats
