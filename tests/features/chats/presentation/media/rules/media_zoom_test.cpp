#include "features/chats/presentation/media/rules/media_zoom.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace velmo::chats::media {
namespace {

void expectTransform(const MediaZoomTransform& actual, double scale, QPointF translation) {
  EXPECT_NEAR(actual.scale, scale, 1e-9);
  EXPECT_NEAR(actual.translation.x(), translation.x(), 1e-9);
  EXPECT_NEAR(actual.translation.y(), translation.y(), 1e-9);
}

MediaZoom viewportOf(double width, double height) {
  MediaZoom zoom;
  EXPECT_FALSE(zoom.resize(QSizeF(width, height)).has_value());  // the first layout moves nothing
  return zoom;
}

TEST(MediaZoom, DoubleTapZoomsAroundThePointOrBack) {
  MediaZoom zoom = viewportOf(800, 600);
  expectTransform(zoom.toggleTarget(QPointF(100, 200)), 2.5, QPointF(-150, -300));
  // At the corner: the furthest translation the bounds allow at 2.5.
  expectTransform(zoom.toggleTarget(QPointF(800, 600)), 2.5, QPointF(-1200, -900));
  // Zoomed (1.5): back to the identity.
  zoom.setTransform({1.5, QPointF(-100, -50)});
  expectTransform(zoom.toggleTarget(QPointF(400, 300)), 1, QPointF(0, 0));
  // Up to 1.02 does not count as zoomed.
  zoom.setTransform({1.02, QPointF(0, 0)});
  EXPECT_FALSE(zoom.transform().zoomed());
  EXPECT_DOUBLE_EQ(zoom.toggleTarget(QPointF(0, 0)).scale, 2.5);
}

TEST(MediaZoom, WheelZoomsExponentiallyAroundThePointerWithinOneToFive) {
  MediaZoom zoom = viewportOf(800, 600);
  zoom.setTransform({2, QPointF(-400, -300)});
  const QPointF pointer(400, 300);
  const QPointF content = zoom.transform().toContent(pointer);
  zoom.scrollZoom(pointer, 100);  // down: out
  EXPECT_NEAR(zoom.transform().scale, 2 * std::exp(-0.5), 1e-9);
  EXPECT_NEAR(zoom.transform().scale / 2, 0.607, 1e-3);
  // The content point stays under the pointer (the bounds allow it here).
  EXPECT_NEAR(zoom.transform().toContent(pointer).x(), content.x(), 1e-9);
  EXPECT_NEAR(zoom.transform().toContent(pointer).y(), content.y(), 1e-9);

  zoom.setTransform({2, QPointF(-400, -300)});
  zoom.scrollZoom(pointer, -100);  // up: in
  EXPECT_NEAR(zoom.transform().scale / 2, 1.649, 1e-3);

  zoom.setTransform({4, QPointF(0, 0)});
  zoom.scrollZoom(pointer, -1000);
  EXPECT_DOUBLE_EQ(zoom.transform().scale, 5);
  zoom.scrollZoom(pointer, 5000);
  expectTransform(zoom.transform(), 1, QPointF(0, 0));
}

TEST(MediaZoom, PinchKeepsTheContentPointUnderTheFingersAndDragsStayInBounds) {
  MediaZoom zoom = viewportOf(800, 600);
  zoom.startGesture(QPointF(300, 200));
  zoom.updateGesture(QPointF(300, 200), 2);
  expectTransform(zoom.transform(), 2, QPointF(-300, -200));
  // The fingers move while pinching further: the same content point follows them.
  zoom.updateGesture(QPointF(350, 260), 3);
  expectTransform(zoom.transform(), 3, QPointF(350 - 300 * 3, 260 - 200 * 3));
  // Scales outside 1..5 are clamped.
  zoom.updateGesture(QPointF(350, 260), 10);
  EXPECT_DOUBLE_EQ(zoom.transform().scale, 5);

  // A drag (scale 1) pans, but never past the content's edges.
  zoom.setTransform({2, QPointF(-100, -100)});
  zoom.startGesture(QPointF(400, 300));
  zoom.updateGesture(QPointF(700, 100), 1);
  expectTransform(zoom.transform(), 2, QPointF(0, -300));
  zoom.updateGesture(QPointF(-2000, -2000), 1);
  expectTransform(zoom.transform(), 2, QPointF(-800, -600));

  // At scale 1 a drag moves nothing.
  zoom.reset();
  zoom.startGesture(QPointF(400, 300));
  zoom.updateGesture(QPointF(100, 50), 1);
  expectTransform(zoom.transform(), 1, QPointF(0, 0));
}

TEST(MediaZoom, ResizingKeepsTheCentredContentPointCentred) {
  MediaZoom zoom = viewportOf(800, 600);
  zoom.setTransform({2, QPointF(-300, -200)});
  // The content point at the old centre: ((400 + 300) / 2, (300 + 200) / 2) = (350, 250), that is
  // 0.4375 of the width and 0.41667 of the height.
  const std::optional<MediaZoomTransform> moved = zoom.resize(QSizeF(1000, 500));
  ASSERT_TRUE(moved.has_value());
  expectTransform(*moved, 2, QPointF(1000 * (0.5 - 0.4375 * 2), 500 * (0.5 - 250.0 / 600 * 2)));
  EXPECT_NEAR((500 - moved->translation.x()) / 2 / 1000, 0.4375, 1e-12);
  // The same size again, or from or to a size that is not finite: nothing to move.
  EXPECT_FALSE(zoom.resize(QSizeF(1000, 500)).has_value());
  EXPECT_FALSE(zoom.resize(QSizeF(std::numeric_limits<double>::infinity(), 500)).has_value());
  EXPECT_FALSE(zoom.resize(QSizeF(1000, 500)).has_value());
  EXPECT_EQ(zoom.viewport(), QSizeF(1000, 500));
}

TEST(MediaZoom, RefinementStepsAreWholeScalesFromOneToFive) {
  const struct {
    double scale;
    int refinement;
  } cases[] = {{1, 1}, {1.01, 2}, {2, 2}, {2.5, 3}, {4.2, 5}, {5, 5}, {7, 5}, {0.5, 1}};
  for (const auto& c : cases) EXPECT_EQ(MediaZoom::refinementScale(c.scale), c.refinement) << c.scale;
}

TEST(MediaZoomTransform, InterpolatesScaleAndTranslation) {
  const MediaZoomTransform from{1, QPointF(0, 0)};
  const MediaZoomTransform to{2.5, QPointF(-150, -300)};
  expectTransform(MediaZoomTransform::interpolate(from, to, 0), 1, QPointF(0, 0));
  expectTransform(MediaZoomTransform::interpolate(from, to, 0.5), 1.75, QPointF(-75, -150));
  EXPECT_EQ(MediaZoomTransform::interpolate(from, to, 1), to);
}

}  // namespace
}  // namespace velmo::chats::media
