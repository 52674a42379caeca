/*
 * Holds the calculations behind the playback controls as functions without state: labels, seeking,
 * timeline keys, muting, the layout of the action row and the bars of the timeline. Positions and
 * durations come in as microseconds and are cut to whole milliseconds before use, while places on
 * the timeline are fractions from 0 to 1.
 */
#include "features/chats/presentation/media/rules/media_playback_rules.h"

#include "features/chats/presentation/media/rules/media_labels.h"

#include <QtCore/qnamespace.h>

#include <algorithm>
#include <cmath>

namespace velmo::chats::media {

namespace {

constexpr qint64 kMillisecond = 1000;

// NaN needs its own check, since `std::clamp` would return it unchanged.
double clampUnit(double value) { return std::isnan(value) ? 0 : std::clamp(value, 0.0, 1.0); }

}  // namespace

QString playbackTimeLabel(qint64 position, qint64 duration) {
  const auto seconds = [](qint64 value) { return double(value / kMillisecond) / 1000.0; };
  return mediaDurationLabel(seconds(position)) + QStringLiteral(" / ") + mediaDurationLabel(seconds(duration));
}

QString playbackSpeedLabel(double rate) {
  const QString number = rate == std::trunc(rate) ? QString::number(qint64(rate)) : QString::number(rate);
  return number + QChar(0x00D7);
}

// Steps through 1, 1.5 and 2, then back to 1.
double nextPlaybackRate(double rate) { return rate >= 2 ? 1.0 : rate + 0.5; }

double playbackProgress(qint64 position, qint64 duration) {
  const qint64 total = duration / kMillisecond;
  // A duration under one millisecond, zero or negative counts as no progress, which also avoids
  // dividing by zero.
  if (total < 1) return 0;
  return clampUnit(double(position / kMillisecond) / double(total));
}

// The result is a whole number of milliseconds, given in microseconds: a quarter of 10,000,000 is
// 2500 ms, returned as 2,500,000.
qint64 playbackSeekTarget(qint64 duration, double fraction) {
  return qint64(std::llround(double(duration / kMillisecond) * clampUnit(fraction))) * kMillisecond;
}

QString timelinePercent(double value) { return QString::number(std::llround(clampUnit(value) * 100)) + u'%'; }

std::optional<double> timelineKeyTarget(int key, double shown) {
  switch (key) {
    case Qt::Key_Left:
      return clampUnit(shown - kTimelineStep);
    case Qt::Key_Right:
      return clampUnit(shown + kTimelineStep);
    case Qt::Key_Home:
      return 0.0;
    case Qt::Key_End:
      return 1.0;
    default:
      // No value means the key isn't one of the timeline's, unlike a target of 0.
      return std::nullopt;
  }
}

// Muting at 70 returns 0 and 70; calling it again with those returns 70 and 70. With nothing above
// 0 remembered, the sound comes back at 100.
MuteToggle toggleMute(double volume, double remembered) {
  if (volume > 0) return {0, volume};
  return {remembered > 0 ? remembered : 100.0, remembered};
}

// The volume control is decided first because it adds to the minimum. With no volume control, a
// speed label of 20, a fullscreen button, a target of 40 and a time label of 80, the minimum is 48
// + 52 + 8 + 40 = 148 and the full need 240. So 240 and up is one row, 148 up to 240 is stacked,
// and less is wrapped.
PlaybackActionsLayout playbackActionsLayout(const PlaybackActionsInput& input) {
  PlaybackActionsLayout layout;
  layout.volumeShown = input.immersive && input.desktop && input.width > 460;
  layout.speedWidth = std::max(48.0, input.speedLabelWidth + 32);
  layout.minimum = 48 + layout.speedWidth + 8;
  if (layout.volumeShown) layout.minimum += 64 + input.actionTarget;
  if (input.fullscreenButton) layout.minimum += input.actionTarget;
  layout.needed = layout.minimum + input.timeLabelWidth + 12;
  if (input.width >= layout.needed) {
    layout.mode = PlaybackActionsLayout::Mode::OneRow;
  } else if (layout.minimum <= input.width) {
    layout.mode = PlaybackActionsLayout::Mode::Stacked;
  } else {
    layout.mode = PlaybackActionsLayout::Mode::Wrapped;
  }
  return layout;
}

QList<double> timelineBarAmplitudes(const QList<double>& samples, double width) {
  // One bar per 4 pixels, and at least one even at zero or negative width.
  const qsizetype bars = std::max<qsizetype>(qsizetype(std::floor(std::max(width, 0.0) / 4)), 1);
  const qsizetype count = samples.size();
  QList<double> amplitudes;
  amplitudes.reserve(bars);
  if (count == 0) {
    amplitudes.fill(0, bars);
    return amplitudes;
  }
  for (qsizetype i = 0; i < bars; ++i) {
    if (count >= bars) {
      // With enough samples, each bar shows the peak of its stretch, so short loud moments stay
      // visible. Rounding outwards lets neighbours share a sample: for 10 samples in 4 bars, the
      // first bar covers 0 to 2 and the second 2 to 4.
      const auto first = qsizetype(std::floor(double(i) * double(count) / double(bars)));
      const auto end = std::min(count, qsizetype(std::ceil(double(count) * double(i + 1) / double(bars))));
      double peak = 0;
      for (qsizetype j = first; j < end; ++j) peak = std::max(peak, clampUnit(samples[j]));
      amplitudes.append(peak);
    } else {
      // With fewer samples than bars, the values are interpolated and both ends meet the first and
      // last sample. For 3 samples in 5 bars, the second bar lies at 0.5, halfway between the
      // first two.
      const double at = bars > 1 ? double(i) * double(count - 1) / double(bars - 1) : 0;
      const auto low = qsizetype(std::floor(at));
      const auto high = std::min(count - 1, qsizetype(std::ceil(at)));
      const double a = samples[low];
      const double b = samples[high];
      amplitudes.append(clampUnit(a + (b - a) * (at - double(low))));
    }
  }
  return amplitudes;
}

}  // namespace velmo::chats::media
