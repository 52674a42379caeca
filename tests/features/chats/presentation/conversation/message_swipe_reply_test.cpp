// Swipe to reply: the distance and release velocity that reply, the pointer cancel, the haptic once
// per drag, the return after every drag, and no gesture at all on desktop platforms.
#include "features/chats/presentation/conversation/message_swipe_reply.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <vector>

namespace velmo::chats {
namespace {

// The deltas add up to the drag's offset, and a negative velocity is a release back towards the
// start.
struct Drag {
  std::vector<double> deltas;
  double velocity = 0;
  bool cancelPointer = false;
};

struct Outcome {
  int replies = 0;
  int haptics = 0;
  int returns = 0;
};

// The spies are attached before the first event so that no signal is missed. A cancelled pointer
// is still followed by dragEnd, which must not reply then.
Outcome swipe(MessageSwipeReply& gesture, const Drag& drag) {
  QSignalSpy replies(&gesture, &MessageSwipeReply::reply);
  QSignalSpy haptics(&gesture, &MessageSwipeReply::haptic);
  QSignalSpy returns(&gesture, &MessageSwipeReply::returnRequested);
  gesture.pointerDown();
  gesture.dragStart();
  for (double delta : drag.deltas) gesture.dragUpdate(delta);
  if (drag.cancelPointer) gesture.pointerCancel();
  gesture.dragEnd(drag.velocity);
  return {int(replies.count()), int(haptics.count()), int(returns.count())};
}

TEST(MessageSwipeReply, RepliesOnlyPastTheDistanceWithoutAFlingBack) {
  struct Case {
    const char* name;
    Drag drag;
    int replies;
    int haptics;
  };
  // The haptic fires on reaching 64, whatever the release does. With 70, -20, 30 the offset goes
  // 70, 50, 80: it passes 64 twice but clicks once, and replies because it ends at 80. With 70,
  // -20 it ends at 50, so the click stands without a reply.
  const Case cases[] = {
      {"stops at 63", {{40, 23}, 0}, 0, 0},
      {"reaches 64", {{40, 24}, 0}, 1, 1},
      {"slow release back", {{70}, -149}, 1, 1},
      {"flung back at -150", {{70}, -150}, 0, 1},
      {"pointer cancelled", {{70}, 0, true}, 0, 1},
      {"back below 64 stays armed, one click", {{70, -20, 30}, 0}, 1, 1},
      {"back below 64 at the end", {{70, -20}, 0}, 0, 1},
      {"clamped at 92 and 0", {{200, -300}, 0}, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MessageSwipeReply gesture;
    gesture.setDesktop(false);
    const Outcome outcome = swipe(gesture, c.drag);
    EXPECT_EQ(outcome.replies, c.replies);
    EXPECT_EQ(outcome.haptics, c.haptics);
    // Holds for drags that reply as well as for those that do not; more than one request is
    // accepted.
    EXPECT_GE(outcome.returns, 1);
  }
}

TEST(MessageSwipeReply, OffsetIsClampedAndDrivesTheIconOpacity) {
  MessageSwipeReply gesture;
  gesture.setDesktop(false);
  gesture.dragStart();
  // Half of the 64 that replies gives half the opacity; beyond 64 it stays at 1.
  gesture.dragUpdate(32);
  EXPECT_DOUBLE_EQ(gesture.iconOpacity(), 0.5);
  gesture.dragUpdate(500);
  EXPECT_DOUBLE_EQ(gesture.offset(), 92);
  EXPECT_DOUBLE_EQ(gesture.iconOpacity(), 1);
  gesture.dragUpdate(-500);
  EXPECT_DOUBLE_EQ(gesture.offset(), 0);
}

TEST(MessageSwipeReply, NeverStartsOnDesktopOrWhenDisabledAndReturnsWhenSwitchedOff) {
  MessageSwipeReply desktop;
  EXPECT_FALSE(desktop.active());
  EXPECT_EQ(swipe(desktop, {{80}, 0}).replies, 0);
  EXPECT_DOUBLE_EQ(desktop.offset(), 0);

  MessageSwipeReply phone;
  phone.setDesktop(false);
  phone.setEnabled(false);
  EXPECT_EQ(swipe(phone, {{80}, 0}).replies, 0);

  MessageSwipeReply held;
  held.setDesktop(false);
  held.dragStart();
  held.dragUpdate(80);
  // Attached after the drag reached 80, so it counts only the return caused by switching the
  // gesture off.
  QSignalSpy returns(&held, &MessageSwipeReply::returnRequested);
  held.setEnabled(false);
  EXPECT_EQ(returns.count(), 1);
}

}  // namespace
}  // namespace velmo::chats
