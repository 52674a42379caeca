#include "features/chats/presentation/media/media_refs.h"
#include "features/chats/presentation/media/media_zoom_controller.h"
#include "features/chats/application/media/media_test_images.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QSignalSpy>
#include <QStyleHints>

namespace velmo::chats::media {
namespace {

using namespace Qt::StringLiterals;
using velmo::test::drainEvents;

class MediaZoomControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    zoom.setTimerService(timers);
    zoom.setAttachment(QVariant::fromValue(test::imageAttachment(u"photo"_s, QSize(1600, 1200), u"photo.jpg"_s)));
    zoom.setViewportWidth(800);
    zoom.setViewportHeight(600);
    drainEvents();
  }
  void expectTransform(double scale, double x, double y) {
    EXPECT_NEAR(zoom.scale(), scale, 1e-9);
    EXPECT_NEAR(zoom.translateX(), x, 1e-9);
    EXPECT_NEAR(zoom.translateY(), y, 1e-9);
  }

  std::shared_ptr<async::FakeTimers> timers = std::make_shared<async::FakeTimers>();
  MediaZoomController zoom;
};

TEST_F(MediaZoomControllerTest, DoubleTapAnimatesToTheTargetOrJumpsWithReducedMotion) {
  QSignalSpy animations(&zoom, &MediaZoomController::animationRequested);
  zoom.doubleTap(100, 200);
  ASSERT_EQ(animations.count(), 1);
  expectTransform(1, 0, 0);  // the view's animation drives it from here
  zoom.setAnimationProgress(0.5);
  expectTransform(1.75, -75, -150);
  zoom.setAnimationProgress(1);
  expectTransform(2.5, -150, -300);
  EXPECT_TRUE(zoom.zoomed());
  EXPECT_FALSE(zoom.isAnimating());

  // A gesture stops a running zoom animation: later progress changes nothing.
  zoom.doubleTap(400, 300);
  zoom.setAnimationProgress(0.2);
  zoom.startGesture(400, 300);
  const double scale = zoom.scale();
  zoom.setAnimationProgress(0.9);
  EXPECT_DOUBLE_EQ(zoom.scale(), scale);

  // With animations disabled by the platform a double tap goes straight to its target.
  zoom.setReducedMotion(true);
  zoom.updateGesture(400, 300, 1 / scale);  // back to 1
  zoom.doubleTap(800, 600);
  expectTransform(2.5, -1200, -900);
  zoom.doubleTap(10, 10);
  expectTransform(1, 0, 0);
  EXPECT_EQ(animations.count(), 2);
}

TEST_F(MediaZoomControllerTest, TheSharperDecodeFollows120msAfterTheLastChange) {
  QSignalSpy scales(&zoom, &MediaZoomController::scaleReported);
  zoom.setReducedMotion(true);
  zoom.startGesture(400, 300);
  zoom.updateGesture(400, 300, 1.01);
  EXPECT_EQ(scales.count(), 1);
  EXPECT_FALSE(zoom.zoomed());  // 1.01 is not zoomed yet
  timers->advance(119);
  EXPECT_EQ(zoom.refinementScale(), 1);
  // Another change restarts the wait.
  zoom.updateGesture(400, 300, 1.5);
  timers->advance(119);
  EXPECT_EQ(zoom.refinementScale(), 1);
  timers->advance(1);
  EXPECT_EQ(zoom.refinementScale(), 2);
  zoom.updateGesture(400, 300, 4.2);
  timers->advance(120);
  EXPECT_EQ(zoom.refinementScale(), 5);
  // Back to 1 returns to the base size.
  zoom.doubleTap(0, 0);
  timers->advance(120);
  EXPECT_EQ(zoom.refinementScale(), 1);
  EXPECT_EQ(timers->pendingCount(), 0);
}

TEST_F(MediaZoomControllerTest, AnotherAttachmentStartsOver) {
  zoom.setReducedMotion(true);
  zoom.doubleTap(100, 200);
  timers->advance(120);
  ASSERT_EQ(zoom.refinementScale(), 3);
  // The same image again (a new object of the same id) keeps the zoom.
  zoom.setAttachment(QVariant::fromValue(test::imageAttachment(u"photo"_s, QSize(1600, 1200), u"photo.jpg"_s)));
  EXPECT_TRUE(zoom.zoomed());
  zoom.setAttachment(QVariant::fromValue(test::imageAttachment(u"other"_s, QSize(1600, 1200), u"other.jpg"_s)));
  expectTransform(1, 0, 0);
  EXPECT_FALSE(zoom.zoomed());
  EXPECT_EQ(zoom.refinementScale(), 1);
  EXPECT_EQ(zoom.fileName(), u"other.jpg"_s);
  timers->advance(500);
  EXPECT_EQ(zoom.refinementScale(), 1);
}

TEST_F(MediaZoomControllerTest, ASingleTapWaitsOutTheDoubleTap) {
  QSignalSpy taps(&zoom, &MediaZoomController::tapped);
  const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
  zoom.tap(10, 10);
  timers->advance(interval - 1);
  EXPECT_EQ(taps.count(), 0);
  timers->advance(1);
  EXPECT_EQ(taps.count(), 1);
  // A second tap in time makes it a double tap: no single tap.
  zoom.setReducedMotion(true);
  zoom.tap(10, 10);
  timers->advance(interval / 2);
  zoom.doubleTap(10, 10);
  timers->advance(interval * 2);
  EXPECT_EQ(taps.count(), 1);
  EXPECT_TRUE(zoom.zoomed());
}

TEST_F(MediaZoomControllerTest, WheelNotchesAndAccessibilityZoom) {
  // One notch up (an angle delta of 120) counts as 50 pixels up.
  zoom.wheel(400, 300, 120, 0);
  EXPECT_NEAR(zoom.scale(), std::exp(50.0 / 200), 1e-9);
  // A touchpad's pixel delta is taken as it is (positive: scrolling up).
  zoom.wheel(400, 300, 0, 100);
  EXPECT_NEAR(zoom.scale(), std::exp(50.0 / 200) * std::exp(0.5), 1e-9);
  zoom.wheel(400, 300, -1200, 0);
  expectTransform(1, 0, 0);

  // The accessibility action zooms around the centre and back.
  zoom.setReducedMotion(true);
  zoom.zoomFromCenter();
  expectTransform(2.5, -600, -450);
  zoom.zoomFromCenter();
  expectTransform(1, 0, 0);
}

TEST_F(MediaZoomControllerTest, ResizingWhileZoomedKeepsTheCentreOnceTheLayoutIsDone) {
  zoom.setReducedMotion(true);
  zoom.startGesture(400, 300);
  zoom.updateGesture(400, 300, 2);  // the content point (400, 300) stays at the centre
  expectTransform(2, -400, -300);
  zoom.setViewportWidth(1000);
  zoom.setViewportHeight(500);
  expectTransform(2, -400, -300);  // not during the layout pass
  drainEvents();
  // (400, 300) of 800 × 600 is the centre fraction (0.5, 0.5): the new centre.
  expectTransform(2, -500, -250);
}

}  // namespace
}  // namespace velmo::chats::media
