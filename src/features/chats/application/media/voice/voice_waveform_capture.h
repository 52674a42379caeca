#pragma once

#include "features/chats/domain/chat_message.h"

#include <QtGlobal>

#include <map>
#include <optional>

namespace velmo::chats {

// Turns the input levels of a recording into its waveform. Levels are kept per time bucket (the
// loudest one of each), 50 ms wide until a recording passes 120 s, then twice as wide each time
// there would be more than 2,400 buckets, so memory stays bounded however long it records.
class VoiceWaveformCapture {
 public:
  static constexpr double kInitialBucketSeconds = 0.05;
  static constexpr double kMaxBuckets = 2400;
  static constexpr int kMaxBars = 240;
  static constexpr double kMinDurationSeconds = 0.2;
  static constexpr double kSilenceFloorDecibels = -60.0;

  // Files the level `decibels` measured `seconds` after the recording began and returns it
  // normalised to 0..1 (-60 dB and below give 0, 0 dB gives 1); none when the sample is ignored
  // (a level that is not a number or plus infinity, a time that is negative or not finite).
  std::optional<double> record(double decibels, double seconds);
  // The waveform of a recording of `durationSeconds`: one bar per stored level, at most 240; a bar
  // that no level fell into gets the level interpolated at its middle. None with fewer than two
  // levels or a duration below 0.2 s (or not finite).
  std::optional<VoiceWaveform> snapshot(double durationSeconds) const;
  void reset();

  double bucketSeconds() const { return _bucketSeconds; }
  qsizetype levelCount() const { return qsizetype(_buckets.size()); }

 private:
  struct MeasuredLevel {
    double seconds = 0;
    double level = 0;
  };

  void expandBuckets(double seconds);
  void retainPeak(const MeasuredLevel& measured);

  double _bucketSeconds = kInitialBucketSeconds;
  std::map<qint64, MeasuredLevel> _buckets;
};

}  // namespace velmo::chats
