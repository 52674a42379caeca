#pragma once

#include <QColor>
#include <QImage>
#include <QQuickItem>
#include <QRectF>
#include <QtQml/qqmlregistration.h>

namespace velmo::controls {

// The progress ring's arc: three quarters of a circle from twelve o'clock clockwise to nine, with
// round caps, inside the item's bounds. It is a small picture shown by an image node rather than a
// shape: painting it costs a few microseconds and no script, so a ring that appears in the middle
// of a scroll costs the frame nothing, and the software renderer clips a turned picture correctly
// (it clips a shape against the wrong place). The owner turns it (a RotationAnimator).
class RingArcItem : public QQuickItem {
  Q_OBJECT
  QML_NAMED_ELEMENT(VelmoRingArc)
  Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
  Q_PROPERTY(qreal strokeWidth READ strokeWidth WRITE setStrokeWidth NOTIFY strokeWidthChanged)

 public:
  explicit RingArcItem(QQuickItem* parent = nullptr);

  QColor color() const { return _color; }
  void setColor(const QColor& color);
  qreal strokeWidth() const { return _strokeWidth; }
  void setStrokeWidth(qreal width);

  // The arc for an item of `size` at `pixelRatio`: the picture, and where it goes in the item's
  // coordinates (one device pixel wider on every side than the item, left transparent, so the
  // turned picture's edges blend instead of showing steps). A null picture when nothing shows.
  // Pictures are shared between rings of the same look.
  struct Picture {
    QImage image;
    QRectF rect;
  };
  static Picture picture(QSizeF size, qreal strokeWidth, const QColor& color, qreal pixelRatio);

 signals:
  void colorChanged();
  void strokeWidthChanged();

 protected:
  QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;
  void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
  void itemChange(ItemChange change, const ItemChangeData& value) override;

 private:
  void changed();

  QColor _color = Qt::black;
  qreal _strokeWidth = 2;
  // The node no longer shows the arc.
  bool _dirty = true;
};

}  // namespace velmo::controls
