#pragma once

#include <QImage>
#include <QQuickPaintedItem>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace velmo::controls {

// An image that covers its box (cropped to the box's aspect, centred) and is clipped to a
// rounded rectangle; with a radius of half the side it is a circle. Qt Quick 6.4 has no way to
// clip an Image to a rounded shape without a shader or the compatibility effects.
// Sources: file and qrc URLs (SVG included) and synchronous image providers ("image://").
class RoundedImageItem : public QQuickPaintedItem {
  Q_OBJECT
  QML_NAMED_ELEMENT(VelmoRoundedImage)
  Q_PROPERTY(QUrl source READ source WRITE setSource NOTIFY sourceChanged)
  Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)
  Q_PROPERTY(Status status READ status NOTIFY statusChanged)

 public:
  enum Status { Null, Ready, Error };
  Q_ENUM(Status)

  explicit RoundedImageItem(QQuickItem* parent = nullptr);

  QUrl source() const { return _source; }
  void setSource(const QUrl& source);
  qreal radius() const { return _radius; }
  void setRadius(qreal radius);
  Status status() const { return _status; }

  void paint(QPainter* painter) override;

 signals:
  void sourceChanged();
  void radiusChanged();
  void statusChanged();

 protected:
  void componentComplete() override;
  void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

 private:
  void load();
  QImage read(const QUrl& url, const QSize& requested) const;

  QUrl _source;
  qreal _radius = 0;
  Status _status = Null;
  QImage _image;
};

}  // namespace velmo::controls
