#pragma once

#include <QString>

namespace velmo::media::test {

// What libavformat and libavcodec read back from a recording.
struct RecordingProbe {
  QString container;    // the demuxer's names, e.g. "mov,mp4,m4a,3gp,3g2,mj2"
  QString codec;        // "aac"
  int profile = -1;     // 1 is AAC-LC
  int sampleRate = 0;
  int channels = 0;
  double durationSeconds = 0;  // as the container reports it
  qint64 bitRate = 0;          // of the stream
  qint64 decodedFrames = 0;    // sample frames decoded, priming removed
  double peakDecibels = -160;  // loudest decoded sample
};

// Throws std::runtime_error when the file does not open or decode.
RecordingProbe probeRecording(const QString& path);

}  // namespace velmo::media::test
