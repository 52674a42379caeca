#pragma once

#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace velmo::controls {

// A row that wraps: its visible children stand side by side `spacing` apart and break onto a new
// run when the next one would not fit the width; runs are `runSpacing` apart, each run is centred
// across the width and its items are centred on the run's middle line. `Flow` has one spacing for
// both directions and starts every run at the edge, which the media controls cannot use.
// Right to left, each run is laid out from the right (LayoutMirroring is honoured).
class WrapRow : public QQuickItem {
  Q_OBJECT
  QML_NAMED_ELEMENT(VelmoWrapRow)
  Q_PROPERTY(qreal spacing READ spacing WRITE setSpacing NOTIFY spacingChanged)
  Q_PROPERTY(qreal runSpacing READ runSpacing WRITE setRunSpacing NOTIFY runSpacingChanged)
  Q_PROPERTY(bool mirrored READ mirrored WRITE setMirrored NOTIFY mirroredChanged)

 public:
  explicit WrapRow(QQuickItem* parent = nullptr);

  qreal spacing() const { return _spacing; }
  void setSpacing(qreal spacing);
  qreal runSpacing() const { return _runSpacing; }
  void setRunSpacing(qreal spacing);
  bool mirrored() const { return _mirrored; }
  void setMirrored(bool mirrored);

 signals:
  void spacingChanged();
  void runSpacingChanged();
  void mirroredChanged();

 protected:
  void itemChange(ItemChange change, const ItemChangeData& data) override;
  void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
  void updatePolish() override;

 private:
  void watch(QQuickItem* child);

  qreal _spacing = 0;
  qreal _runSpacing = 0;
  bool _mirrored = false;
};

}  // namespace velmo::controls
