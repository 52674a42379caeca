#pragma once

#include "core/async/timers.h"
#include "core/state/providers.h"
#include "features/chats/presentation/media/media_frame_painter.h"
#include "features/chats/presentation/media/media_screen_presence.h"
#include "features/chats/presentation/media/stored_media_image_controller.h"

#include <QImage>
#include <QQuickItem>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace velmo::chats::media {

// StoredMediaImage: an image attachment from the attachment store, decoded at the size this item
// shows it at (its size in physical pixels times `pixelRatioScale`), the stored thumbnail first.
// Animated GIF and WebP images play while the item is on screen (shown, in view, not under the
// gallery, its window not minimised) and `animationsEnabled` holds; elsewhere they stay on their
// frame and cost nothing. Taken out of its window, the item lets its frame go at once.
// The item draws the frame itself (contain or cover, with rounded corners of `radius`); while it
// has no frame, `status` tells the caller whether to show a placeholder or a failure.
//
//   StoredMediaImage { attachment: tile.attachment; fit: StoredMediaImage.Cover; radius: 12 }
//
// `attachment` is a MessageAttachmentPtr handed through QML; `repository` (optional) names the
// attachment store to read from, else the signed-in account's store is used.
class StoredMediaImageItem : public QQuickItem {
  Q_OBJECT
  QML_NAMED_ELEMENT(StoredMediaImage)
  Q_PROPERTY(QVariant attachment READ attachment WRITE setAttachment NOTIFY attachmentChanged)
  Q_PROPERTY(QVariant repository READ repository WRITE setRepository NOTIFY repositoryChanged)
  Q_PROPERTY(Fit fit READ fit WRITE setFit NOTIFY fitChanged)
  Q_PROPERTY(Resolution resolution READ resolution WRITE setResolution NOTIFY resolutionChanged)
  Q_PROPERTY(qreal pixelRatioScale READ pixelRatioScale WRITE setPixelRatioScale NOTIFY pixelRatioScaleChanged)
  Q_PROPERTY(int maxDimension READ maxDimension WRITE setMaxDimension NOTIFY budgetChanged)
  Q_PROPERTY(qreal maxPixels READ maxPixels WRITE setMaxPixels NOTIFY budgetChanged)
  Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)
  Q_PROPERTY(bool animationsEnabled READ animationsEnabled WRITE setAnimationsEnabled NOTIFY animationsEnabledChanged)
  Q_PROPERTY(Status status READ status NOTIFY statusChanged)
  // The size of the shown frame in pixels (empty without one).
  Q_PROPERTY(QSize frameSize READ frameSize NOTIFY frameChanged)
  Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY statusChanged)

 public:
  enum Fit { Contain, Cover };
  Q_ENUM(Fit)
  enum Resolution { Thumbnail, Adaptive };
  Q_ENUM(Resolution)
  enum Status { Loading, Ready, Failed };
  Q_ENUM(Status)

  explicit StoredMediaImageItem(QQuickItem* parent = nullptr);
  ~StoredMediaImageItem() override;

  QVariant attachment() const { return _attachment; }
  void setAttachment(const QVariant& attachment);
  QVariant repository() const { return _repository; }
  void setRepository(const QVariant& repository);
  Fit fit() const { return _fit; }
  void setFit(Fit fit);
  Resolution resolution() const { return _resolution; }
  void setResolution(Resolution resolution);
  qreal pixelRatioScale() const { return _pixelRatioScale; }
  void setPixelRatioScale(qreal scale);
  int maxDimension() const { return _maxDimension; }
  void setMaxDimension(int pixels);
  qreal maxPixels() const { return qreal(_maxPixels); }
  void setMaxPixels(qreal pixels);
  qreal radius() const { return _radius; }
  void setRadius(qreal radius);
  bool animationsEnabled() const { return _animationsEnabled; }
  void setAnimationsEnabled(bool enabled);
  Status status() const { return _status; }
  QSize frameSize() const;
  QString errorMessage() const;

  // The controller behind the item (null before the item is complete), for tests.
  const StoredMediaImageController* controller() const { return _controller.get(); }

 signals:
  void attachmentChanged();
  void repositoryChanged();
  void fitChanged();
  void resolutionChanged();
  void pixelRatioScaleChanged();
  void budgetChanged();
  void radiusChanged();
  void animationsEnabledChanged();
  void statusChanged();
  void frameChanged();

 protected:
  void componentComplete() override;
  void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
  void itemChange(ItemChange change, const ItemChangeData& value) override;
  void updatePolish() override;
  QSGNode* updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData* data) override;

 private:
  void subscribe();
  void requestLayout();
  void controllerChanged();
  void updateStatus();
  void updateAnimations();
  void followPresence();
  void presenceChanged();

  QVariant _attachment;
  QVariant _repository;
  Fit _fit = Contain;
  Resolution _resolution = Adaptive;
  qreal _pixelRatioScale = 1;
  int _maxDimension = 4096;
  qint64 _maxPixels = 4194304;
  qreal _radius = 0;
  bool _animationsEnabled = true;
  Status _status = Loading;

  state::ProviderScope* _scope = nullptr;
  state::Subscription<std::shared_ptr<MediaImageCoordinator>> _coordinator;
  state::Subscription<QString> _account;
  std::shared_ptr<async::TimerService> _timers;
  std::unique_ptr<StoredMediaImageController> _controller;

  MediaScreenPresence _presence{*this, [this] { presenceChanged(); }};
  MediaFramePainter _painter;
};

}  // namespace velmo::chats::media
