/*
 * Turns a shape kept in item properties into scene-graph nodes. A setter that sees a real change
 * stores the value, emits shapeChanged and calls changed(), which marks the node stale and asks
 * for an update; a resize goes straight to changed(). updatePaintNode() then takes one snapshot
 * from shape() and keeps the old node, repaints a picture or refills geometry from it.
 */
#include "core/controls/rounded_box_item.h"

#include "core/controls/rounded_box_nodes.h"

#include <QImage>
#include <QPainter>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGRendererInterface>
#include <QSGTexture>

#include <cmath>

namespace velmo::controls {

namespace {

// The software scene graph draws no custom geometry: the box is painted into a picture of its
// size, as a painted item would be.
QSGImageNode* pictureNode(QQuickWindow& window, QSGNode* old, const RoundedBoxShape& shape) {
  auto* node = static_cast<QSGImageNode*>(old);
  if (!node) {
    node = window.createImageNode();
    // The node deletes its old texture when it gets a new one, so each repaint can simply set
    // another.
    node->setOwnsTexture(true);
  }
  // Rounded up so a partial last column keeps its pixels: a box 100.4 wide gets a picture 101
  // wide, 202 pixels at a ratio of 2.
  const QSize size(int(std::ceil(shape.rect.width())), int(std::ceil(shape.rect.height())));
  const qreal ratio = window.effectiveDevicePixelRatio();
  QImage picture(size * ratio, QImage::Format_ARGB32_Premultiplied);
  picture.setDevicePixelRatio(ratio);
  // A new QImage holds undefined pixels, and the corners outside the radii are not painted over.
  picture.fill(Qt::transparent);
  {
    // The inner scope ends the painter before the picture is read for the texture.
    QPainter painter(&picture);
    paintRoundedBox(painter, shape);
  }
  node->setTexture(window.createTextureFromImage(picture));
  node->setRect(QRectF(QPointF(0, 0), QSizeF(size)));
  return node;
}

}  // namespace

RoundedBoxItem::RoundedBoxItem(QQuickItem* parent) : QQuickItem(parent) {
  setAntialiasing(true);
  setFlag(ItemHasContents, true);
  connect(this, &QQuickItem::antialiasingChanged, this, [this] { changed(); });
}

RoundedBoxShape RoundedBoxItem::shape() const {
  RoundedBoxShape shape = _shape;
  shape.rect = QRectF(0, 0, width(), height());
  shape.antialiased = antialiasing();
  return shape;
}

void RoundedBoxItem::changed() {
  _dirty = true;
  update();
}

void RoundedBoxItem::setRadius(int corner, qreal radius) {
  // qFuzzyCompare() is relative and useless near 0, so both sides are moved up by 1. The corner
  // must be 0 to 3, since it indexes the array unchecked.
  if (qFuzzyCompare(_shape.radii[corner] + 1, radius + 1)) return;
  _shape.radii[corner] = radius;
  emit shapeChanged();
  changed();
}

void RoundedBoxItem::setColor(const QColor& color) {
  if (color == _shape.fill) return;
  _shape.fill = color;
  emit shapeChanged();
  changed();
}

void RoundedBoxItem::setBorderColor(const QColor& color) {
  if (color == _shape.border) return;
  _shape.border = color;
  emit shapeChanged();
  changed();
}

void RoundedBoxItem::setBorderWidth(qreal width) {
  if (qFuzzyCompare(_shape.borderWidth + 1, width + 1)) return;
  _shape.borderWidth = width;
  emit shapeChanged();
  changed();
}

void RoundedBoxItem::setContentArea(const QRectF& area) {
  if (area == _shape.contentArea) return;
  _shape.contentArea = area;
  emit shapeChanged();
  changed();
}

void RoundedBoxItem::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
  QQuickItem::geometryChange(newGeometry, oldGeometry);
  if (newGeometry.size() != oldGeometry.size()) changed();
}

QSGNode* RoundedBoxItem::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
  const RoundedBoxShape box = shape();
  if (box.rect.isEmpty() || !window()) {
    delete old;
    _dirty = true;
    return nullptr;
  }
  // Without an old node the box is built even when nothing changed.
  if (old && !_dirty) return old;
  _dirty = false;
  if (window()->rendererInterface()->graphicsApi() == QSGRendererInterface::Software)
    return pictureNode(*window(), old, box);
  return updateRoundedBoxNodes(old, box);
}

}  // namespace velmo::controls

#include "moc_rounded_box_item.cpp"
