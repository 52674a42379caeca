#pragma once

#include <QColor>
#include <QPainterPath>
#include <QRectF>

#include <cstdint>
#include <vector>

class QPainter;

namespace velmo::controls {

// What a rounded box draws: a fill with its own radius per corner (top-left, top-right,
// bottom-right, bottom-left) and a border that lies inside the box, over the fill.
struct RoundedBoxShape {
  QRectF rect;
  qreal radii[4] = {0, 0, 0, 0};
  QColor fill = Qt::white;
  QColor border = Qt::transparent;
  qreal borderWidth = 0;
  bool antialiased = true;
  // Where the owner draws its content over the box (its texts), in the box's coordinates; empty
  // when it does not say. The scene graph's pieces of translucent rim stay out of it.
  QRectF contentArea;

  bool hasBorder() const { return borderWidth > 0 && border.alpha() > 0; }
};

// The radii as drawn: radii that do not fit are scaled down together, as CSS does, so adjacent
// corners never overlap.
void fittedRadii(const QRectF& rect, const qreal radii[4], qreal out[4]);

// The outline of a box with per-corner radii.
QPainterPath roundedBoxPath(const QRectF& rect, const qreal radii[4]);

// Paints the shape with a painter (the software scene graph, and pictures of it).
void paintRoundedBox(QPainter& painter, const RoundedBoxShape& shape);

// The shape as coloured triangles for the scene graph: rings of vertices around the outline (a
// transparent half pixel outside the edge and an opaque one inside it when antialiased, the
// border's inner edge) and a fan from the centre. Colours are premultiplied RGBA, as the scene
// graph's vertex-colour material takes them. The shape is convex, so the fan covers it.
struct RoundedBoxMesh {
  struct Vertex {
    float x;
    float y;
    std::uint8_t r;
    std::uint8_t g;
    std::uint8_t b;
    std::uint8_t a;
  };
  std::vector<Vertex> vertices;
  std::vector<std::uint16_t> indices;
};
RoundedBoxMesh roundedBoxMesh(const RoundedBoxShape& shape);

// The same triangles split for the scene graph's batching. The renderer merges the translucent
// nodes of many rows into one draw only where no other translucent node lies between them on
// screen; a whole box is one translucent rectangle under its row's texts, so every row would
// break the batches of texts. On an opaque fill the box is therefore drawn as
// - `interior`: the fill inside the rim, one colour, no blending (the renderer's opaque pass);
// - `rim`: the antialiased edge and the border around it, in pieces whose bounding rectangles
//   keep clear of the shape's content area wherever the outline allows.
// A translucent fill keeps the whole box as one mesh in `rim` and has no interior.
struct RoundedBoxParts {
  struct Point {
    float x;
    float y;
  };
  std::vector<Point> interior;
  std::vector<std::uint16_t> interiorIndices;
  QColor interiorColor;
  std::vector<RoundedBoxMesh> rim;

  bool hasInterior() const { return !interiorIndices.empty(); }
};
RoundedBoxParts roundedBoxParts(const RoundedBoxShape& shape);

// The smallest rectangle that holds a mesh's vertices.
QRectF meshBounds(const RoundedBoxMesh& mesh);

}  // namespace velmo::controls
