#include "core/controls/rounded_box_geometry.h"

#include <QPainter>
#include <QPen>
#include <QtMath>

#include <algorithm>
#include <array>
#include <cmath>

namespace velmo::controls {

void fittedRadii(const QRectF& rect, const qreal radii[4], qreal out[4]) {
  for (int i = 0; i < 4; ++i) out[i] = std::max<qreal>(0, radii[i]);
  const qreal w = std::max<qreal>(0, rect.width());
  const qreal h = std::max<qreal>(0, rect.height());
  qreal factor = 1;
  auto limit = [&factor](qreal side, qreal a, qreal b) {
    if (a + b > side && a + b > 0) factor = std::min(factor, side / (a + b));
  };
  limit(w, out[0], out[1]);
  limit(h, out[1], out[2]);
  limit(w, out[2], out[3]);
  limit(h, out[3], out[0]);
  for (int i = 0; i < 4; ++i) out[i] *= factor;
}

QPainterPath roundedBoxPath(const QRectF& rect, const qreal radii[4]) {
  qreal r[4];
  fittedRadii(rect, radii, r);
  QPainterPath path;
  const qreal left = rect.left(), top = rect.top(), right = rect.right(), bottom = rect.bottom();
  path.moveTo(left + r[0], top);
  path.lineTo(right - r[1], top);
  if (r[1] > 0) path.arcTo(QRectF(right - 2 * r[1], top, 2 * r[1], 2 * r[1]), 90, -90);
  path.lineTo(right, bottom - r[2]);
  if (r[2] > 0) path.arcTo(QRectF(right - 2 * r[2], bottom - 2 * r[2], 2 * r[2], 2 * r[2]), 0, -90);
  path.lineTo(left + r[3], bottom);
  if (r[3] > 0) path.arcTo(QRectF(left, bottom - 2 * r[3], 2 * r[3], 2 * r[3]), 270, -90);
  path.lineTo(left, top + r[0]);
  if (r[0] > 0) path.arcTo(QRectF(left, top, 2 * r[0], 2 * r[0]), 180, -90);
  path.closeSubpath();
  return path;
}

void paintRoundedBox(QPainter& painter, const RoundedBoxShape& shape) {
  const QRectF& bounds = shape.rect;
  if (bounds.isEmpty()) return;
  painter.setRenderHint(QPainter::Antialiasing, shape.antialiased);
  painter.setPen(Qt::NoPen);
  painter.setBrush(shape.fill);
  painter.drawPath(roundedBoxPath(bounds, shape.radii));
  if (shape.hasBorder()) {
    // The border lies inside the box, so it never changes the box's size.
    const qreal half = shape.borderWidth / 2;
    const QRectF inner = bounds.adjusted(half, half, -half, -half);
    qreal radii[4];
    for (int i = 0; i < 4; ++i) radii[i] = std::max<qreal>(0, shape.radii[i] - half);
    QPen pen(shape.border, shape.borderWidth);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(roundedBoxPath(inner, radii));
  }
}

namespace {

struct Premultiplied {
  float r = 0, g = 0, b = 0, a = 0;
};

Premultiplied premultiplied(const QColor& color) {
  float r = 0, g = 0, b = 0, a = 0;
  color.toRgb().getRgbF(&r, &g, &b, &a);
  return {r * a, g * a, b * a, a};
}

// `top` drawn over `below`.
Premultiplied over(const Premultiplied& top, const Premultiplied& below) {
  const float rest = 1 - top.a;
  return {top.r + below.r * rest, top.g + below.g * rest, top.b + below.b * rest, top.a + below.a * rest};
}

std::uint8_t channel(float value) { return std::uint8_t(std::lround(std::clamp(value, 0.0f, 1.0f) * 255)); }

struct Ring {
  qreal inset;  // inward from the edge; negative is outside
  Premultiplied color;
};

// The box's rings of vertices, ring after ring, each `perRing` vertices clockwise from the top
// left corner, and the centre, which the fan inside the last ring closes on.
struct Outline {
  std::vector<RoundedBoxMesh::Vertex> rings;
  int ringCount = 0;
  int perRing = 0;
  RoundedBoxMesh::Vertex centre{};
  // Where each corner lies on the innermost ring, clockwise from the top left: its first column,
  // its vertices, and the point its arc turns around; a corner that is no arc on that ring (square,
  // or a radius no larger than the ring's inset) is one point, repeated, and `pivot` is that point.
  struct InnerCorner {
    int first = 0;
    int count = 0;
    bool arc = false;
    float pivotX = 0;
    float pivotY = 0;
  };
  InnerCorner inner[4];

