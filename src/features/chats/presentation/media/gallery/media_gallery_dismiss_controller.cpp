/*
 * Turns pointer events into a drag offset for the page and decides on release between closing and
 * returning. `start()` records the origin, `move()` measures from it once the drag is clearly
 * vertical, and `end()` either asks to close or hands over to `settle()`. The return is shared
 * with QML: `settle()` stores the starting offset and QML feeds `setReturnProgress()` until it
 * reaches 1.
 */
#include "features/chats/presentation/media/gallery/media_gallery_dismiss_controller.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>

namespace velmo::chats::media {

qreal MediaGalleryDismissController::progress() const {
  // No height is known before the first layout, and this avoids dividing by zero. A drag of 200 on
  // a height of 800 gives 0.25, up or down.
  if (_screenHeight <= 0) return 0;
  return std::clamp(std::abs(_offset.y()) / _screenHeight, 0.0, 1.0);
}

void MediaGalleryDismissController::setScreenHeight(qreal height) {
  if (qFuzzyCompare(height, _screenHeight)) return;
  _screenHeight = height;
  emit geometryChanged();
  emit changed();
}

void MediaGalleryDismissController::setOffset(QPointF offset, bool dragging) {
  _offset = offset;
  _dragging = dragging;
  if (!_disposed) emit changed();
}

void MediaGalleryDismissController::start(qreal x, qreal y, qreal timeMs, bool controlsVisible, bool enabled,
                                          qreal captionHeight) {
  if (_disposed) return;
  _pointers = std::min(_pointers + 1, kMaxPointers);
  if (_pointers > 1 || !enabled) {
    cancel();
    return;
  }
  if (controlsVisible) {
    // The header's band: its padding and two lines of text, at least one button high.
    const qreal headerEnd =
        _topInset + 24 + std::max(_textScale * 16 + _textScale * 12 * 1.4 + 4, 48.0);
    const qreal captionStart = _screenHeight - captionHeight;
    if (y < headerEnd || y > captionStart) return;
  }
  // Touching the page stops a running return: later progress values find no starting offset and
  // leave the page alone.
  _return.reset();
  _startPoint = QPointF(x, y);
  _tracker.emplace();
  _tracker->add(timeMs, QPointF(x, y));
  _hapticGiven = false;
}

void MediaGalleryDismissController::move(qreal x, qreal y, qreal timeMs, bool zoomed) {
  if (_disposed || !_startPoint || _pointers != 1 || zoomed) return;
  if (_tracker) _tracker->add(timeMs, QPointF(x, y));
  const QPointF delta = QPointF(x, y) - *_startPoint;
  if (!_dragging) {
    // Applies until the drag is recognised: 10 across and 12 down is refused (12.5 needed), 13
    // down passes. Afterwards the page follows even back towards its origin.
    if (std::abs(delta.y()) < kStartDistance || std::abs(delta.y()) < kVerticalDominance * std::abs(delta.x())) return;
  }
  setOffset(QPointF(delta.x() * kHorizontalDamping, delta.y()), true);
  if (!_hapticGiven && std::abs(delta.y()) > kCloseFraction * _screenHeight) {
    _hapticGiven = true;
    emit hapticRequested();
  }
}

void MediaGalleryDismissController::end() {
  if (_disposed) return;
  _pointers = std::clamp(_pointers - 1, 0, kMaxPointers);
  _startPoint.reset();
  if (!_dragging) return;
  const double vy = _tracker ? _tracker->velocity().y() : 0;
  const double dy = _offset.y();
  const bool far = std::abs(dy) > kCloseFraction * _screenHeight;
  // The signs must agree: 30 px down, released at 1000 px/s downwards, closes, while flicking back
  // up at that speed returns the page.
  const bool flung = std::abs(dy) > kFlingDistance && std::abs(vy) > kFlingVelocity && (vy > 0) == (dy > 0);
  if (far || flung) {
    // The page fades out from where it was dragged: offset and dragging stay.
    emit closeRequested();
    return;
  }
  settle();
}

void MediaGalleryDismissController::cancel() {
  if (_disposed) return;
  _startPoint.reset();
  settle();
}

void MediaGalleryDismissController::cancelPointers() {
  // `cancel()` leaves the count alone, so it is cleared here; a stale count would make the next
  // touch look like a second pointer.
  _pointers = 0;
  cancel();
}

void MediaGalleryDismissController::dispose() {
  _disposed = true;
  _return.reset();
}

void MediaGalleryDismissController::settle() {
  if (!_dragging && _offset.isNull()) return;
  _return.reset();
  if (_reducedMotion) {
    setOffset(QPointF(0, 0), false);
    return;
  }
  _return = _offset;
  _returnProgress = 0;
  emit returnRequested();
}

void MediaGalleryDismissController::setReturnProgress(qreal progress) {
  _returnProgress = progress;
  emit returnProgressChanged();
  if (_disposed || !_return) return;
  // Clamped against easing that overshoots. From an offset of 100, progress 0.25 leaves 75;
  // `_dragging` is cleared only when the return completes.
  const qreal remaining = 1 - std::clamp(progress, 0.0, 1.0);
  if (progress >= 1) {
    _return.reset();
    setOffset(QPointF(0, 0), false);
    return;
  }
  setOffset(*_return * remaining, _dragging);
}

}  // namespace velmo::chats::media

#include "moc_media_gallery_dismiss_controller.cpp"
