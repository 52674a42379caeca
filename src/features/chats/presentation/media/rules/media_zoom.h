#pragma once

// The transform of the zoomable image and the gestures that change it. The content (the image
// laid out to fill the viewport) is scaled uniformly, then translated: a point p of the content
// shows at p × scale + translation. The translation is always bounded so that the content never
// uncovers the viewport's edges; at scale 1 it is 0.

#include <QPointF>
#include <QSizeF>

#include <optional>

namespace velmo::chats::media {

struct MediaZoomTransform {
  double scale = 1;
  QPointF translation{};

  // The content point under a point of the viewport.
  QPointF toContent(QPointF view) const { return (view - translation) / scale; }
  // Above 1.02: the view counts as zoomed and one-finger drags pan it.
  bool zoomed() const;

  // The transform `t` of the way from `from` to `to` (0 gives `from`, 1 gives `to`), scale and
  // translation each in a straight line.
  static MediaZoomTransform interpolate(const MediaZoomTransform& from, const MediaZoomTransform& to, double t);

  friend bool operator==(const MediaZoomTransform&, const MediaZoomTransform&) = default;
};

// The transform of one viewport and the pinch, drag, wheel, double-tap and resize rules over it.
class MediaZoom {
 public:
  static constexpr double kMinimumScale = 1;
  static constexpr double kMaximumScale = 5;
  static constexpr double kZoomedThreshold = 1.02;
  static constexpr double kDoubleTapScale = 2.5;

  const MediaZoomTransform& transform() const { return _transform; }
  QSizeF viewport() const { return _viewport; }
  void setTransform(const MediaZoomTransform& transform) { _transform = transform; }
  // Back to the identity; the viewport stays.
  void reset();

  // Scale `scale` with the translation `offset` bounded to the viewport: each axis into
  // [side × (1 − scale), 0].
  MediaZoomTransform bounded(QPointF offset, double scale) const;

  // A pinch or drag begins with its focal point in the viewport: remembers the scale and the
  // content point under the focal point.
  void startGesture(QPointF focal);
  // The gesture moved: scale = start scale × `gestureScale` within 1..5, and the remembered content
  // point stays under the (new) focal point. A drag is a gesture of scale 1.
  void updateGesture(QPointF focal, double gestureScale);
  // A wheel step of `dy` logical pixels (negative: up) at `position`: the scale is multiplied by
  // e^(−dy / 200) within 1..5 around the content point under the pointer.
  void scrollZoom(QPointF position, double dy);
  // Where a double tap at `position` goes: back to the identity when zoomed, else 2.5 times
  // around the tapped point.
  MediaZoomTransform toggleTarget(QPointF position) const;

  // Remembers a new viewport size. When it differs from a previous, non-empty finite size, returns
  // the transform that keeps the content point at the old centre at the new centre (to apply once
  // the new size has been laid out); otherwise none.
  std::optional<MediaZoomTransform> resize(QSizeF size);

  // The scale of the sharper decode for a view scale: its ceiling within 1..5.
  static int refinementScale(double scale);

 private:
  MediaZoomTransform _transform{};
  QSizeF _viewport{0, 0};
  double _gestureStartScale = 1;
  QPointF _gestureContentFocal{0, 0};
};

}  // namespace velmo::chats::media