  const RoundedBoxMesh::Vertex& at(int ring, int column) const {
    return rings[size_t(ring) * size_t(perRing) + size_t(column % perRing)];
  }
};

Outline outline(const RoundedBoxShape& shape) {
  Outline result;
  const QRectF& rect = shape.rect;
  if (rect.isEmpty()) return result;
  qreal r[4];
  fittedRadii(rect, shape.radii, r);

  const Premultiplied fill = premultiplied(shape.fill);
  const Premultiplied clear;
  std::vector<Ring> rings;
  if (shape.hasBorder()) {
    const Premultiplied border = over(premultiplied(shape.border), fill);
    const qreal width = std::min(shape.borderWidth, std::min(rect.width(), rect.height()) / 2);
    if (shape.antialiased) {
      rings = {{-0.5, clear}, {0.5, border}, {std::max<qreal>(0.5, width - 0.5), border}, {width + 0.5, fill}};
    } else {
      rings = {{0, border}, {width, border}, {width, fill}};
    }
  } else if (shape.antialiased) {
    rings = {{-0.5, clear}, {0.5, fill}};
  } else {
    rings = {{0, fill}};
  }

  // Corners clockwise from the top left, each an arc around its centre; a square corner is one
  // vertex, moved along its diagonal for the rings inside and outside the edge.
  struct Corner {
    QPointF centre;
    qreal radius;
    qreal startDegrees;
    QPointF outward;
    int segments;
  };
  const auto segmentsFor = [](qreal radius) {
    return radius <= 0 ? 0 : std::clamp(int(std::ceil(radius * M_PI / 4)), 1, 16);
  };
  const Corner corners[4] = {
      {QPointF(rect.left() + r[0], rect.top() + r[0]), r[0], 180, QPointF(-1, -1), segmentsFor(r[0])},
      {QPointF(rect.right() - r[1], rect.top() + r[1]), r[1], 270, QPointF(1, -1), segmentsFor(r[1])},
      {QPointF(rect.right() - r[2], rect.bottom() - r[2]), r[2], 0, QPointF(1, 1), segmentsFor(r[2])},
      {QPointF(rect.left() + r[3], rect.bottom() - r[3]), r[3], 90, QPointF(-1, 1), segmentsFor(r[3])},
  };
  int perRing = 0;
  for (const Corner& corner : corners) perRing += corner.segments + 1;
  // The inner half-pixel ring of a box thinner than a pixel crosses the middle: keep it there.
  const qreal deepest = std::min(rect.width(), rect.height()) / 2;

  result.ringCount = int(rings.size());
  result.perRing = perRing;
  result.rings.reserve(size_t(perRing) * rings.size());
  for (size_t ringIndex = 0; ringIndex < rings.size(); ++ringIndex) {
    const Ring& ring = rings[ringIndex];
    const qreal inset = std::min(ring.inset, deepest);
    const bool innermost = ringIndex + 1 == rings.size();
    int column = 0;
    const RoundedBoxMesh::Vertex colour{0,
                                        0,
                                        channel(ring.color.r),
                                        channel(ring.color.g),
                                        channel(ring.color.b),
                                        channel(ring.color.a)};
    for (int c = 0; c < 4; ++c) {
      const Corner& corner = corners[c];
      const qreal radius = corner.radius - inset;
      if (innermost) {
        Outline::InnerCorner& inner = result.inner[c];
        inner.first = column;
        inner.count = corner.segments + 1;
        inner.arc = corner.segments > 0 && radius > 0;
        const QPointF pivot = inner.arc ? corner.centre : corner.centre + corner.outward * radius;
        inner.pivotX = float(pivot.x());
        inner.pivotY = float(pivot.y());
      }
      column += corner.segments + 1;
      for (int step = 0; step <= corner.segments; ++step) {
        QPointF point;
        if (corner.segments == 0 || radius <= 0) {
          point = corner.centre + corner.outward * radius;
        } else {
          const qreal angle = qDegreesToRadians(corner.startDegrees + 90.0 * step / corner.segments);
          point = corner.centre + QPointF(std::cos(angle), std::sin(angle)) * radius;
        }
        RoundedBoxMesh::Vertex vertex = colour;
        vertex.x = float(point.x());
        vertex.y = float(point.y());
        result.rings.push_back(vertex);
      }
    }
  }
  const Premultiplied& centreColour = rings.back().color;
  const QPointF centre = rect.center();
  result.centre = {float(centre.x()), float(centre.y()), channel(centreColour.r), channel(centreColour.g),
                   channel(centreColour.b), channel(centreColour.a)};
  return result;
}

// Columns [first, first + count] of every ring as a mesh: the quads between neighbouring rings.
RoundedBoxMesh rimPiece(const Outline& outline, int first, int count) {
  RoundedBoxMesh mesh;
  const int columns = count + 1;
  mesh.vertices.reserve(size_t(columns) * size_t(outline.ringCount));
  for (int ring = 0; ring < outline.ringCount; ++ring)
    for (int k = 0; k < columns; ++k) mesh.vertices.push_back(outline.at(ring, first + k));
  mesh.indices.reserve(size_t(count) * 6 * size_t(outline.ringCount - 1));
  for (int ring = 0; ring + 1 < outline.ringCount; ++ring) {
    const int outer = ring * columns;
    const int inner = outer + columns;
    for (int k = 0; k < count; ++k) {
      mesh.indices.insert(mesh.indices.end(),
                          {std::uint16_t(outer + k), std::uint16_t(outer + k + 1), std::uint16_t(inner + k),
                           std::uint16_t(outer + k + 1), std::uint16_t(inner + k + 1), std::uint16_t(inner + k)});
    }
  }
  return mesh;
}

// The smallest rectangle around the vertices added to it.
class Extent {
 public:
  explicit Extent(const RoundedBoxMesh::Vertex& v) : _left(v.x), _right(v.x), _top(v.y), _bottom(v.y) {}
  void add(const RoundedBoxMesh::Vertex& v) {
    _left = std::min(_left, v.x);
    _right = std::max(_right, v.x);
    _top = std::min(_top, v.y);
    _bottom = std::max(_bottom, v.y);
  }
  QRectF rect() const { return QRectF(QPointF(_left, _top), QPointF(_right, _bottom)); }

