/*
 * Turns the newest levels into vertical lines centred in the strip, as many as its width holds; a
 * non-finite or negative size counts as zero.
 */
#include "features/chats/presentation/media/voice/live_voice_bars.h"

#include <algorithm>
#include <cmath>

namespace velmo::chats {

QList<QLineF> LiveVoiceBars::lines(const QList<double>& levels, QSizeF size) {
  const double width = std::isfinite(size.width()) ? std::max(0.0, size.width()) : 0.0;
  const double height = std::isfinite(size.height()) ? std::max(0.0, size.height()) : 0.0;
  const qsizetype count = std::max<qsizetype>(1, qsizetype(std::floor(width / kPitch)));
  const qsizetype taken = std::min(count, levels.size());
  const qsizetype first = levels.size() - taken;
  QList<QLineF> bars;
  bars.reserve(count);
  for (qsizetype i = 0; i < count; ++i) {
    // Negative for slots with no level yet. A width of 20 gives 5 slots: with 3 levels, slots 0
    // and 1 are blank and slot 2 takes the oldest.
    const qsizetype j = i + taken - count;
    const double level = j < 0 ? 0.0 : std::clamp(levels.at(first + j), 0.0, 1.0);
    const double bar = std::max(level * height, kMinHeight);
    // Half of `kStroke`, so the first bar's stroke starts at 0.
    const double x = kPitch * double(i) + 1.0;
    bars.append(QLineF(x, (height - bar) / 2.0, x, (height + bar) / 2.0));
  }
  return bars;
}

}  // namespace velmo::chats
