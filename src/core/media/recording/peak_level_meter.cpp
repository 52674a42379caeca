/*
 * Keeps a running peak across add() calls of any size and publishes it as decibels whenever a
 * window fills.
 */
#include "core/media/recording/peak_level_meter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace velmo::media {
namespace {

double decibelsOf(int peak) {
  if (peak <= 0) return PeakLevelMeter::kSilenceDecibels;
  // Half of full scale, 16384, gives about -6.02; zero is handled above because its logarithm is
  // minus infinity.
  return 20.0 * std::log10(double(peak) / 32768.0);
}

}  // namespace

PeakLevelMeter::PeakLevelMeter(qsizetype windowSamples) : _window(std::max<qsizetype>(windowSamples, 1)) {}

void PeakLevelMeter::setWindow(qsizetype windowSamples) {
  // At least 1: with an empty window add() would take nothing per round and loop forever.
  _window = std::max<qsizetype>(windowSamples, 1);
  reset();
}

void PeakLevelMeter::reset() {
  _filled = 0;
  _peak = 0;
  _latest = kSilenceDecibels;
}

void PeakLevelMeter::add(const qint16* samples, qsizetype count) {
  while (count > 0) {
    // With a window of 4410, 6000 samples complete one window and leave 1590 in the next.
    const qsizetype take = std::min(count, _window - _filled);
    int peak = _peak;
    // In int, so that -32768 reads as full scale instead of overflowing.
    for (qsizetype i = 0; i < take; ++i) peak = std::max(peak, std::abs(int(samples[i])));
    _peak = peak;
    _filled += take;
    samples += take;
    count -= take;
    if (_filled == _window) {
      _latest = decibelsOf(_peak);
      _filled = 0;
      _peak = 0;
    }
  }
}

}  // namespace velmo::media
