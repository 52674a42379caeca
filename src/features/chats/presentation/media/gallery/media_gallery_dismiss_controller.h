#pragma once

#include "features/chats/presentation/media/gallery/media_gallery_velocity.h"

#include <QObject>
#include <QPointF>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace velmo::chats::media {

// The gallery's swipe-to-dismiss on touch layouts: a vertical drag in either direction moves the
// page, and releasing it far enough (more than 0.22 of the screen height), or flung in the
// direction of the drag (more than 24 px and faster than 900 px/s), closes the gallery; otherwise
// the page returns to its place over 220 ms. A second pointer cancels the gesture. While the
// controls show, a drag that starts on the header or the caption is not tracked.
//
// QML feeds it the pointer events (positions in the page, times in milliseconds) and drives the
// return animation: after `returnRequested` it animates `returnProgress` from 0 to 1 (eased).
class MediaGalleryDismissController : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(qreal offsetX READ offsetX NOTIFY changed)
  Q_PROPERTY(qreal offsetY READ offsetY NOTIFY changed)
  Q_PROPERTY(bool dragging READ dragging NOTIFY changed)
  // 0 to 1: how far the page was dragged towards closing (|offset y| / screen height).
  Q_PROPERTY(qreal progress READ progress NOTIFY changed)
  Q_PROPERTY(qreal screenHeight READ screenHeight WRITE setScreenHeight NOTIFY geometryChanged)
  Q_PROPERTY(qreal topInset MEMBER _topInset NOTIFY geometryChanged)
  Q_PROPERTY(qreal textScale MEMBER _textScale NOTIFY geometryChanged)
  Q_PROPERTY(bool reducedMotion MEMBER _reducedMotion NOTIFY geometryChanged)
  Q_PROPERTY(qreal returnProgress READ returnProgress WRITE setReturnProgress NOTIFY returnProgressChanged)

 public:
  static constexpr int kMaxPointers = 10;
  static constexpr double kStartDistance = 10;
  static constexpr double kVerticalDominance = 1.25;
  static constexpr double kHorizontalDamping = 0.15;
  static constexpr double kCloseFraction = 0.22;
  static constexpr double kFlingDistance = 24;
  static constexpr double kFlingVelocity = 900;
  static constexpr int kReturnMs = 220;

  using QObject::QObject;

  qreal offsetX() const { return _offset.x(); }
  qreal offsetY() const { return _offset.y(); }
  QPointF offset() const { return _offset; }
  bool dragging() const { return _dragging; }
  qreal progress() const;
  qreal screenHeight() const { return _screenHeight; }
  void setScreenHeight(qreal height);
  qreal returnProgress() const { return _returnProgress; }
  void setReturnProgress(qreal progress);
  int pointerCount() const { return _pointers; }
  bool isReturning() const { return _return.has_value(); }
  // Whether the haptic of this gesture was given (desktop builds have none to play).
  bool hapticGiven() const { return _hapticGiven; }

  // A pointer went down. `enabled`: not interacting with a video control, not zoomed and on a
  // touch layout. `captionHeight`: the room the caption takes at the bottom.
  Q_INVOKABLE void start(qreal x, qreal y, qreal timeMs, bool controlsVisible, bool enabled, qreal captionHeight);
  Q_INVOKABLE void move(qreal x, qreal y, qreal timeMs, bool zoomed);
  Q_INVOKABLE void end();
  Q_INVOKABLE void cancel();
  // The pointers were taken away (the system cancelled them).
  Q_INVOKABLE void cancelPointers();
  // Nothing moves or notifies afterwards.
  Q_INVOKABLE void dispose();

 signals:
  void changed();
  void geometryChanged();
  void returnProgressChanged();
  // The gesture closes the gallery.
  void closeRequested();
  // Run the return animation now (returnProgress 0 → 1 over 220 ms, decelerating).
  void returnRequested();
  // The drag went past the closing distance for the first time in this gesture.
  void hapticRequested();

 private:
  void settle();
  void setOffset(QPointF offset, bool dragging);

  QPointF _offset{0, 0};
  std::optional<QPointF> _startPoint;
  std::optional<MediaGalleryVelocityTracker> _tracker;
  int _pointers = 0;
  bool _dragging = false;
  bool _hapticGiven = false;
  bool _disposed = false;
  qreal _screenHeight = 0;
  qreal _topInset = 0;
  qreal _textScale = 1;
  bool _reducedMotion = false;
  std::optional<QPointF> _return;  // where the return animation started
  qreal _returnProgress = 0;
};

}  // namespace velmo::chats::media
