/*
 * Turns pointer, wheel and tap events into one transform, held by `_zoom`, and tells the view
 * about each change. Gestures, animation steps and resizes pass through setTransform, which also
 * updates `zoomed` and plans the sharper decode; reset does the same work at once for another
 * image. A toggled zoom only stores its two ends and asks the view to drive `animationProgress`.
 * Single taps and the delayed decode need a timer service, given by setTimerService or picked in
 * componentComplete.
 */
#include "features/chats/presentation/media/media_zoom_controller.h"

#include "core/async/event_loop.h"
#include "core/platform/platform_providers.h"
#include "core/services/qml_scope.h"
#include "features/chats/presentation/media/media_refs.h"

#include <QGuiApplication>
#include <QStyleHints>

namespace velmo::chats::media {

namespace {

// Logical pixels of one wheel notch (an angle delta of 120).
constexpr qreal kPixelsPerNotch = 50;
constexpr qreal kAnglePerNotch = 120;

}  // namespace

MediaZoomController::MediaZoomController(QObject* parent) : QObject(parent) {}

MediaZoomController::~MediaZoomController() = default;

void MediaZoomController::setTimerService(std::shared_ptr<async::TimerService> timers) {
  _singleTap.cancel();
  // The debouncer was built on the old service, so it goes before that service is replaced.
  _refinement.reset();
  _timers = std::move(timers);
  if (_timers) _refinement = std::make_unique<async::Debouncer>(*_timers, kRefinementDelayMs);
}

void MediaZoomController::componentComplete() {
  // Timers given before completion are kept.
  if (_timers) return;
  state::ProviderScope* scope = services::providerScopeOrWarn(this, "MediaZoomController");
  std::shared_ptr<async::TimerService> timers = scope ? scope->read(platform::timerServiceProvider) : nullptr;
  // With no scope, or no timers in it, Qt's own timers serve.
  setTimerService(timers ? std::move(timers) : std::make_shared<async::QtTimerService>());
}

void MediaZoomController::setAttachment(const QVariant& attachment) {
  const MessageAttachmentPtr value = attachmentFrom(attachment);
  const QString id = value ? value->localId().value_or(QString()) : QString();
  _attachment = attachment;
  // Another image starts unzoomed and at its own size.
  if (id != _attachmentId) {
    _attachmentId = id;
    reset();
  }
  emit attachmentChanged();
}

QString MediaZoomController::fileName() const {
  const MessageAttachmentPtr value = attachmentFrom(_attachment);
  return value ? value->name() : QString();
}

void MediaZoomController::setViewportWidth(qreal width) { setViewport(QSizeF(width, _viewport.height())); }

void MediaZoomController::setViewportHeight(qreal height) { setViewport(QSizeF(_viewport.width(), height)); }

void MediaZoomController::setViewport(QSizeF size) {
  if (size == _viewport) return;
  _viewport = size;
  emit viewportChanged();
  // Width and height arrive one by one during a layout pass: the new size is taken once the
  // pass is over.
  if (_resizePending) return;
  // Holds until resizeViewport runs, which reads `_viewport` only then: width 800 and then height
  // 600 post one task, and it sees 800 by 600.
  _resizePending = true;
  // The token goes stale with the controller, so a task that runs after its end does nothing.
  async::postToCurrentThread([this, alive = _lifetime.token()] {
    if (alive) resizeViewport();
  });
}

void MediaZoomController::resizeViewport() {
  _resizePending = false;
  const std::optional<MediaZoomTransform> moved = _zoom.resize(_viewport);
  if (!moved) return;
  stopAnimation();
  setTransform(*moved);
}

void MediaZoomController::setReducedMotion(bool reduced) {
  if (reduced == _reducedMotion) return;
  _reducedMotion = reduced;
  emit reducedMotionChanged();
}

void MediaZoomController::setAnimationProgress(qreal progress) {
  _animationProgress = progress;
  emit animationProgressChanged();
  if (!_tween) return;
  // The copy is needed because the last step empties `_tween` before its ends are used. That way
  // isAnimating is already false when the final transformChanged goes out.
  const Tween tween = *_tween;
  if (progress >= 1) _tween.reset();
  setTransform(MediaZoomTransform::interpolate(tween.from, tween.to, std::clamp(progress, 0.0, 1.0)));
}

void MediaZoomController::startGesture(qreal x, qreal y) {
  stopAnimation();
  _zoom.startGesture(QPointF(x, y));
}

void MediaZoomController::updateGesture(qreal x, qreal y, qreal gestureScale) {
  _zoom.updateGesture(QPointF(x, y), gestureScale);
  setTransform(_zoom.transform());
}

// A notch away from the user has the angle delta 120, so dy is -120 / 120 * 50 = -50, which zooms
// in.
void MediaZoomController::wheel(qreal x, qreal y, qreal angleDeltaY, qreal pixelDeltaY) {
  // Qt's deltas are positive when the wheel turns away from the user (scrolling up).
  const qreal dy = pixelDeltaY != 0 ? -pixelDeltaY : -angleDeltaY / kAnglePerNotch * kPixelsPerNotch;
  scrollZoom(x, y, dy);
}

void MediaZoomController::scrollZoom(qreal x, qreal y, qreal dy) {
  stopAnimation();
  _zoom.scrollZoom(QPointF(x, y), dy);
  setTransform(_zoom.transform());
}

void MediaZoomController::tap(qreal, qreal) {
  if (!_timers) return;
  // The handle is kept so that doubleTap can cancel the timer before `tapped` is emitted.
  _singleTap = _timers->start(QGuiApplication::styleHints()->mouseDoubleClickInterval(), [this] { emit tapped(); });
}

void MediaZoomController::doubleTap(qreal x, qreal y) {
  _singleTap.cancel();
  _doubleTapPosition = QPointF(x, y);
  toggleZoom();
}

void MediaZoomController::zoomFromCenter() {
  _doubleTapPosition = QPointF(_viewport.width() / 2, _viewport.height() / 2);
  toggleZoom();
}

void MediaZoomController::zoomIn() {
  if (!_zoomed) zoomFromCenter();
}

void MediaZoomController::zoomOut() {
  if (_zoomed) zoomFromCenter();
}

void MediaZoomController::toggleZoom() {
  stopAnimation();
  const MediaZoomTransform target = _zoom.toggleTarget(_doubleTapPosition);
  if (_reducedMotion) {
    setTransform(target);
    return;
  }
  // A new gesture, scroll or resize that moves the picture drops this tween, and later progress
  // values then change nothing in the transform.
  _tween = Tween{_zoom.transform(), target};
  // Set directly and not through the setter, which would already apply a first step.
  _animationProgress = 0;
  emit animationRequested();
}

void MediaZoomController::stopAnimation() { _tween.reset(); }

void MediaZoomController::setTransform(const MediaZoomTransform& transform) {
  _zoom.setTransform(transform);
  // Goes out before scheduleRefinement, so its listeners still read the former `zoomed` and
  // `refinementScale`.
  emit transformChanged();
  scheduleRefinement();
}

void MediaZoomController::scheduleRefinement() {
  emit scaleReported(scale());
  if (_zoom.transform().zoomed() != _zoomed) {
    _zoomed = _zoom.transform().zoomed();
    emit zoomedChanged();
  }
  if (!_refinement) return;
  const int target = MediaZoom::refinementScale(scale());
  if (target == _refinementScale) {
    // The scale came back to what is already decoded, so a change still waiting must not land.
    _refinement->cancel();
    return;
  }
  _refinement->call([this, target] { setRefinementScale(target); });
}

void MediaZoomController::setRefinementScale(int scale) {
  if (scale == _refinementScale) return;
  _refinementScale = scale;
  emit refinementScaleChanged();
}

void MediaZoomController::reset() {
  stopAnimation();
  _zoom.reset();
  // A target still waiting belongs to the former image and would otherwise replace the 1 set next.
  if (_refinement) _refinement->cancel();
  setRefinementScale(1);
  emit transformChanged();
  emit scaleReported(scale());
  if (_zoomed) {
    _zoomed = false;
    emit zoomedChanged();
  }
}

}  // namespace velmo::chats::media

#include "moc_media_zoom_controller.cpp"
