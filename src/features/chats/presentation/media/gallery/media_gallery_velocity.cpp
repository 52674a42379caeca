/*
 * Keeps a short queue of pointer samples, dropping the oldest beyond the limit, and fits a
 * straight line through the recent ones to get a speed per axis.
 */
#include "features/chats/presentation/media/gallery/media_gallery_velocity.h"

namespace velmo::chats::media {

void MediaGalleryVelocityTracker::add(double timeMs, QPointF position) {
  _samples.push_back({timeMs, position});
  while (_samples.size() > kMaxSamples) _samples.pop_front();
}

QPointF MediaGalleryVelocityTracker::velocity() const {
  if (_samples.size() < 2) return {};
  const double newest = _samples.back().timeMs;
  double n = 0, sumT = 0, sumX = 0, sumY = 0, sumTT = 0, sumTX = 0, sumTY = 0;
  for (const Sample& sample : _samples) {
    if (newest - sample.timeMs > kHorizonMs) continue;
    // Seconds relative to the newest sample keep the sums small.
    const double t = (sample.timeMs - newest) / 1000.0;
    n += 1;
    sumT += t;
    sumX += sample.position.x();
    sumY += sample.position.y();
    sumTT += t * t;
    sumTX += t * sample.position.x();
    sumTY += t * sample.position.y();
  }
  // For x = 0 at 0 ms and x = 5 at 10 ms: n = 2, sumT = -0.01, sumTT = 0.0001, sumX = 5, sumTX =
  // 0, so the denominator is 0.0001 and the slope 0.05 / 0.0001 = 500.
  const double denominator = n * sumTT - sumT * sumT;
  if (n < 2 || denominator <= 1e-12) return {};
  return {(n * sumTX - sumT * sumX) / denominator, (n * sumTY - sumT * sumY) / denominator};
}

}  // namespace velmo::chats::media
