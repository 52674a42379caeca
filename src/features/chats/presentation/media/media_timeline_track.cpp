/*
 * Keeps the value of a timeline and draws it. Pointer calls run from press() through move() to
 * release() or cancel() and work on `_drag`, which takes precedence over `_value` while it is set.
 * A choice is only emitted: `_value` stays until the owner sets it. Bars are derived from the
 * samples and the width, and are recomputed when either changes.
 */
#include "features/chats/presentation/media/media_timeline_track.h"

#include "features/chats/presentation/media/rules/media_playback_rules.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace velmo::chats::media {

namespace {

// NaN is caught first, because std::clamp would hand it back unchanged.
double unit(double value) { return std::isnan(value) ? 0 : std::clamp(value, 0.0, 1.0); }

}  // namespace

MediaTimelineTrack::MediaTimelineTrack(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setAntialiasing(true);
}

void MediaTimelineTrack::setValue(double value) {
  if (value == _value) return;
  _value = value;
  emit valueChanged();
  emit shownChanged();
  update();
}

void MediaTimelineTrack::setSamples(const QList<double>& samples) {
  if (samples == _samples) return;
  _samples = samples;
  emit samplesChanged();
  updateBars();
}

void MediaTimelineTrack::setActiveColor(const QColor& color) {
  if (color == _active) return;
  _active = color;
  emit colorsChanged();
  update();
}

void MediaTimelineTrack::setInactiveColor(const QColor& color) {
  if (color == _inactive) return;
  _inactive = color;
  emit colorsChanged();
  update();
}

void MediaTimelineTrack::setInteractive(bool interactive) {
  if (interactive == _interactive) return;
  _interactive = interactive;
  // An unfinished drag ends without a choice; release() then finds no drag and does nothing.
  if (!interactive) cancel();
  emit interactiveChanged();
}

double MediaTimelineTrack::shown() const { return unit(_drag.value_or(_value)); }

void MediaTimelineTrack::setDrag(std::optional<double> drag) {
  if (drag == _drag) return;
  _drag = drag;
  // Also announces `dragging`, so it is emitted even when the drag starts exactly at the current
  // value.
  emit shownChanged();
  update();
}

void MediaTimelineTrack::press(double x) {
  if (!_interactive) return;
  emit interaction(true);
  move(x);
  // move() sets nothing while the width is 0. The drag then starts at the shown value, so that
  // release() or cancel() still finds one and emits the closing interaction(false).
  if (!_drag) setDrag(shown());
}

void MediaTimelineTrack::move(double x) {
  if (!_interactive || width() <= 0) return;
  setDrag(unit(x / width()));
}

void MediaTimelineTrack::release() {
  if (!_drag) return;
  const double chosenValue = *_drag;
  // The drag is cleared before the signals, so their receivers already see the track at rest; the
  // chosen value was copied for that reason.
  setDrag(std::nullopt);
  emit interaction(false);
  // Checked again, since a receiver of the signal above may have switched interaction off.
  if (_interactive) emit chosen(chosenValue);
}

void MediaTimelineTrack::cancel() {
  if (!_drag) return;
  setDrag(std::nullopt);
  emit interaction(false);
}

bool MediaTimelineTrack::key(int key) {
  if (!_interactive) return false;
  const std::optional<double> target = timelineKeyTarget(key, shown());
  if (!target) return false;
  emit chosen(*target);
  return true;
}

void MediaTimelineTrack::step(int direction) {
  if (!_interactive) return;
  // Any direction that is not positive steps down. The result stays within 0..1, so a step up from
  // 0.98 chooses 1.
  emit chosen(unit(shown() + (direction > 0 ? kTimelineStep : -kTimelineStep)));
}

QString MediaTimelineTrack::percent(double value) const { return timelinePercent(value); }

void MediaTimelineTrack::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
  QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
  if (newGeometry.width() != oldGeometry.width()) updateBars();
}

void MediaTimelineTrack::updateBars() {
  QList<double> bars = _samples.isEmpty() ? QList<double>() : timelineBarAmplitudes(_samples, width());
  if (bars != _bars) {
    _bars = std::move(bars);
    emit barsChanged();
  }
  update();
}

void MediaTimelineTrack::paint(QPainter* painter) {
  const double w = width();
  const double h = height();
  const double mid = h / 2;
  const double value = shown();
  painter->setRenderHint(QPainter::Antialiasing);
  QPen pen(_inactive, 3, Qt::SolidLine, Qt::RoundCap);
  if (_bars.isEmpty()) {
    painter->setPen(pen);
    painter->drawLine(QPointF(0, mid), QPointF(w, mid));
    pen.setColor(_active);
    painter->setPen(pen);
    painter->drawLine(QPointF(0, mid), QPointF(w * value, mid));
    painter->setPen(Qt::NoPen);
    painter->setBrush(_active);
    const double radius = dragging() ? 6 : 5;
    painter->drawEllipse(QPointF(w * value, mid), radius, radius);
    return;
  }
  const auto n = double(_bars.size());
  // Leaves room above and below the bars and caps them: at height 40 the reach is 24, and an
  // amplitude of 0.5 gives a bar 14 long. The added 2 keeps silent bars visible.
  const double reach = std::min(h - 12, 24.0);
  for (qsizetype i = 0; i < _bars.size(); ++i) {
    const double x = w / n * (double(i) + 0.5);
    const double length = _bars[i] * reach + 2;
    // A bar turns active when the value reaches its centre: with 4 bars the centres lie at 0.125,
    // 0.375, 0.625 and 0.875, so a value of 0.5 colours two.
    pen.setColor((double(i) + 0.5) / n <= value ? _active : _inactive);
    painter->setPen(pen);
    painter->drawLine(QPointF(x, mid - length / 2), QPointF(x, mid + length / 2));
  }
}

}  // namespace velmo::chats::media

#include "moc_media_timeline_track.cpp"
