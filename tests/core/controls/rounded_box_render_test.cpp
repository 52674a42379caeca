// A rounded box on screen draws what its painter reference paints: offscreen on the software
// scene graph (a painted picture), and, built with VELMO_GL_PATH and run under Xvfb, as coloured
// triangles on OpenGL. A change of colour, border or size reaches the screen.
#include "core/controls/rounded_box_geometry.h"
#include "core/controls/rounded_box_item.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdlib>

#include "core/controls/qml_fixture.h"

using namespace velmo;
using namespace velmo::controls;

namespace {

class RoundedBoxRenderTest : public test::QmlFixture {
 public:
  static void SetUpTestSuite() {
#ifdef VELMO_GL_PATH
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
#endif
  }

 protected:
  QImage grab() {
    window().update();
    test::drainEvents();
    return window().grabWindow();
  }

  // Compares the box on `shot` with the painter's picture of its shape over the white page, two
  // pixels around it included. Pixels on an edge of the reference may differ as two methods of
  // antialiasing do; any other pixel must match.
  static void expectDrawn(const QImage& shot, RoundedBoxItem* box) {
    const RoundedBoxShape shape = box->shape();
    const QPoint origin = box->mapToScene(QPointF(0, 0)).toPoint() - QPoint(2, 2);
    QImage reference(int(std::ceil(shape.rect.width())) + 4, int(std::ceil(shape.rect.height())) + 4,
                     QImage::Format_ARGB32_Premultiplied);
    reference.fill(Qt::white);
    {
      QPainter painter(&reference);
      painter.translate(2, 2);
      paintRoundedBox(painter, shape);
    }
    const QImage seen = shot.convertToFormat(QImage::Format_ARGB32_Premultiplied);
#ifdef VELMO_GL_PATH
    const int edgeTolerance = 150;
#else
    const int edgeTolerance = 2;
#endif
    for (int y = 0; y < reference.height(); ++y) {
      for (int x = 0; x < reference.width(); ++x) {
        const QRgb want = reference.pixel(x, y);
        const QRgb got = seen.pixel(origin.x() + x, origin.y() + y);
        const int difference = std::max({std::abs(qRed(want) - qRed(got)), std::abs(qGreen(want) - qGreen(got)),
                                         std::abs(qBlue(want) - qBlue(got))});
        bool edge = false;
        for (int dy = -1; dy <= 1 && !edge; ++dy)
          for (int dx = -1; dx <= 1 && !edge; ++dx) {
            const int nx = x + dx, ny = y + dy;
            if (nx >= 0 && ny >= 0 && nx < reference.width() && ny < reference.height())
              edge = reference.pixel(nx, ny) != want;
          }
        ASSERT_LE(difference, edge ? edgeTolerance : 3)
            << box->objectName().toStdString() << " at " << x << "," << y << ": want " << std::hex << want << " got "
            << got;
      }
    }
  }
};

TEST_F(RoundedBoxRenderTest, DrawsThePaintedShapeAndFollowsChanges) {
  QQuickItem* page = load(R"(
Rectangle {
    width: 400; height: 200; color: "white"
    VelmoRoundedBox {
        objectName: "bubble"; x: 10; y: 10; width: 120; height: 46; color: "#4678c8"
        topLeftRadius: 16; topRightRadius: 16; bottomRightRadius: 4; bottomLeftRadius: 16
    }
    VelmoRoundedBox {
        objectName: "highlighted"; x: 150; y: 10; width: 120; height: 46; color: "#ebf0f5"
        topLeftRadius: 16; topRightRadius: 4; bottomRightRadius: 16; bottomLeftRadius: 16
        borderWidth: 1; borderColor: "#145adc"
    }
    VelmoRoundedBox {
        objectName: "pill"; x: 10; y: 80; width: 60; height: 20; color: "#c8c83c3c"
        topLeftRadius: 100; topRightRadius: 100; bottomRightRadius: 100; bottomLeftRadius: 100
        borderWidth: 3; borderColor: "#282828"
    }
    VelmoRoundedBox {
        objectName: "square"; x: 150; y: 80; width: 40; height: 24; color: "transparent"
        borderWidth: 1; borderColor: "#80000000"
    }
})");
  ASSERT_TRUE(page);
#ifdef VELMO_GL_PATH
  ASSERT_EQ(window().rendererInterface()->graphicsApi(), QSGRendererInterface::OpenGL);
#endif
  const char* names[] = {"bubble", "highlighted", "pill", "square"};
  QImage shot = grab();
  for (const char* name : names) {
    auto* box = qobject_cast<RoundedBoxItem*>(child(page, name));
    ASSERT_TRUE(box) << name;
    expectDrawn(shot, box);
  }

  // A highlight, a new fill, a grown box and new corners all show in the next frame.
  auto* bubble = qobject_cast<RoundedBoxItem*>(child(page, "bubble"));
  bubble->setColor(QColor(200, 120, 70));
  bubble->setBorderWidth(1);
  bubble->setBorderColor(QColor(20, 90, 220));
  bubble->setWidth(110);
  bubble->setHeight(60);
  bubble->setBottomRightRadius(16);
  bubble->setTopLeftRadius(4);
  shot = grab();
  expectDrawn(shot, bubble);
  // A box that loses its size draws nothing, and draws again when it has one.
  bubble->setHeight(0);
  shot = grab();
  EXPECT_EQ(shot.pixel(bubble->mapToScene(QPointF(50, 1)).toPoint()), qRgb(255, 255, 255));
  bubble->setHeight(40);
  shot = grab();
  expectDrawn(shot, bubble);
}

}  // namespace
