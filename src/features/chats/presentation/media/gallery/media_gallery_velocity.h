#pragma once

#include <QPointF>

#include <deque>

namespace velmo::chats::media {

// The velocity of a pointer from its recent positions: the least-squares slope of each axis over
// the samples of the last 100 ms (at most 20). Times are in milliseconds and must not go back.
class MediaGalleryVelocityTracker {
 public:
  static constexpr double kHorizonMs = 100;
  static constexpr std::size_t kMaxSamples = 20;

  void add(double timeMs, QPointF position);
  // Pixels per second; (0, 0) with fewer than two samples in the horizon or no time between them.
  QPointF velocity() const;

 private:
  struct Sample {
    double timeMs;
    QPointF position;
  };
  std::deque<Sample> _samples;
};

}  // namespace velmo::chats::media
