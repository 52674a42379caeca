// The progress ring: the arc's picture (three quarters from twelve o'clock clockwise, round caps,
// a clear margin), its repainting when its colour, width or size changes, and the turning ring
// inside a clipped, scrolled list drawing nothing outside the list with the software renderer
// (which clipped an earlier shape-drawn ring against the wrong place).
#include "core/controls/ring_arc_item.h"
#include "qml_fixture.h"

#include <QImage>
#include <QQuickWindow>

#include <cmath>
#include <numbers>

namespace velmo::test {
namespace {

using controls::RingArcItem;

class ProgressRingQml : public QmlFixture {};

// Coverage of the arc's picture at a point given in the item's coordinates.
int alphaAt(const RingArcItem::Picture& picture, qreal ratio, QPointF point) {
  const QPoint pixel(int(std::floor(1 + point.x() * ratio)), int(std::floor(1 + point.y() * ratio)));
  return qAlpha(picture.image.pixel(pixel));
}

// A point on the stroke's middle line, `degrees` clockwise from twelve o'clock.
QPointF onArc(qreal size, qreal stroke, qreal degrees) {
  const qreal radius = (size - stroke) / 2;
  const qreal angle = degrees * std::numbers::pi / 180;
  return {size / 2 + radius * std::sin(angle), size / 2 - radius * std::cos(angle)};
}

TEST(RingArcPicture, ThreeQuartersFromTwelveClockwiseWithRoundCapsAndAClearMargin) {
  constexpr qreal kSize = 40;
  constexpr qreal kStroke = 6;
  for (qreal ratio : {1.0, 2.0}) {
    SCOPED_TRACE(ratio);
    const RingArcItem::Picture picture = RingArcItem::picture(QSizeF(kSize, kSize), kStroke, Qt::red, ratio);
    ASSERT_FALSE(picture.image.isNull());
    EXPECT_EQ(picture.image.size(), QSize(int(kSize * ratio) + 2, int(kSize * ratio) + 2));
    EXPECT_EQ(picture.rect, QRectF(-1 / ratio, -1 / ratio, kSize + 2 / ratio, kSize + 2 / ratio));
    EXPECT_EQ(QColor(picture.image.pixel(picture.image.width() / 2, int(2 + ratio))).rgb(), QColor(Qt::red).rgb());
    // Drawn from twelve o'clock through three and six to nine; the quarter from nine to twelve is open.
    const struct {
      qreal degrees;
      bool drawn;
    } around[] = {{10, true}, {90, true}, {180, true}, {260, true}, {300, false}, {315, false}, {330, false}};
    for (const auto& point : around) {
      EXPECT_EQ(alphaAt(picture, ratio, onArc(kSize, kStroke, point.degrees)) > 200, point.drawn) << point.degrees;
    }
    // Round caps: the stroke goes on past twelve o'clock along the circle, but a square cap's
    // corner stays empty.
    const QPointF twelve = onArc(kSize, kStroke, 0);
    EXPECT_GT(alphaAt(picture, ratio, twelve - QPointF(kStroke * 0.3, 0)), 200);
    EXPECT_LT(alphaAt(picture, ratio, twelve - QPointF(kStroke * 0.45, kStroke * 0.45)), 64);
    // The outermost pixels stay clear, so a turned picture's edges blend.
    for (int i = 0; i < picture.image.width(); ++i) {
      EXPECT_EQ(qAlpha(picture.image.pixel(i, 0)), 0);
      EXPECT_EQ(qAlpha(picture.image.pixel(0, i)), 0);
      EXPECT_EQ(qAlpha(picture.image.pixel(i, picture.image.height() - 1)), 0);
      EXPECT_EQ(qAlpha(picture.image.pixel(picture.image.width() - 1, i)), 0);
    }
  }
  // Nothing to draw: no picture.
  EXPECT_TRUE(RingArcItem::picture(QSizeF(0, 24), 2, Qt::red, 1).image.isNull());
  EXPECT_TRUE(RingArcItem::picture(QSizeF(24, 24), 0, Qt::red, 1).image.isNull());
  EXPECT_TRUE(RingArcItem::picture(QSizeF(24, 24), 2, Qt::transparent, 1).image.isNull());
}

// The colour of the fully covered pixels of `area` (those most unlike the white ground), and how
// many pixels are not white.
struct Drawn {
  QRgb strongest = qRgb(255, 255, 255);
  int pixels = 0;
};
Drawn drawnIn(const QImage& image, const QRect& area) {
  Drawn drawn;
  int strongest = 0;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      const QRgb pixel = image.pixel(x, y);
      const int distance = (255 - qRed(pixel)) + (255 - qGreen(pixel)) + (255 - qBlue(pixel));
      if (distance == 0) continue;
      ++drawn.pixels;
      if (distance > strongest) {
        strongest = distance;
        drawn.strongest = pixel;
      }
    }
  }
  return drawn;
}

