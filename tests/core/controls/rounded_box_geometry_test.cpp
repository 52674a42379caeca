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

class RoundedBoxMeshTest : public ::testing::TestWithParam<Case> {};

// The triangles draw what the painter draws: away from the edges the same colour, on the edges
// within the difference of two antialiasing methods, nothing outside, and no point twice.
TEST_P(RoundedBoxMeshTest, DrawsWhatThePainterPaints) {
  const Case& c = GetParam();
  RoundedBoxShape shape;
  shape.rect = c.rect;
  std::copy(c.radii.begin(), c.radii.end(), shape.radii);
  shape.fill = c.fill;
  shape.border = c.border;
  shape.borderWidth = c.borderWidth;
  const RoundedBoxMesh mesh = roundedBoxMesh(shape);
  const QImage reference = painted(shape);
  ASSERT_FALSE(mesh.vertices.empty());
  ASSERT_LT(mesh.vertices.size(), 65536u);
  for (const auto index : mesh.indices) ASSERT_LT(index, mesh.vertices.size());

  int edgePixels = 0;
  for (int y = 0; y < reference.height(); ++y) {
    for (int x = 0; x < reference.width(); ++x) {
      const Sample sample = sampleMesh(mesh, float(x) + 0.5f, float(y) + 0.5f);
      ASSERT_LE(sample.triangles, 1) << c.name << " at " << x << "," << y;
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
        EXPECT_LE(worst, 150) << c.name << " at " << x << "," << y;
      } else {
        EXPECT_LE(worst, 3) << c.name << " at " << x << "," << y;
      }
    }
  }
  EXPECT_GT(edgePixels, 0);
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
        Case{"sheet", QRectF(0, 0, 90.5, 50.5), {22, 22, 0, 0}, QColor(250, 250, 250), QColor(200, 200, 200), 1}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// A box with no area draws nothing.
TEST(RoundedBoxMesh, EmptyBoxHasNoTriangles) {
  RoundedBoxShape shape;
  shape.rect = QRectF(0, 0, 0, 30);
  shape.radii[0] = 8;
  EXPECT_TRUE(roundedBoxMesh(shape).indices.empty());
}

}  // namespace
