// The swipe row's math and phases: sizes for a row width, the rubber band, where a release
// settles or executes, the revealed buttons, and the phases through drags, settles and actions.
#include "features/chats/presentation/chat_list/chat_swipe_motion.h"

#include <gtest/gtest.h>

namespace velmo::chats {
namespace {

using Kind = ChatSwipeMotion::Release::Kind;

TEST(ChatSwipe, SizesForTheRowWidth) {
  const auto wide = ChatSwipeGeometry::forWidth(390);
  EXPECT_DOUBLE_EQ(wide.actionWidth, 216);
  EXPECT_DOUBLE_EQ(wide.armThreshold(), 280.8);
  EXPECT_DOUBLE_EQ(wide.clampDrag(600), 487.5);
  EXPECT_DOUBLE_EQ(wide.clampDrag(-600), -487.5);
  EXPECT_DOUBLE_EQ(wide.visualOffset(450), 397.2);
  EXPECT_DOUBLE_EQ(wide.visualOffset(-450), -397.2);
  EXPECT_DOUBLE_EQ(wide.visualOffset(390), 390);
  EXPECT_DOUBLE_EQ(wide.visualOffset(-120), -120);

  const auto narrow = ChatSwipeGeometry::forWidth(300);
  EXPECT_EQ(narrow.actionWidth, 204);  // exactly: a drag of exactly 232 arms
  // 232 is 204 + 28, which is more than 0.72 × 300 = 216, whereas the wide row's 280.8 is 0.72 ×
  // 390. A change to either relation shows up in one of the two widths.
  EXPECT_EQ(narrow.armThreshold(), 232);
  // 57.12 is 0.28 × 204, the smallest slide that opens, so even a tiny rounding error in the
  // action width could turn this into a close.
  EXPECT_EQ(chatSwipeSettledTarget(57.12, 0, narrow.actionWidth), 204);
}

// A band of 32 px at each edge is left to the pager. Both limits belong to the row: 32 and 390 −
// 32 = 358 are accepted.
TEST(ChatSwipe, DragsNearTheEdgesBelongToTheFolderPager) {
  struct Case {
    double x;
    bool accepted;
  };
  for (const Case& c : {Case{0, false}, Case{31.9, false}, Case{32, true}, Case{195, true}, Case{358, true},
                        Case{358.1, false}, Case{390, false}}) {
    EXPECT_EQ(chatSwipeAcceptsPointer(c.x, 390), c.accepted) << c.x;
  }
}

TEST(ChatSwipe, ReleaseTargets) {
  const double a = 216;
  struct Case {
    const char* what;
    double slide;
    double velocity;
    double target;
  };
  // With A = 216 the opening point is 0.28 × 216 = 60.48. From 550 px/s on, the direction of the
  // fling decides and the distance is ignored: 10 px opens and 200 px closes. At −549 the distance
  // decides again, and 200 is past 60.48. At 0 there is no side to open, so a fling has no effect.
  const Case cases[] = {
      {"exactly 0.28 A opens", 60.48, 0, a},
      {"just below closes", 60.47, 0, 0},
      {"to the left, exactly 0.28 A", -60.48, 0, -a},
      {"a fling toward the open side opens from a small offset", 10, 600, a},
      {"a fling against it closes from a large offset", 200, -600, 0},
      {"a fling at exactly 550 px/s counts", -20, -550, -a},
      {"slower than 550 px/s is no fling", 200, -549, a},
      {"a fling while the row sits at 0 stays at 0", 0, 600, 0},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(chatSwipeSettledTarget(c.slide, c.velocity, a), c.target) << c.what;
}

// Drags a fresh row of width `width` by `deltas` and releases it at `velocity`.
std::optional<ChatSwipeMotion::Release> swipe(ChatSwipeMotion& motion, double width, std::initializer_list<double> deltas,
                                              double velocity) {
  // The layout comes first because the arming point and the action width follow from the row
  // width.
  motion.layout(width);
  EXPECT_TRUE(motion.dragStart());
  // The deltas are applied one by one, not summed, because the direction of the last move affects
  // whether the row stays armed.
  for (double delta : deltas) motion.dragUpdate(delta);
  return motion.dragEnd(velocity);
}

TEST(ChatSwipe, FullSwipesExecuteTheSidesMainActionUnlessFlungBack) {
  struct Case {
    const char* what;
    double width;
    std::initializer_list<double> deltas;
    double velocity;
    Kind kind;
    std::optional<ChatAction> action;
    double target;
  };
  // 150 + 131 = 281 just passes 280.8, and −232 meets the narrow row's limit exactly. The drag of
  // 300 and then −5 ends at 295, still past the limit, yet the inward move disarms it, so it
  // settles open at 216. On the narrow row −57 stays short of 57.12 and closes.
  const Case cases[] = {
      {"armed to the right marks read or unread", 390, {150, 131}, 0, Kind::execute, ChatAction::unread, 0},
      {"armed to the left archives", 300, {-232}, -300, Kind::execute, ChatAction::archive, 0},
      {"flung back at 550 px/s never executes", 390, {300}, -550, Kind::settle, std::nullopt, 0},
      {"flung back to the left closes too", 300, {-250}, 900, Kind::settle, std::nullopt, 0},
      {"moving inward at the end disarms", 390, {300, -5}, 0, Kind::settle, std::nullopt, 216},
      {"below the threshold opens", 390, {280}, 0, Kind::settle, std::nullopt, 216},
      {"a small drag closes", 300, {-57}, 0, Kind::settle, std::nullopt, 0},
  };
  for (const auto& c : cases) {
    ChatSwipeMotion motion;
    const auto release = swipe(motion, c.width, c.deltas, c.velocity);
    ASSERT_TRUE(release) << c.what;
    EXPECT_EQ(release->kind, c.kind) << c.what;
    EXPECT_EQ(release->action, c.action) << c.what;
    // An execute release is not checked for a target, so the 0 in those cases is only a filler.
    // For a settle, closeController must be set exactly when the row goes back to 0.
    if (c.kind == Kind::settle) {
      EXPECT_DOUBLE_EQ(release->target, c.target) << c.what;
      EXPECT_EQ(release->closeController, c.target == 0) << c.what;
    }
  }
}

TEST(ChatSwipe, HapticSoundsOncePerDragAtTheFirstArming) {
  ChatSwipeMotion motion;
  motion.layout(390);
  ASSERT_TRUE(motion.dragStart());
  // The returned value says whether to play the haptic now; the phase is tracked separately, which
  // is why both are checked.
  EXPECT_FALSE(motion.dragUpdate(280));
  EXPECT_EQ(motion.phase(), ChatSwipePhase::revealing);
  EXPECT_TRUE(motion.dragUpdate(1));  // 281 ≥ 280.8
  EXPECT_EQ(motion.phase(), ChatSwipePhase::armed);
  EXPECT_FALSE(motion.dragUpdate(-100));
  EXPECT_EQ(motion.phase(), ChatSwipePhase::revealing);
  // 281 − 100 + 200 = 381 is past the limit again, but this drag has already sounded.
  EXPECT_FALSE(motion.dragUpdate(200));  // armed again, no second haptic
  EXPECT_EQ(motion.phase(), ChatSwipePhase::armed);
  EXPECT_DOUBLE_EQ(motion.slide(), 381);

  // The new drag starts from the slide of 381, already past the limit, so an update of 0 is enough
  // to arm and sound.
  ASSERT_TRUE(motion.dragStart());  // a new drag may sound again
  EXPECT_TRUE(motion.dragUpdate(0));
}

TEST(ChatSwipe, PhasesThroughSettlesActionsAndCloses) {
  ChatSwipeMotion motion;
  motion.layout(390);
  motion.dragStart();
  motion.dragUpdate(-100);
  const auto release = motion.dragEnd(0);
  ASSERT_TRUE(release);
  const auto opening = motion.settle(release->target);
  EXPECT_EQ(motion.phase(), ChatSwipePhase::returning);
  // Stands for the view's animation having come this far when the next drag interrupts it.
  motion.setSlide(-150);

  // A newer drag supersedes the settle: its end does nothing.
  ASSERT_TRUE(motion.dragStart());
  // The drag continues from where the row is, not from 0 or from the settle's target, so the row
  // does not jump under the finger.
  EXPECT_DOUBLE_EQ(motion.dragOffset(), -150);
  // The generation belongs to the superseded settle. If it were honoured, the row would change
  // phase in the middle of a drag.
  motion.settleFinished(opening.generation);
  EXPECT_EQ(motion.phase(), ChatSwipePhase::revealing);
  motion.dragUpdate(-10);
  // −150 − 10 = −160 is past the opening point of 60.48, so the release settles at −216.
  const auto open = motion.settle(motion.dragEnd(0)->target);
  motion.settleFinished(open.generation);
  EXPECT_EQ(motion.phase(), ChatSwipePhase::open);
  EXPECT_DOUBLE_EQ(motion.slide(), -216);

  // A tap on a revealed button executes; while executing drags, taps and closes are ignored.
  EXPECT_FALSE(motion.beginExecute(/*busy=*/true, false));
  // Succeeds right after the busy attempt, which shows that the refusal left the open row as it
  // was.
  ASSERT_TRUE(motion.beginExecute(false, false));
  EXPECT_EQ(motion.phase(), ChatSwipePhase::executing);
  EXPECT_FALSE(motion.dragStart());
  EXPECT_FALSE(motion.dragUpdate(50));
  EXPECT_FALSE(motion.dragEnd(0));
  EXPECT_FALSE(motion.close());
  EXPECT_FALSE(motion.beginExecute(false, false));
  // Finishing starts the settle back to 0 with a generation of its own; the row counts as closed
  // only once that settle is reported finished.
  const auto back = motion.finishExecute();
  EXPECT_DOUBLE_EQ(back.target, 0);
  motion.settleFinished(back.generation);
  EXPECT_EQ(motion.phase(), ChatSwipePhase::closed);

  // A full swipe slides the row out to the width of its side.
  motion.dragStart();
  motion.dragUpdate(300);
  ASSERT_EQ(motion.dragEnd(0)->kind, Kind::execute);
  ASSERT_TRUE(motion.beginExecute(false, true));
  // The target is the full row width, not the action width of 216, because the last argument of
  // beginExecute marks a full swipe.
  EXPECT_DOUBLE_EQ(motion.settleTarget(), 390);

  // Disposal keeps a running settle from finishing.
  motion.finishExecute();
  const auto closing = motion.close();
  ASSERT_TRUE(closing);
  motion.dispose();
  // This is the newest generation, so without the disposal it would have closed the row; the phase
  // stays returning instead.
  motion.settleFinished(closing->generation);
  EXPECT_EQ(motion.phase(), ChatSwipePhase::returning);
}

TEST(ChatSwipe, RevealedButtons) {
  EXPECT_EQ(chatSwipeSideActions(5), (QList<ChatAction>{ChatAction::unread, ChatAction::pin}));
  EXPECT_EQ(chatSwipeSideActions(-5), (QList<ChatAction>{ChatAction::mute, ChatAction::delete_, ChatAction::archive}));
  EXPECT_TRUE(chatSwipeSideActions(0).isEmpty());
  // The panel is the larger of the slide and A once anything is revealed, and 0 at rest.
  EXPECT_DOUBLE_EQ(chatSwipePanelWidth(0, 216), 0);
  EXPECT_DOUBLE_EQ(chatSwipePanelWidth(-100, 216), 216);
  EXPECT_DOUBLE_EQ(chatSwipePanelWidth(-300, 216), 300);

  // Half of A is revealed: 108 / 216 = 0.5. The stretch stays 1 up to A.
  const auto half = chatSwipeButtonState(ChatAction::pin, 108, 216, ChatSwipePhase::revealing);
  EXPECT_DOUBLE_EQ(half.progress, 0.5);
  EXPECT_DOUBLE_EQ(half.stretch, 1);
  EXPECT_FALSE(half.armed);
  // Past A the main action widens by 1/24 per pixel; the other buttons keep their share.
  const auto main = chatSwipeButtonState(ChatAction::archive, -300, 216, ChatSwipePhase::armed);
  EXPECT_TRUE(main.armed);
  EXPECT_DOUBLE_EQ(main.progress, 1);
  // 1 + (300 − 216) / 24 = 4.5, and the width share is 100 times that, 450.
  EXPECT_DOUBLE_EQ(main.stretch, 4.5);
  EXPECT_EQ(main.widthShare, 450);
  const auto other = chatSwipeButtonState(ChatAction::delete_, -300, 216, ChatSwipePhase::armed);
  EXPECT_FALSE(other.armed);
  EXPECT_EQ(other.widthShare, 100);
}

}  // namespace
}  // namespace velmo::chats