 private:
  float _left, _right, _top, _bottom;
};

// The bounds of the quads between column and column + 1, over every ring.
QRectF columnBounds(const Outline& outline, int column) {
  Extent extent(outline.at(0, column));
  for (int ring = 0; ring < outline.ringCount; ++ring) {
    extent.add(outline.at(ring, column));
    extent.add(outline.at(ring, column + 1));
  }
  return extent.rect();
}

// The fill inside the innermost ring as a small fan around each rounded corner's own centre and
// horizontal bands of rectangles between them. A rasteriser on the CPU (llvmpipe) fills the
// blocks a triangle covers whole at a fraction of the cost of the blocks its edges cross: one
// fan from the box's centre would cross every block of the box with the long, thin triangles
// that reach out to the corners' arcs, and shade the blocks they share once per triangle.
// Bands and fans meet on axis-aligned lines and share the ring's own vertices, so they cover
// the same pixels as that fan, each once.
void interiorOf(const Outline& rings, RoundedBoxParts& parts) {
  const int perRing = rings.perRing;
  const int last = rings.ringCount - 1;
  const auto vertex = [&rings, last](int column) { return rings.at(last, column); };
  const auto add = [&parts](float x, float y) {
    parts.interior.push_back({x, y});
    return std::uint16_t(parts.interior.size() - 1);
  };
  const auto triangle = [&parts](std::uint16_t a, std::uint16_t b, std::uint16_t c) {
    parts.interiorIndices.insert(parts.interiorIndices.end(), {a, b, c});
  };
  parts.interior.reserve(size_t(perRing) + 24);
  for (int j = 0; j < perRing; ++j) add(vertex(j).x, vertex(j).y);

  // Each corner's first and last vertex and its pivot: the pivot lies straight in from both ends.
  struct Ends {
    float firstX, firstY, lastX, lastY, pivotX, pivotY;
  };
  Ends ends[4];
  for (int c = 0; c < 4; ++c) {
    const Outline::InnerCorner& corner = rings.inner[c];
    const auto& first = vertex(corner.first);
    const auto& lastOne = vertex(corner.first + corner.count - 1);
    ends[c] = {first.x, first.y, lastOne.x, lastOne.y, corner.pivotX, corner.pivotY};
    if (!corner.arc) continue;
    const std::uint16_t pivot = add(corner.pivotX, corner.pivotY);
    for (int k = 0; k + 1 < corner.count; ++k)
      triangle(std::uint16_t(corner.first + k), std::uint16_t(corner.first + k + 1), pivot);
  }

  // Clockwise from the top left: the top edge runs from the first corner's last vertex to the
  // second's first, the right edge from the second's last to the third's first, and so on.
  const float top = ends[0].lastY;
  const float bottom = ends[2].lastY;
  const float leftEdge = ends[0].firstX;
  const float rightEdge = ends[1].lastX;
  std::array<float, 6> ys{top, bottom, ends[0].pivotY, ends[1].pivotY, ends[2].pivotY, ends[3].pivotY};
  std::sort(ys.begin(), ys.end());
  const auto distinct = std::unique(ys.begin(), ys.end());
  for (auto y = ys.begin(); y + 1 < distinct; ++y) {
    const float y0 = std::max(*y, top);
    const float y1 = std::min(*(y + 1), bottom);
    if (!(y1 > y0)) continue;
    const float middle = (y0 + y1) / 2;
    const float left = middle < ends[0].pivotY ? ends[0].pivotX : middle > ends[3].pivotY ? ends[3].pivotX : leftEdge;
    const float right =
        middle < ends[1].pivotY ? ends[1].pivotX : middle > ends[2].pivotY ? ends[2].pivotX : rightEdge;
    if (!(right > left)) continue;
    const std::uint16_t a = add(left, y0), b = add(right, y0), c = add(right, y1), d = add(left, y1);
    triangle(a, b, c);
    triangle(a, c, d);
  }
}
}  // namespace

RoundedBoxMesh roundedBoxMesh(const RoundedBoxShape& shape) {
  RoundedBoxMesh mesh;
  const Outline rings = outline(shape);
  if (rings.perRing == 0) return mesh;
  const int perRing = rings.perRing;
  mesh.vertices = rings.rings;
  mesh.vertices.push_back(rings.centre);

  // Two triangles per step between neighbouring rings, then the fan inside the last ring.
  mesh.indices.reserve(size_t(perRing) * (6 * size_t(rings.ringCount - 1) + 3));
  for (int ring = 0; ring + 1 < rings.ringCount; ++ring) {
    const int outer = ring * perRing;
    const int inner = outer + perRing;
    for (int j = 0; j < perRing; ++j) {
      const int next = (j + 1) % perRing;
      mesh.indices.insert(mesh.indices.end(),
                          {std::uint16_t(outer + j), std::uint16_t(outer + next), std::uint16_t(inner + j),
                           std::uint16_t(outer + next), std::uint16_t(inner + next), std::uint16_t(inner + j)});
    }
  }
  const int last = (rings.ringCount - 1) * perRing;
  const auto centreIndex = std::uint16_t(mesh.vertices.size() - 1);
  for (int j = 0; j < perRing; ++j)
    mesh.indices.insert(mesh.indices.end(),
                        {std::uint16_t(last + j), std::uint16_t(last + (j + 1) % perRing), centreIndex});
  return mesh;
}

QRectF meshBounds(const RoundedBoxMesh& mesh) {
  if (mesh.vertices.empty()) return {};
  Extent extent(mesh.vertices.front());
  for (const RoundedBoxMesh::Vertex& v : mesh.vertices) extent.add(v);
  return extent.rect();
}

RoundedBoxParts roundedBoxParts(const RoundedBoxShape& shape) {
  RoundedBoxParts parts;
  if (shape.rect.isEmpty()) return parts;
  if (shape.fill.alpha() < 255) {
    parts.rim.push_back(roundedBoxMesh(shape));
    return parts;
  }
  const Outline rings = outline(shape);
  const int perRing = rings.perRing;

  // The opaque fill inside the last ring, in the fill's colour.
  parts.interiorColor = shape.fill;
  interiorOf(rings, parts);
  if (rings.ringCount < 2) return parts;

  // The rim: runs of neighbouring quads, a run ending where its bounds would reach into the
  // content area. A quad that reaches in by itself (a radius larger than the padding beside it)
  // joins the run before it when that reaches in too: those are lost for batching either way.
  const QRectF content = shape.contentArea.intersected(shape.rect);
  struct Run {
    int first;
    int count;
    QRectF bounds;
  };
  std::vector<Run> runs;
  for (int j = 0; j < perRing; ++j) {
    const QRectF quad = columnBounds(rings, j);
    if (!runs.empty()) {
      Run& run = runs.back();
      const QRectF joined = run.bounds.united(quad);
      const bool reaches = joined.intersects(content);
      if (!reaches || (run.bounds.intersects(content) && quad.intersects(content))) {
        run.bounds = joined;
        ++run.count;
        continue;
      }
    }
    runs.push_back({j, 1, quad});
  }
  // The scan started where the top left corner meets the left edge, and ended on that edge: the
  // last run and the first may be one.
  if (runs.size() > 1) {
    const QRectF joined = runs.back().bounds.united(runs.front().bounds);
    if (!joined.intersects(content)) {
      runs.front() = {runs.back().first, runs.back().count + runs.front().count, joined};
      runs.pop_back();
    }
  }
  parts.rim.reserve(runs.size());
  for (const Run& run : runs) parts.rim.push_back(rimPiece(rings, run.first, run.count));
  return parts;
}

}  // namespace velmo::controls
