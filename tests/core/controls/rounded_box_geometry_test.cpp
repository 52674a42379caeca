#include "core/controls/rounded_box_geometry.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

using namespace velmo::controls;

namespace {

struct Sample {
  std::array<float, 4> rgba;  // premultiplied, 0..255
  int triangles = 0;          // how many triangles hold the point
};

// The mesh at one point: the colour interpolated over the triangle that holds it, as the GPU
// draws it, and how many triangles hold it (blending would darken a point drawn twice).
Sample sampleMesh(const RoundedBoxMesh& mesh, float x, float y) {
  Sample sample{{0, 0, 0, 0}, 0};
  for (size_t i = 0; i + 2 < mesh.indices.size(); i += 3) {
    const auto& a = mesh.vertices[mesh.indices[i]];
    const auto& b = mesh.vertices[mesh.indices[i + 1]];
    const auto& c = mesh.vertices[mesh.indices[i + 2]];
    const float area = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
    if (std::abs(area) < 1e-6f) continue;
    const float wa = ((b.x - x) * (c.y - y) - (c.x - x) * (b.y - y)) / area;
    const float wb = ((c.x - x) * (a.y - y) - (a.x - x) * (c.y - y)) / area;
    const float wc = 1 - wa - wb;
    // Points on a shared edge belong to both neighbours; only interiors count.
    const float eps = 1e-4f;
    if (wa < -eps || wb < -eps || wc < -eps) continue;
    const bool interior = wa > eps && wb > eps && wc > eps;
    if (interior) ++sample.triangles;
    if (sample.triangles <= 1) {
      sample.rgba = {wa * a.r + wb * b.r + wc * c.r, wa * a.g + wb * b.g + wc * c.g, wa * a.b + wb * b.b + wc * c.b,
                     wa * a.a + wb * b.a + wc * c.a};
    }
  }
  return sample;
}

QImage painted(const RoundedBoxShape& shape) {
  QImage image(int(std::ceil(shape.rect.right())) + 4, int(std::ceil(shape.rect.bottom())) + 4,
               QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  paintRoundedBox(painter, shape);
  return image;
}

struct Case {
  const char* name;
  QRectF rect;
  std::array<qreal, 4> radii;
  QColor fill;
  QColor border;
  qreal borderWidth;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

RoundedBoxShape shapeOf(const Case& c) {
  RoundedBoxShape shape;
  shape.rect = c.rect;
  std::copy(c.radii.begin(), c.radii.end(), shape.radii);
  shape.fill = c.fill;
  shape.border = c.border;
  shape.borderWidth = c.borderWidth;
  return shape;
}

// The parts of a box as one mesh, the interior in its flat colour, as the scene graph draws them.
RoundedBoxMesh joined(const RoundedBoxParts& parts) {
  RoundedBoxMesh mesh;
  const QColor fill = parts.interiorColor.toRgb();
  const auto channel = [&fill](int value) { return std::uint8_t(std::lround(value * fill.alphaF())); };
  for (const RoundedBoxParts::Point& point : parts.interior)
    mesh.vertices.push_back({point.x, point.y, channel(fill.red()), channel(fill.green()), channel(fill.blue()),
                             std::uint8_t(fill.alpha())});
  mesh.indices = parts.interiorIndices;
  for (const RoundedBoxMesh& piece : parts.rim) {
    const auto base = std::uint16_t(mesh.vertices.size());
    mesh.vertices.insert(mesh.vertices.end(), piece.vertices.begin(), piece.vertices.end());
    for (const auto index : piece.indices) mesh.indices.push_back(std::uint16_t(base + index));
  }
  return mesh;
}

void expectPainted(const char* name, const RoundedBoxShape& shape, const RoundedBoxMesh& mesh) {
  const QImage reference = painted(shape);
  ASSERT_FALSE(mesh.vertices.empty());
  ASSERT_LT(mesh.vertices.size(), 65536u);
  for (const auto index : mesh.indices) ASSERT_LT(index, mesh.vertices.size());

  int edgePixels = 0;
  for (int y = 0; y < reference.height(); ++y) {
    for (int x = 0; x < reference.width(); ++x) {
      const Sample sample = sampleMesh(mesh, float(x) + 0.5f, float(y) + 0.5f);
      ASSERT_LE(sample.triangles, 1) << name << " at " << x << "," << y;
      const QRgb expected = reference.pixel(x, y);
      const std::array<float, 4> want{float(qRed(expected)), float(qGreen(expected)), float(qBlue(expected)),
                                      float(qAlpha(expected))};
      float worst = 0;
      for (int k = 0; k < 4; ++k) worst = std::max(worst, std::abs(sample.rgba[size_t(k)] - want[size_t(k)]));
      // Whether the pixel is near an edge of the reference (its neighbours differ from it).
      bool edge = false;
      for (int dy = -1; dy <= 1 && !edge; ++dy)
        for (int dx = -1; dx <= 1 && !edge; ++dx) {
          const int nx = x + dx, ny = y + dy;
          if (nx < 0 || ny < 0 || nx >= reference.width() || ny >= reference.height()) continue;
          edge = reference.pixel(nx, ny) != expected;
        }
      if (edge) {
        ++edgePixels;
        EXPECT_LE(worst, 150) << name << " at " << x << "," << y;
      } else {
        EXPECT_LE(worst, 3) << name << " at " << x << "," << y;
      }
    }
  }
  EXPECT_GT(edgePixels, 0);
}

class RoundedBoxMeshTest : public ::testing::TestWithParam<Case> {};

// The triangles draw what the painter draws: away from the edges the same colour, on the edges
// within the difference of two antialiasing methods, nothing outside, and no point twice. So do
// the parts the scene graph gets, whether or not the owner names a content area to keep clear:
// no gap and no overlap between the interior and the rim's pieces.
TEST_P(RoundedBoxMeshTest, DrawsWhatThePainterPaints) {
  const Case& c = GetParam();
  RoundedBoxShape shape = shapeOf(c);
  expectPainted(c.name, shape, roundedBoxMesh(shape));
  expectPainted(c.name, shape, joined(roundedBoxParts(shape)));
  shape.contentArea = c.rect.adjusted(12, 8, -12, -4);
  expectPainted(c.name, shape, joined(roundedBoxParts(shape)));
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, RoundedBoxMeshTest,
    ::testing::Values(
        // A bubble with a tight inner corner, and the same highlighted (a border over the fill).
        Case{"bubble", QRectF(0, 0, 120, 46), {16, 16, 4, 16}, QColor(70, 120, 200), Qt::transparent, 1},
        Case{"highlighted", QRectF(0, 0, 120, 46), {16, 4, 16, 16}, QColor(235, 240, 245), QColor(20, 90, 220), 1},
        // Square corners with a translucent border on no fill (a segmented button's middle).
        Case{"square", QRectF(0, 0, 40, 24), {0, 0, 0, 0}, Qt::transparent, QColor(0, 0, 0, 128), 1},
        // Radii that do not fit shrink together into a pill; a wide border.
        Case{"pill", QRectF(0, 0, 60, 20), {100, 100, 100, 100}, QColor(200, 60, 60, 200), QColor(40, 40, 40), 3},
        // Only some corners rounded, at a fractional size.
        Case{"sheet", QRectF(0, 0, 90.5, 50.5), {22, 22, 0, 0}, QColor(250, 250, 250), QColor(200, 200, 200), 1},
        // Corners rounded less than the border is wide: no arc is left inside the border.
        Case{"tight", QRectF(0.5, 0.5, 50, 30), {1, 2, 1, 16}, QColor(70, 120, 200), QColor(20, 90, 220), 2}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// A box with no area draws nothing.
TEST(RoundedBoxMesh, EmptyBoxHasNoTriangles) {
  RoundedBoxShape shape;
  shape.rect = QRectF(0, 0, 0, 30);
  shape.radii[0] = 8;
  EXPECT_TRUE(roundedBoxMesh(shape).indices.empty());
  const RoundedBoxParts parts = roundedBoxParts(shape);
  EXPECT_FALSE(parts.hasInterior());
  EXPECT_TRUE(parts.rim.empty());
}

}  // namespace

struct ClearCase {
  const char* name;
  QRectF rect;
  std::array<qreal, 4> radii;
  QRectF content;
  qreal borderWidth;
};

void PrintTo(const ClearCase& c, std::ostream* os) { *os << c.name; }

class RoundedBoxRimTest : public ::testing::TestWithParam<ClearCase> {};

// The case's box with an opaque fill and a border.
RoundedBoxShape opaqueShape(const ClearCase& c) {
  RoundedBoxShape shape;
  shape.rect = c.rect;
  std::copy(c.radii.begin(), c.radii.end(), shape.radii);
  shape.fill = QColor(70, 120, 200);
  shape.border = QColor(20, 90, 220);
  shape.borderWidth = c.borderWidth;
  return shape;
}

// On an opaque fill the rim's pieces stay out of the content area, so the texts laid there are
// not covered by anything translucent of the box; the rim is still a handful of pieces, not one
// per step of the outline.
TEST_P(RoundedBoxRimTest, PiecesKeepClearOfTheContent) {
  const ClearCase& c = GetParam();
  RoundedBoxShape shape = opaqueShape(c);
  shape.contentArea = c.content;
  const RoundedBoxParts parts = roundedBoxParts(shape);
  ASSERT_TRUE(parts.hasInterior());
  EXPECT_EQ(parts.interiorColor, shape.fill);
  ASSERT_FALSE(parts.rim.empty());
  EXPECT_LE(parts.rim.size(), 8u);
  for (const RoundedBoxMesh& piece : parts.rim) {
    const QRectF bounds = meshBounds(piece);
    EXPECT_FALSE(bounds.intersects(c.content)) << c.name << ": a piece over " << bounds.x() << "," << bounds.y() << " "
                                               << bounds.width() << "x" << bounds.height();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Bubbles, RoundedBoxRimTest,
    ::testing::Values(
        // A message bubble: large outer corners, a tight one at the sender's side, texts 12 px in
        // from the sides, 8 from the top and 4 from the bottom.
        ClearCase{"single", QRectF(0, 0, 300, 62), {17, 17, 5, 17}, QRectF(12, 8, 276, 50), 0},
        // Inside a group: tight corners on the sender's side and 4 px above the texts.
        ClearCase{"grouped", QRectF(0, 0, 180, 40), {6, 17, 17, 6}, QRectF(12, 4, 156, 32), 0},
        // Highlighted: a border inside the edge.
        ClearCase{"highlighted", QRectF(0, 0, 120.5, 44.5), {17, 6, 6, 17}, QRectF(12, 8, 96.5, 32.5), 1}),
    [](const ::testing::TestParamInfo<ClearCase>& info) { return std::string(info.param.name); });

// A rasteriser on the CPU fills whole blocks of a triangle cheaply and pays at every block an
// edge crosses: the opaque fill is rectangles split once along their diagonal, and small fans
// inside the rounded corners, never long slivers reaching across the box.
TEST_P(RoundedBoxRimTest, InteriorCrossesTheBoxOnlyWithRectangles) {
  const ClearCase& c = GetParam();
  const RoundedBoxShape shape = opaqueShape(c);
  const RoundedBoxParts parts = roundedBoxParts(shape);
  ASSERT_TRUE(parts.hasInterior());
  qreal radii[4];
  fittedRadii(c.rect, shape.radii, radii);
  const QRectF squares[4] = {
      QRectF(c.rect.left(), c.rect.top(), radii[0], radii[0]),
      QRectF(c.rect.right() - radii[1], c.rect.top(), radii[1], radii[1]),
      QRectF(c.rect.right() - radii[2], c.rect.bottom() - radii[2], radii[2], radii[2]),
      QRectF(c.rect.left(), c.rect.bottom() - radii[3], radii[3], radii[3]),
  };
  int halves = 0;
  for (size_t i = 0; i + 2 < parts.interiorIndices.size(); i += 3) {
    const RoundedBoxParts::Point p[3] = {parts.interior[parts.interiorIndices[i]],
                                         parts.interior[parts.interiorIndices[i + 1]],
                                         parts.interior[parts.interiorIndices[i + 2]]};
    const QRectF bounds = QRectF(QPointF(std::min({p[0].x, p[1].x, p[2].x}), std::min({p[0].y, p[1].y, p[2].y})),
                                 QPointF(std::max({p[0].x, p[1].x, p[2].x}), std::max({p[0].y, p[1].y, p[2].y})));
    const bool inCorner = std::any_of(std::begin(squares), std::end(squares), [&bounds](const QRectF& square) {
      return square.adjusted(-0.01, -0.01, 0.01, 0.01).contains(bounds);
    });
    if (inCorner) continue;
    bool horizontal = false;
    bool vertical = false;
    for (int k = 0; k < 3; ++k) {
      const auto& a = p[k];
      const auto& b = p[(k + 1) % 3];
      horizontal = horizontal || a.y == b.y;
      vertical = vertical || a.x == b.x;
    }
    EXPECT_TRUE(horizontal && vertical) << c.name << ": a sliver over " << bounds.x() << "," << bounds.y() << " "
                                        << bounds.width() << "x" << bounds.height();
    ++halves;
  }
  // The middle band at least, and no more than a band above and below each corner's centre.
  EXPECT_GE(halves, 2);
  EXPECT_LE(halves, 10);
}

// A translucent fill shows what lies under the box, so nothing of it may be drawn as opaque: the
// box stays one mesh, the same as before parts were asked for.
TEST(RoundedBoxParts, TranslucentFillKeepsOneMesh) {
  RoundedBoxShape shape;
  shape.rect = QRectF(0, 0, 120, 46);
  std::fill(std::begin(shape.radii), std::end(shape.radii), 16);
  shape.fill = QColor(200, 60, 60, 200);
  shape.contentArea = QRectF(12, 8, 96, 34);
  const RoundedBoxParts parts = roundedBoxParts(shape);
  EXPECT_FALSE(parts.hasInterior());
  ASSERT_EQ(parts.rim.size(), 1u);
  const RoundedBoxMesh whole = roundedBoxMesh(shape);
  EXPECT_EQ(parts.rim.front().indices, whole.indices);
  EXPECT_EQ(parts.rim.front().vertices.size(), whole.vertices.size());
}
