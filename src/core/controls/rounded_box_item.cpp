#include "core/controls/rounded_box_item.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace velmo::controls {

QPainterPath roundedBoxPath(const QRectF& rect, const qreal radii[4]) {
  qreal r[4];
  for (int i = 0; i < 4; ++i) r[i] = std::max<qreal>(0, radii[i]);
  const qreal w = rect.width();
  const qreal h = rect.height();
  qreal factor = 1;
  auto limit = [&factor](qreal side, qreal a, qreal b) {
    if (a + b > side && a + b > 0) factor = std::min(factor, side / (a + b));
  };
  limit(w, r[0], r[1]);
  limit(h, r[1], r[2]);
  limit(w, r[2], r[3]);
  limit(h, r[3], r[0]);
  for (qreal& v : r) v *= factor;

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

RoundedBoxItem::RoundedBoxItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setAntialiasing(true);
  setFlag(ItemHasContents, true);
}

void RoundedBoxItem::setRadius(int corner, qreal radius) {
  if (qFuzzyCompare(_radii[corner] + 1, radius + 1)) return;
  _radii[corner] = radius;
  emit shapeChanged();
  update();
}

void RoundedBoxItem::setColor(const QColor& color) {
  if (color == _color) return;
  _color = color;
  emit shapeChanged();
  update();
}

void RoundedBoxItem::setBorderColor(const QColor& color) {
  if (color == _borderColor) return;
  _borderColor = color;
  emit shapeChanged();
  update();
}

void RoundedBoxItem::setBorderWidth(qreal width) {
  if (qFuzzyCompare(_borderWidth + 1, width + 1)) return;
  _borderWidth = width;
  emit shapeChanged();
  update();
}

void RoundedBoxItem::paint(QPainter* painter) {
  const QRectF bounds(0, 0, width(), height());
  if (bounds.isEmpty()) return;
  painter->setRenderHint(QPainter::Antialiasing);
  painter->setPen(Qt::NoPen);
  painter->setBrush(_color);
  painter->drawPath(roundedBoxPath(bounds, _radii));
  if (_borderWidth > 0 && _borderColor.alpha() > 0) {
    // The border lies inside the box, so it never changes the box's size.
    const qreal half = _borderWidth / 2;
    const QRectF inner = bounds.adjusted(half, half, -half, -half);
    qreal radii[4];
    for (int i = 0; i < 4; ++i) radii[i] = std::max<qreal>(0, _radii[i] - half);
    QPen pen(_borderColor, _borderWidth);
    pen.setJoinStyle(Qt::MiterJoin);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(roundedBoxPath(inner, radii));
  }
}

}  // namespace velmo::controls
