// The turning ring inside a clipped, scrolled list draws nothing outside the list, with the
// software renderer too (which clipped the earlier shape-drawn ring against the wrong place).
#include "qml_fixture.h"

#include <QImage>
#include <QQuickWindow>

namespace velmo::test {
namespace {

class ProgressRingQml : public QmlFixture {};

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
