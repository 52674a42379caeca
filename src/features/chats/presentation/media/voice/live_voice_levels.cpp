/*
 * Paints a list of levels as round-capped strokes. The setters store a value, signal it and
 * schedule a repaint; `paint()` then works out the bars from the item's current size.
 */
#include "features/chats/presentation/media/voice/live_voice_levels.h"

#include "features/chats/presentation/media/voice/live_voice_bars.h"

#include <QPainter>
#include <QPen>

namespace velmo::chats {

LiveVoiceLevels::LiveVoiceLevels(QQuickItem* parent) : QQuickPaintedItem(parent) { setAntialiasing(true); }

// A separately stored list with equal values still counts as new, while two empty lists count as
// the same.
void LiveVoiceLevels::setLevels(const QList<double>& levels) {
  // The recording publishes a new list for each new level: comparing the shared data is enough.
  if (levels.isSharedWith(_levels) || (levels.isEmpty() && _levels.isEmpty())) return;
  _levels = levels;
  emit levelsChanged();
  update();
}

void LiveVoiceLevels::setColor(const QColor& color) {
  if (color == _color) return;
  _color = color;
  emit colorChanged();
  update();
}

void LiveVoiceLevels::paint(QPainter* painter) {
  QPen pen(_color, LiveVoiceBars::kStroke);
  pen.setCapStyle(Qt::RoundCap);
  painter->setPen(pen);
  painter->drawLines(LiveVoiceBars::lines(_levels, size()));
}

}  // namespace velmo::chats

#include "moc_live_voice_levels.cpp"
