/*
 * Zooms and pans content inside a viewport by holding one content point in place. Gestures and
 * wheel steps find the content point under the pointer, choose a limited scale, then derive the
 * translation that puts the point back and pass it through bounded(). startGesture must run before
 * updateGesture, which reads the scale and point it stored. toggleTarget and resize only return a
 * transform and leave applying it to the caller.
 */
#include "features/chats/presentation/media/rules/media_zoom.h"

#include <algorithm>
#include <cmath>

namespace velmo::chats::media {

namespace {

// The wheel distance, in logical pixels, that changes the scale by a factor of e.
constexpr double kWheelPixelsPerE = 200;

double boundedScale(double scale) { return std::clamp(scale, MediaZoom::kMinimumScale, MediaZoom::kMaximumScale); }

// Into [lowest, 0]; lowest is never above 0 because the scale is never below 1.
double boundedAxis(double value, double lowest) { return std::clamp(value, std::min(lowest, 0.0), 0.0); }

}  // namespace

bool MediaZoomTransform::zoomed() const { return scale > MediaZoom::kZoomedThreshold; }

MediaZoomTransform MediaZoomTransform::interpolate(const MediaZoomTransform& from, const MediaZoomTransform& to,
                                                   double t) {
  return {from.scale + (to.scale - from.scale) * t, from.translation + (to.translation - from.translation) * t};
}

void MediaZoom::reset() { _transform = {}; }

// A viewport 400 wide at scale 2.5 lets x run from -600 to 0.
MediaZoomTransform MediaZoom::bounded(QPointF offset, double scale) const {
  return {scale, QPointF(boundedAxis(offset.x(), _viewport.width() * (1 - scale)),
                         boundedAxis(offset.y(), _viewport.height() * (1 - scale)))};
}

void MediaZoom::startGesture(QPointF focal) {
  _gestureStartScale = _transform.scale;
  _gestureContentFocal = _transform.toContent(focal);
}

void MediaZoom::updateGesture(QPointF focal, double gestureScale) {
  const double scale = boundedScale(_gestureStartScale * gestureScale);
  // Uses the limited scale, not the raw product, so the content does not drift once a pinch passes
  // 1 or 5.
  _transform = bounded(focal - _gestureContentFocal * scale, scale);
}

void MediaZoom::scrollZoom(QPointF position, double dy) {
  const QPointF content = _transform.toContent(position);
  // From scale 1, a dy of -200 gives about 2.72.
  const double scale = boundedScale(_transform.scale * std::exp(-dy / kWheelPixelsPerE));
  _transform = bounded(position - content * scale, scale);
}

MediaZoomTransform MediaZoom::toggleTarget(QPointF position) const {
  if (_transform.zoomed()) return {};
  // Treats the view as unscaled: a tap at x = 100 gives -150, and 100 × 2.5 - 150 is 100 again.
  return bounded(position * (1 - kDoubleTapScale), kDoubleTapScale);
}

std::optional<MediaZoomTransform> MediaZoom::resize(QSizeF size) {
  if (size == _viewport) return std::nullopt;
  const QSizeF previous = _viewport;
  _viewport = size;
  const auto finite = [](QSizeF s) { return std::isfinite(s.width()) && std::isfinite(s.height()); };
  // The new size is already stored, so the first layout just records the viewport.
  if (previous.width() <= 0 || previous.height() <= 0 || !finite(previous) || !finite(size)) return std::nullopt;
  const double scale = _transform.scale;
  // The fraction of the content's width and height that sat at the viewport's centre.
  const double fx = ((previous.width() / 2 - _transform.translation.x()) / scale) / previous.width();
  const double fy = ((previous.height() / 2 - _transform.translation.y()) / scale) / previous.height();
  // Width 400, scale 2 and x = -200 give fx = 0.5; at width 600 x becomes -300.
  return bounded(QPointF(size.width() * (0.5 - fx * scale), size.height() * (0.5 - fy * scale)), scale);
}

int MediaZoom::refinementScale(double scale) {
  return int(std::clamp(std::ceil(scale), kMinimumScale, kMaximumScale));
}

}  // namespace velmo::chats::media
