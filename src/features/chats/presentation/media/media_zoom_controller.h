#pragma once

#include "core/async/debouncer.h"
#include "core/async/lifetime.h"
#include "core/async/timers.h"
#include "features/chats/presentation/media/rules/media_zoom.h"

#include <QObject>
#include <QQmlParserStatus>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace velmo::chats::media {

// The decisions of the zoomable image: its transform under pinches, drags, the wheel, double taps
// and the accessibility zoom, the animated double-tap zoom, re-centring on resize, the sharper
// decode once the scale rests, telling a single tap from a double one, and starting over for
// another attachment. QML feeds it the handlers' events and applies `scale` and the translation.
class MediaZoomController : public QObject, public QQmlParserStatus {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus)
  Q_PROPERTY(QVariant attachment READ attachment WRITE setAttachment NOTIFY attachmentChanged)
  Q_PROPERTY(qreal viewportWidth READ viewportWidth WRITE setViewportWidth NOTIFY viewportChanged)
  Q_PROPERTY(qreal viewportHeight READ viewportHeight WRITE setViewportHeight NOTIFY viewportChanged)
  // The platform asks for reduced motion: zooms jump instead of animating.
  Q_PROPERTY(bool reducedMotion READ reducedMotion WRITE setReducedMotion NOTIFY reducedMotionChanged)
  Q_PROPERTY(qreal scale READ scale NOTIFY transformChanged)
  Q_PROPERTY(qreal translateX READ translateX NOTIFY transformChanged)
  Q_PROPERTY(qreal translateY READ translateY NOTIFY transformChanged)
  Q_PROPERTY(bool zoomed READ zoomed NOTIFY zoomedChanged)
  // 1 to 5: how many times sharper than the view's own size the image is decoded.
  Q_PROPERTY(int refinementScale READ refinementScale NOTIFY refinementScaleChanged)
  // The attachment's file name (empty without one).
  Q_PROPERTY(QString fileName READ fileName NOTIFY attachmentChanged)
  // Driven from 0 to 1 by the view's animation after `animationRequested` (already eased).
  Q_PROPERTY(qreal animationProgress READ animationProgress WRITE setAnimationProgress NOTIFY animationProgressChanged)

 public:
  explicit MediaZoomController(QObject* parent = nullptr);
  ~MediaZoomController() override;

  // Tests give their own timers; otherwise the provider scope's timers are used.
  void setTimerService(std::shared_ptr<async::TimerService> timers);

  QVariant attachment() const { return _attachment; }
  void setAttachment(const QVariant& attachment);
  qreal viewportWidth() const { return _viewport.width(); }
  void setViewportWidth(qreal width);
  qreal viewportHeight() const { return _viewport.height(); }
  void setViewportHeight(qreal height);
  bool reducedMotion() const { return _reducedMotion; }
  void setReducedMotion(bool reduced);
  qreal scale() const { return _zoom.transform().scale; }
  qreal translateX() const { return _zoom.transform().translation.x(); }
  qreal translateY() const { return _zoom.transform().translation.y(); }
  bool zoomed() const { return _zoomed; }
  int refinementScale() const { return _refinementScale; }
  QString fileName() const;
  qreal animationProgress() const { return _animationProgress; }
  void setAnimationProgress(qreal progress);
  bool isAnimating() const { return _tween.has_value(); }
  const MediaZoomTransform& transform() const { return _zoom.transform(); }

  // A pinch or a drag (scale 1) begins and moves; positions in the view's coordinates.
  Q_INVOKABLE void startGesture(qreal x, qreal y);
  Q_INVOKABLE void updateGesture(qreal x, qreal y, qreal gestureScale);
  // A wheel event at (x, y): the vertical pixel delta when the device gives one, else the angle
  // delta (120 per notch, a notch counting as 50 logical pixels).
  Q_INVOKABLE void wheel(qreal x, qreal y, qreal angleDeltaY, qreal pixelDeltaY);
  // The scroll distance in logical pixels (negative: up, which zooms in).
  Q_INVOKABLE void scrollZoom(qreal x, qreal y, qreal dy);
  // A first tap: it counts as a single tap unless a second one follows within the platform's
  // double-click interval.
  Q_INVOKABLE void tap(qreal x, qreal y);
  // A second tap: zooms to 2.5 around it, or back when zoomed.
  Q_INVOKABLE void doubleTap(qreal x, qreal y);
  // The accessibility zoom: as a double tap at the centre.
  Q_INVOKABLE void zoomFromCenter();
  // The same zoom in one direction only (the accessibility increase and decrease, the gallery's
  // zoom keys): in when not zoomed, out (back to the whole picture) when zoomed; else nothing.
  Q_INVOKABLE void zoomIn();
  Q_INVOKABLE void zoomOut();

  void classBegin() override {}
  void componentComplete() override;

  static constexpr int kRefinementDelayMs = 120;

 signals:
  void attachmentChanged();
  void viewportChanged();
  void reducedMotionChanged();
  void transformChanged();
  void zoomedChanged();
  void refinementScaleChanged();
  void animationProgressChanged();
  // Every change of the transform, with its scale.
  void scaleReported(qreal scale);
  // The view should run its zoom animation (animationProgress 0 → 1) now.
  void animationRequested();
  // A single tap, once a double tap is ruled out.
  void tapped();

 private:
  void toggleZoom();
  void setTransform(const MediaZoomTransform& transform);
  void stopAnimation();
  void setViewport(QSizeF size);
  void resizeViewport();
  void scheduleRefinement();
  void setRefinementScale(int scale);
  void reset();

  QVariant _attachment;
  QString _attachmentId;
  QSizeF _viewport{0, 0};
  bool _resizePending = false;
  bool _reducedMotion = false;
  MediaZoom _zoom;
  bool _zoomed = false;
  int _refinementScale = 1;
  QPointF _doubleTapPosition{0, 0};
  struct Tween {
    MediaZoomTransform from;
    MediaZoomTransform to;
  };
  std::optional<Tween> _tween;
  qreal _animationProgress = 0;
  std::shared_ptr<async::TimerService> _timers;
  std::unique_ptr<async::Debouncer> _refinement;
  async::TimerHandle _singleTap;
  async::LifetimeGuard _lifetime;  // last: goes stale first
};

}  // namespace velmo::chats::media