TEST_F(ProgressRingQml, RepaintsWhenItsColourStrokeOrSizeChangesAndFollowsTheAccent) {
  setAnimationsDisabled(true);
  theme::ThemeSettings light;
  light.preference = theme::ThemePreference::light;
  setThemeSettings(light);
  QQuickItem* root = load(
      "Rectangle {\n"
      "  width: 100; height: 100; color: 'white'\n"
      "  VelmoProgressRing { objectName: 'ring'; x: 10; y: 10; width: 40; height: 40; strokeWidth: 6 }\n"
      "}");
  ASSERT_NE(root, nullptr);
  QQuickItem* ring = child(root, "ring");
  ASSERT_NE(ring, nullptr);
  const QRect area(0, 0, 100, 100);
  const auto drawn = [&] { return drawnIn(window().grabWindow().scaled(window().size()), area); };

  const Drawn accent = drawn();
  EXPECT_EQ(QColor(accent.strongest).name(), theme().accent().name());
  theme::ThemeSettings dark;
  dark.preference = theme::ThemePreference::dark;
  setThemeSettings(dark);
  ASSERT_NE(theme().accent().name(), QColor(accent.strongest).name()) << "the themes share their accent";
  EXPECT_EQ(QColor(drawn().strongest).name(), theme().accent().name());

  ring->setProperty("color", QColor(Qt::blue));
  const Drawn blue = drawn();
  EXPECT_EQ(QColor(blue.strongest).name(), QColor(Qt::blue).name());
  ring->setProperty("strokeWidth", 2);
  const Drawn thin = drawn();
  EXPECT_GT(thin.pixels, 0);
  EXPECT_LT(thin.pixels * 2, blue.pixels);

  // Without a size or a stroke nothing shows, and the ring comes back with them.
  ring->setSize(QSizeF(0, 0));
  EXPECT_EQ(drawn().pixels, 0);
  ring->setSize(QSizeF(40, 40));
  EXPECT_EQ(drawn().pixels, thin.pixels);
  ring->setProperty("strokeWidth", 0);
  EXPECT_EQ(drawn().pixels, 0);
  ring->setProperty("strokeWidth", 6);
  EXPECT_EQ(drawn().pixels, blue.pixels);
}

// Pixels of `image` within `area` that are not `background`.
int foreignPixels(const QImage& image, const QRect& area, QColor background) {
  int found = 0;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      if (image.pixelColor(x, y).rgb() != background.rgb()) ++found;
    }
  }
  return found;
}

TEST_F(ProgressRingQml, ARingScrolledOutOfAClippedListDrawsNothingOutsideIt) {
  QQuickItem* root = load(
      "Rectangle {\n"
      "  width: 300; height: 400; color: 'white'\n"
      "  Flickable {\n"
      "    objectName: 'list'; x: 50; y: 150; width: 200; height: 100; clip: true\n"
      "    contentWidth: 200; contentHeight: 600\n"
      "    Repeater {\n"
      "      model: 5\n"
      "      delegate: Item {\n"
      "        required property int index\n"
      "        y: 20 + index * 110; width: 200; height: 60\n"
      "        VelmoProgressRing { anchors.centerIn: parent; width: 40; height: 40; strokeWidth: 6; color: 'red' }\n"
      "      }\n"
      "    }\n"
      "  }\n"
      "}");
  ASSERT_NE(root, nullptr);
  QQuickItem* list = child(root, "list");
  ASSERT_NE(list, nullptr);
  const QRect outside[] = {QRect(0, 0, 300, 150), QRect(0, 250, 300, 150)};
  // Scrolled in steps, as a reader would, with frames between: every frame keeps the rings inside.
  for (qreal contentY : {0.0, 60.0, 150.0, 260.0, 380.0, 500.0}) {
    SCOPED_TRACE(contentY);
    list->setProperty("contentY", contentY);
    const QImage frame = window().grabWindow();
    ASSERT_FALSE(frame.isNull());
    const QImage image = frame.scaled(window().size());
    for (const QRect& area : outside) EXPECT_EQ(foreignPixels(image, area, Qt::white), 0) << "in " << area.y();
    EXPECT_GT(foreignPixels(image, QRect(50, 150, 200, 100), Qt::white), 0) << "a ring shows in the list";
  }
}

}  // namespace
}  // namespace velmo::test
