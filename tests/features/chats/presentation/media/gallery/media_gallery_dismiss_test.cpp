// The gallery's swipe-to-dismiss on its own: the closing distances on a 1000 px screen, flings
// in and against the drag, the start thresholds, the header and caption bands, a second finger,
// and the return to place (animated, or at once with reduced motion); and the velocity tracker.
#include "features/chats/presentation/media/gallery/media_gallery_dismiss_controller.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace velmo::chats::media {
namespace {

// Feeds gestures to the dismiss controller as start, move and end calls, and checks when it drags,
// asks to close or returns to place. start() decides whether the finger is followed, move() begins
// the drag once the movement is long and vertical enough, and end() settles it by distance and
// speed. Times are passed in as milliseconds, so they alone set the speed of a fling. The fixture
// turns reduced motion on, which completes a return within end(); with it off, the test steps the
// return through setReturnProgress().
constexpr qreal kHeight = 1000;
constexpr qreal kStartY = 400;

class DismissTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dismiss.setScreenHeight(kHeight);
    dismiss.setProperty("reducedMotion", true);
  }
  // A one-finger gesture from (200, kStartY): `steps` moves to `dy` over `ms`, then a release.
  void drag(qreal dy, qreal ms, int steps = 10) {
    dismiss.start(200, kStartY, 0, false, true, 0);
    for (int i = 1; i <= steps; ++i) dismiss.move(200, kStartY + dy * i / steps, ms * i / steps, false);
  }

  MediaGalleryDismissController dismiss;
  QSignalSpy closes{&dismiss, &MediaGalleryDismissController::closeRequested};
};

