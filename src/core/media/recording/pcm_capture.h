#pragma once

#include <QByteArray>

#include <functional>

namespace velmo::media {

// A source of interleaved signed 16-bit samples: the microphone, or synthetic samples in tests and
// benchmarks. It calls back on the thread that started it, always with whole sample frames.
class PcmCapture {
 public:
  struct Callbacks {
    std::function<void(const QByteArray& samples)> samples;
    // The input stopped on its own (the device went away); no samples follow.
    std::function<void()> failed;
  };

  virtual ~PcmCapture() = default;

  // Throws AudioRecorderError when the input is missing or cannot be opened.
  virtual void start(int sampleRate, int channels, Callbacks callbacks) = 0;
  // Nothing that the input hears between these two is handed over. resume() throws
  // AudioRecorderError when the input cannot be opened again.
  virtual void suspend() = 0;
  virtual void resume() = 0;
  // Hands over what is still buffered, then stops; no callback follows.
  virtual void stop() = 0;
};

}  // namespace velmo::media
