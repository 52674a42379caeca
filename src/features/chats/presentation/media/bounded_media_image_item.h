#pragma once

#include "core/async/lifetime.h"
#include "core/async/timers.h"
#include "features/chats/application/media/media_image_coordinator.h"
#include "features/chats/presentation/media/media_frame_painter.h"
#include "features/chats/presentation/media/media_image_animation.h"

#include <QByteArray>
#include <QCoroTask>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace velmo::chats::media {

// BoundedMediaImage: image bytes that exist only in memory (a file chosen for sending), decoded no
// larger than the space the item fills (in physical pixels times `pixelRatioScale`, within the
// budget) and drawn like StoredMediaImage. `sourceWidth` and `sourceHeight`, when known, bound the
// decode by the image's own size before it is read. While a new size decodes the previous frame
// stays; an animated image plays while the item is visible.
class BoundedMediaImageItem : public QQuickItem {
  Q_OBJECT
  QML_NAMED_ELEMENT(BoundedMediaImage)
  Q_PROPERTY(QByteArray bytes READ bytes WRITE setBytes NOTIFY bytesChanged)
  Q_PROPERTY(Fit fit READ fit WRITE setFit NOTIFY layoutInputChanged)
  Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)
  Q_PROPERTY(qreal pixelRatioScale READ pixelRatioScale WRITE setPixelRatioScale NOTIFY layoutInputChanged)
  Q_PROPERTY(int maxDimension READ maxDimension WRITE setMaxDimension NOTIFY layoutInputChanged)
  Q_PROPERTY(qreal maxPixels READ maxPixels WRITE setMaxPixels NOTIFY layoutInputChanged)
  Q_PROPERTY(int sourceWidth READ sourceWidth WRITE setSourceWidth NOTIFY layoutInputChanged)
  Q_PROPERTY(int sourceHeight READ sourceHeight WRITE setSourceHeight NOTIFY layoutInputChanged)
  Q_PROPERTY(Status status READ status NOTIFY statusChanged)
  Q_PROPERTY(QSize frameSize READ frameSize NOTIFY frameChanged)

 public:
  enum Fit { Contain, Cover };
  Q_ENUM(Fit)
  enum Status { Loading, Ready, Failed };
  Q_ENUM(Status)

  explicit BoundedMediaImageItem(QQuickItem* parent = nullptr);
  ~BoundedMediaImageItem() override;

  QByteArray bytes() const { return _bytes; }
  void setBytes(const QByteArray& bytes);
  Fit fit() const { return _fit; }
  void setFit(Fit fit);
  qreal radius() const { return _radius; }
  void setRadius(qreal radius);
  qreal pixelRatioScale() const { return _pixelRatioScale; }
  void setPixelRatioScale(qreal scale);
  int maxDimension() const { return _maxDimension; }
  void setMaxDimension(int pixels);
  qreal maxPixels() const { return qreal(_maxPixels); }
  void setMaxPixels(qreal pixels);
  int sourceWidth() const { return _sourceWidth; }
  void setSourceWidth(int width);
  int sourceHeight() const { return _sourceHeight; }
  void setSourceHeight(int height);
  Status status() const { return _status; }
  QSize frameSize() const { return _frame ? _frame->image().size() : QSize(); }

  // The size it decodes at for a box of `display` physical pixels.
  QSize decodeBounds(QSizeF display) const;

 signals:
  void bytesChanged();
  void layoutInputChanged();
  void radiusChanged();
  void statusChanged();
  void frameChanged();

 protected:
  void componentComplete() override;
  void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
  void itemChange(ItemChange change, const ItemChangeData& value) override;
  void updatePolish() override;
  QSGNode* updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData* data) override;

 private:
  // What was last asked for: the same bytes object at the same bounds decodes nothing again.
  struct Decoded {
    const char* data = nullptr;
    qsizetype size = 0;
    QSize bounds;
    bool operator==(const Decoded&) const = default;
  };

  QCoro::Task<void> load(QByteArray bytes, MediaImageDecodeRequest request, MediaImageCancellationPtr cancellation);
  void requestLayout();
  void setStatus(Status status);
  void dropFrame();

  QByteArray _bytes;
  Fit _fit = Cover;
  qreal _radius = 0;
  qreal _pixelRatioScale = 1;
  int _maxDimension = 4096;
  qint64 _maxPixels = 4194304;
  int _sourceWidth = 0;
  int _sourceHeight = 0;
  Status _status = Loading;

  Decoded _decoded;
  MediaImageCancellationPtr _cancellation = std::make_shared<MediaImageCancellation>();
  MediaImageLeasePtr _frame;
  std::shared_ptr<async::TimerService> _timers;
  std::shared_ptr<MediaImageDecoding> _frames;
  std::unique_ptr<MediaImageAnimationController> _animation;
  MediaFramePainter _painter;
};

}  // namespace velmo::chats::media
