#pragma once

#include "core/media/recording/audio_recorder.h"

#include <QtGlobal>

namespace velmo::media {

// The input level of a recording: the peak of each window of samples (100 ms of them) in decibels
// relative to full scale. The latest complete window is the current level.
class PeakLevelMeter {
 public:
  static constexpr double kSilenceDecibels = AudioRecorder::kSilenceDecibels;

  // `windowSamples`: samples per window, counting every channel's sample.
  explicit PeakLevelMeter(qsizetype windowSamples = 4410);

  void add(const qint16* samples, qsizetype count);
  // Forgets the window being filled and the latest level (a pause, a new recording).
  void reset();
  void setWindow(qsizetype windowSamples);

  // The latest complete window's peak; kSilenceDecibels before the first one and for digital
  // silence. A full-scale sample reads 0.
  double latestDecibels() const { return _latest; }

 private:
  qsizetype _window;
  qsizetype _filled = 0;
  int _peak = 0;
  double _latest = kSilenceDecibels;
};

}  // namespace velmo::media
