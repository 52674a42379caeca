#pragma once

#include <QColor>
#include <QPainterPath>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace velmo::controls {

// A filled box with its own radius per corner and an inner border. Qt Quick's Rectangle has
// one radius for all corners; message bubbles need four, and animate them.
class RoundedBoxItem : public QQuickPaintedItem {
  Q_OBJECT
  QML_NAMED_ELEMENT(VelmoRoundedBox)
  Q_PROPERTY(qreal topLeftRadius READ topLeftRadius WRITE setTopLeftRadius NOTIFY shapeChanged)
  Q_PROPERTY(qreal topRightRadius READ topRightRadius WRITE setTopRightRadius NOTIFY shapeChanged)
  Q_PROPERTY(qreal bottomRightRadius READ bottomRightRadius WRITE setBottomRightRadius NOTIFY shapeChanged)
  Q_PROPERTY(qreal bottomLeftRadius READ bottomLeftRadius WRITE setBottomLeftRadius NOTIFY shapeChanged)
  Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY shapeChanged)
  Q_PROPERTY(QColor borderColor READ borderColor WRITE setBorderColor NOTIFY shapeChanged)
  Q_PROPERTY(qreal borderWidth READ borderWidth WRITE setBorderWidth NOTIFY shapeChanged)

 public:
  explicit RoundedBoxItem(QQuickItem* parent = nullptr);

  qreal topLeftRadius() const { return _radii[0]; }
  qreal topRightRadius() const { return _radii[1]; }
  qreal bottomRightRadius() const { return _radii[2]; }
  qreal bottomLeftRadius() const { return _radii[3]; }
  void setTopLeftRadius(qreal r) { setRadius(0, r); }
  void setTopRightRadius(qreal r) { setRadius(1, r); }
  void setBottomRightRadius(qreal r) { setRadius(2, r); }
  void setBottomLeftRadius(qreal r) { setRadius(3, r); }
  QColor color() const { return _color; }
  void setColor(const QColor& color);
  QColor borderColor() const { return _borderColor; }
  void setBorderColor(const QColor& color);
  qreal borderWidth() const { return _borderWidth; }
  void setBorderWidth(qreal width);

  void paint(QPainter* painter) override;

 signals:
  void shapeChanged();

 private:
  void setRadius(int corner, qreal radius);

  qreal _radii[4] = {0, 0, 0, 0};
  QColor _color = Qt::white;
  QColor _borderColor = Qt::transparent;
  qreal _borderWidth = 0;
};

// The outline of a box with per-corner radii (top-left, top-right, bottom-right, bottom-left).
// Radii that do not fit are scaled down together, as CSS does, so adjacent corners never overlap.
QPainterPath roundedBoxPath(const QRectF& rect, const qreal radii[4]);

}  // namespace velmo::controls
