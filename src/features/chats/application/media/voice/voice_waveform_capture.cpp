/*
 * Reduces a stream of input levels to the bars of a waveform. record normalises a level, widens
 * the buckets if its time would not fit, and then files it in its bucket. snapshot spreads the
 * stored levels over the bars and changes nothing, so recording can go on after it. reset clears
 * the levels and the bucket width together.
 */
#include "features/chats/application/media/voice/voice_waveform_capture.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace velmo::chats {
namespace {

struct Point {
  double seconds;
  double level;
};

// The level at `t` on the straight lines between the sorted points, flat beyond both ends.
double interpolate(const std::vector<Point>& points, double t) {
  if (t <= points.front().seconds) return points.front().level;
  if (t >= points.back().seconds) return points.back().level;
  // The early returns leave t strictly between the first and last point, so the point found here
  // has one before it. The points must not be empty.
  const auto after = std::upper_bound(points.begin(), points.end(), t,
                                      [](double value, const Point& point) { return value < point.seconds; });
  const Point& high = *after;
  const Point& low = *(after - 1);
  const double span = high.seconds - low.seconds;
  if (span <= 0) return low.level;
  return low.level + (high.level - low.level) * ((t - low.seconds) / span);
}

}  // namespace

std::optional<double> VoiceWaveformCapture::record(double decibels, double seconds) {
  // Minus infinity passes this check and is clamped to 0 below.
  if (std::isnan(decibels) || decibels == std::numeric_limits<double>::infinity()) return std::nullopt;
  if (!std::isfinite(seconds) || seconds < 0) return std::nullopt;
  // For example, -45 dB gives (-45 + 60) / 60 = 0.25.
  const double level = std::clamp((decibels - kSilenceFloorDecibels) / -kSilenceFloorDecibels, 0.0, 1.0);
  expandBuckets(seconds);
  retainPeak(MeasuredLevel{seconds, level});
  return level;
}

void VoiceWaveformCapture::expandBuckets(double seconds) {
  // A level at 300 s doubles the initial width twice: 300 / 0.05 = 6000 and 300 / 0.1 = 3000 are
  // too many, 300 / 0.2 = 1500 fits.
  const double before = _bucketSeconds;
  while (seconds / _bucketSeconds >= kMaxBuckets) _bucketSeconds *= 2;
  if (_bucketSeconds == before) return;
  // Refiled in time order, so that of two equally loud levels the earlier stays.
  const std::map<qint64, MeasuredLevel> previous = std::exchange(_buckets, {});
  for (const auto& [index, measured] : previous) retainPeak(measured);
}

void VoiceWaveformCapture::retainPeak(const MeasuredLevel& measured) {
  const auto index = qint64(std::floor(measured.seconds / _bucketSeconds));
  const auto [it, inserted] = _buckets.try_emplace(index, measured);
  if (!inserted && it->second.level < measured.level) it->second = measured;
}

std::optional<VoiceWaveform> VoiceWaveformCapture::snapshot(double durationSeconds) const {
  if (_buckets.size() < 2 || !std::isfinite(durationSeconds) || durationSeconds < kMinDurationSeconds) {
    return std::nullopt;
  }
  std::vector<Point> points;
  points.reserve(_buckets.size());
  for (const auto& [index, measured] : _buckets) points.push_back(Point{measured.seconds, measured.level});
  std::stable_sort(points.begin(), points.end(), [](const Point& a, const Point& b) { return a.seconds < b.seconds; });

  const auto bars = qsizetype(std::min<std::size_t>(points.size(), kMaxBars));
  std::vector<std::optional<double>> filled(static_cast<std::size_t>(bars));
  for (const Point& point : points) {
    // With 10 bars over 2 s, a level at 0.5 s falls into bar floor(0.25 * 10) = 2. The clamp below
    // puts levels at or past the end into the last bar.
    const double position = std::floor(point.seconds / durationSeconds * double(bars));
    const auto index = std::size_t(std::clamp(position, 0.0, double(bars - 1)));
    filled[index] = std::max(filled[index].value_or(0.0), point.level);
  }
  QList<double> samples;
  samples.reserve(bars);
  for (qsizetype i = 0; i < bars; ++i) {
    const auto& bar = filled[std::size_t(i)];
    // The middle of bar 3 of 10 over 2 s is 3.5 / 10 * 2 = 0.7 s.
    samples.append(bar ? *bar : interpolate(points, (double(i) + 0.5) / double(bars) * durationSeconds));
  }
  return VoiceWaveform(std::move(samples), durationSeconds);
}

void VoiceWaveformCapture::reset() {
  _buckets.clear();
  _bucketSeconds = kInitialBucketSeconds;
}

}  // namespace velmo::chats