TEST_F(DismissTest, ReleaseClosesByDistanceOrBySameDirectionFling) {
  struct Case {
    const char* name;
    qreal dy;       // the drag's end, from its start
    qreal ms;       // how long the drag took
    qreal flickTo;  // a last quick move to this offset 10 ms later (0: none)
    bool closes;
  };
  // The drag's steps are 200 ms apart, so only the last of them and the flick are recent enough to
  // set the speed: 150 to 200 px in 10 ms is 5000 px/s. Going from 260 back to 200 is a fling
  // against the drag, and the 200 px left are too few to close by distance.
  const Case cases[] = {
      {"230 down, slowly", 230, 2000, 0, true},
      {"230 up, slowly", -230, 2000, 0, true},
      {"200 down, slowly", 200, 2000, 0, false},
      {"200 down, flung down", 150, 2000, 200, true},
      {"200 up, flung up", -150, 2000, -200, true},
      {"200 down, flicked up at the end", 260, 2000, 200, false},
      {"20 down, flung down", 10, 2000, 20, false},
      {"20 down, slowly", 20, 2000, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row needs a fresh controller, because one that has asked to close stays in its drag.
    MediaGalleryDismissController local;
    local.setScreenHeight(kHeight);
    local.setProperty("reducedMotion", true);
    QSignalSpy closed(&local, &MediaGalleryDismissController::closeRequested);
    local.start(200, kStartY, 0, false, true, 0);
    for (int i = 1; i <= 10; ++i) local.move(200, kStartY + c.dy * i / 10, c.ms * i / 10, false);
    if (c.flickTo != 0) local.move(200, kStartY + c.flickTo, c.ms + 10, false);
    ASSERT_TRUE(local.dragging());
    local.end();
    EXPECT_EQ(closed.size(), c.closes ? 1 : 0);
    if (c.closes) {
      EXPECT_TRUE(local.dragging()) << "the page fades out from where it was dragged";
    } else {
      EXPECT_FALSE(local.dragging());
      EXPECT_EQ(local.offset(), QPointF(0, 0));
    }
  }
}

TEST_F(DismissTest, TheDragStartsOnlyWhenMostlyVerticalAndFarEnough) {
  dismiss.start(200, kStartY, 0, false, true, 0);
  dismiss.move(200, kStartY + 9, 10, false);
  EXPECT_FALSE(dismiss.dragging()) << "9 px do not start it";
  dismiss.move(220, kStartY + 20, 20, false);
  EXPECT_FALSE(dismiss.dragging()) << "20 down and 20 across is not vertical enough";
  dismiss.move(300, kStartY + 120, 30, false);
  EXPECT_FALSE(dismiss.dragging()) << "|dy| 120 < 1.25 × |dx| 100 × 1.25";
  // The refused moves did not use up the gesture: each move is measured from the start point, here
  // 10 px across and 100 px down, so a drag can still begin late.
  dismiss.move(210, kStartY + 100, 40, false);
  ASSERT_TRUE(dismiss.dragging());
  EXPECT_EQ(dismiss.offset(), QPointF(10 * 0.15, 100)) << "sideways movement is damped";
  // Progress is the vertical offset over the screen height: 100 / 1000.
  EXPECT_DOUBLE_EQ(dismiss.progress(), 0.1);
}

TEST_F(DismissTest, ZoomedOrDisabledOrSecondFingerNeverDismisses) {
  dismiss.start(200, kStartY, 0, false, true, 0);
  dismiss.move(200, kStartY + 400, 100, true);
  EXPECT_FALSE(dismiss.dragging()) << "moves while zoomed are ignored";
  dismiss.end();

  dismiss.start(200, kStartY, 0, false, false, 0);
  dismiss.move(200, kStartY + 400, 100, false);
  EXPECT_FALSE(dismiss.dragging()) << "not enabled (desktop, zoomed at the start, a video control)";
  dismiss.end();
  EXPECT_EQ(dismiss.pointerCount(), 0);

  drag(150, 500);
  ASSERT_TRUE(dismiss.dragging());
  dismiss.start(500, 500, 600, false, true, 0);  // a second finger
  EXPECT_FALSE(dismiss.dragging()) << "the page returns";
  EXPECT_EQ(dismiss.offset(), QPointF(0, 0));
  // 600 px would be far enough to close, but the second finger has ended the gesture: neither this
  // move nor lifting both fingers, one end() for each, closes the page.
  dismiss.move(200, kStartY + 600, 700, false);
  dismiss.end();
  dismiss.end();
  EXPECT_EQ(closes.size(), 0);
  EXPECT_EQ(dismiss.pointerCount(), 0);

  drag(150, 500);
  dismiss.cancelPointers();
  EXPECT_EQ(dismiss.pointerCount(), 0);
  EXPECT_FALSE(dismiss.dragging());
}

TEST_F(DismissTest, HeaderAndCaptionBandsAreNotTrackedWhileTheControlsShow) {
  // The header band ends at 24 + max(16 + 16.8 + 4, 48) = 72; the caption takes the last 150.
  const qreal caption = 150;
  // 60 lies within the header band, and 900 within the caption band, which starts at 1000 − 150 =
  // 850.
  for (qreal y : {60.0, 900.0}) {
    SCOPED_TRACE(y);
    dismiss.start(200, y, 0, true, true, caption);
    dismiss.move(200, y + 300, 100, false);
    EXPECT_FALSE(dismiss.dragging());
    dismiss.end();

    dismiss.start(200, y, 0, false, true, caption);
    dismiss.move(200, y - 300, 100, false);
    EXPECT_TRUE(dismiss.dragging()) << "with the controls hidden the bands are free";
    // Puts the page back before the finger lifts. A 300 px drag would otherwise close on end() and
    // stay dragged, and the next round's first check would fail.
    dismiss.cancel();
    dismiss.end();
  }
  dismiss.start(200, 80, 0, true, true, caption);
  dismiss.move(200, 380, 100, false);
  EXPECT_TRUE(dismiss.dragging()) << "just below the header";
}

TEST_F(DismissTest, ASettledDragReturnsOverTheAnimationAndStaysIdleAfterDisposal) {
  dismiss.setProperty("reducedMotion", false);
  QSignalSpy returns(&dismiss, &MediaGalleryDismissController::returnRequested);
  drag(100, 2000);
  dismiss.end();
  ASSERT_EQ(returns.size(), 1);
  EXPECT_TRUE(dismiss.dragging()) << "until the return completes";
  // The offset left is the released one times (1 − progress): 100 × 0.5 = 50.
  dismiss.setReturnProgress(0.5);
  EXPECT_DOUBLE_EQ(dismiss.offsetY(), 50);
  dismiss.setReturnProgress(1);
  EXPECT_FALSE(dismiss.dragging());
  EXPECT_EQ(dismiss.offset(), QPointF(0, 0));

  drag(100, 2000);
  dismiss.end();
  dismiss.dispose();
  dismiss.setReturnProgress(1);
  EXPECT_TRUE(dismiss.dragging()) << "a disposed controller changes nothing";
}

TEST(GalleryVelocityTest, TheSlopeOfTheLastHundredMilliseconds) {
  MediaGalleryVelocityTracker tracker;
  EXPECT_EQ(tracker.velocity(), QPointF(0, 0));
  tracker.add(0, QPointF(0, 0));
  EXPECT_EQ(tracker.velocity(), QPointF(0, 0)) << "one sample";
  // Slow for a second, then 2 px per ms over the last 50 ms.
  for (int t = 100; t <= 1000; t += 100) tracker.add(t, QPointF(0, t * 0.01));
  // These samples and the one at 1000 ms lie on one line, 1 px per ms across and 2 px per ms down,
  // so the slope is 1000 and 2000 px/s.
  for (int t = 1010; t <= 1050; t += 10) tracker.add(t, QPointF(t - 1000, 10 + (t - 1000) * 2.0));
  const QPointF velocity = tracker.velocity();
  EXPECT_NEAR(velocity.x(), 1000, 1) << "older samples count no more";
  EXPECT_GT(velocity.y(), 1500);
}

}  // namespace
}  // namespace velmo::chats::media
