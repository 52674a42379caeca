#pragma once

#include <QColor>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include "core/controls/rounded_box_geometry.h"

namespace velmo::controls {

// A filled box with its own radius per corner and an inner border. Qt Quick's Rectangle has
// one radius for all corners; message bubbles need four, and animate them.
// On a GPU scene graph the box is coloured triangles (no picture per box: a history of bubbles
// draws in few batches and rasterises nothing; see rounded_box_nodes.h); the software scene graph
// gets a painted picture.
class RoundedBoxItem : public QQuickItem {
  Q_OBJECT
  QML_NAMED_ELEMENT(VelmoRoundedBox)
  Q_PROPERTY(qreal topLeftRadius READ topLeftRadius WRITE setTopLeftRadius NOTIFY shapeChanged)
  Q_PROPERTY(qreal topRightRadius READ topRightRadius WRITE setTopRightRadius NOTIFY shapeChanged)
  Q_PROPERTY(qreal bottomRightRadius READ bottomRightRadius WRITE setBottomRightRadius NOTIFY shapeChanged)
  Q_PROPERTY(qreal bottomLeftRadius READ bottomLeftRadius WRITE setBottomLeftRadius NOTIFY shapeChanged)
  Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY shapeChanged)
  Q_PROPERTY(QColor borderColor READ borderColor WRITE setBorderColor NOTIFY shapeChanged)
  Q_PROPERTY(qreal borderWidth READ borderWidth WRITE setBorderWidth NOTIFY shapeChanged)
  // Where the owner lays its texts over the box, in the box's coordinates (empty: nowhere said).
  // It changes nothing drawn: the box's translucent edge is cut into pieces that stay out of it,
  // so the scene graph can draw the texts of many boxes together.
  Q_PROPERTY(QRectF contentArea READ contentArea WRITE setContentArea NOTIFY shapeChanged)

 public:
  explicit RoundedBoxItem(QQuickItem* parent = nullptr);

  qreal topLeftRadius() const { return _shape.radii[0]; }
  qreal topRightRadius() const { return _shape.radii[1]; }
  qreal bottomRightRadius() const { return _shape.radii[2]; }
  qreal bottomLeftRadius() const { return _shape.radii[3]; }
  void setTopLeftRadius(qreal r) { setRadius(0, r); }
  void setTopRightRadius(qreal r) { setRadius(1, r); }
  void setBottomRightRadius(qreal r) { setRadius(2, r); }
  void setBottomLeftRadius(qreal r) { setRadius(3, r); }
  QColor color() const { return _shape.fill; }
  void setColor(const QColor& color);
  QColor borderColor() const { return _shape.border; }
  void setBorderColor(const QColor& color);
  qreal borderWidth() const { return _shape.borderWidth; }
  void setBorderWidth(qreal width);
  QRectF contentArea() const { return _shape.contentArea; }
  void setContentArea(const QRectF& area);

  // What the box draws at its present size.
  RoundedBoxShape shape() const;

 signals:
  void shapeChanged();

 protected:
  QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;
  void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

 private:
  void setRadius(int corner, qreal radius);
  void changed();

  RoundedBoxShape _shape;
  // The node no longer shows the shape.
  bool _dirty = true;
};

}  // namespace velmo::controls
