#pragma once

#include "core/media/recording/audio_recorder.h"
#include "core/media/recording/pcm_capture.h"

#include <QByteArray>
#include <QStringList>

#include <cmath>
#include <memory>
#include <numbers>

namespace velmo::media::test {

// Interleaved 16-bit samples of a sine of `amplitude` (of full scale) at `hertz`, continuing from
// sample frame `offset` so that consecutive chunks join without a click.
inline QByteArray sine(qint64 frames, double amplitude = 0.5, double hertz = 440.0, qint64 offset = 0,
                       int sampleRate = 44100, int channels = 1) {
  QByteArray bytes(qsizetype(frames * channels) * qsizetype(sizeof(qint16)), Qt::Uninitialized);
  auto* samples = reinterpret_cast<qint16*>(bytes.data());
  for (qint64 i = 0; i < frames; ++i) {
    const double value = amplitude * std::sin(2.0 * std::numbers::pi * hertz * double(offset + i) / sampleRate);
    for (int c = 0; c < channels; ++c) samples[i * channels + c] = qint16(std::lround(value * 32767.0));
  }
  return bytes;
}

// A capture that the test drives: push() hands samples on (also while suspended, to show that the
// recorder drops them itself), fail() reports a lost input.
class SyntheticCapture final : public PcmCapture {
 public:
  struct Control {
    SyntheticCapture* live = nullptr;
    bool noDevice = false;
    QStringList calls;
  };

  explicit SyntheticCapture(std::shared_ptr<Control> control) : _control(std::move(control)) {}
  ~SyntheticCapture() override {
    if (_control->live == this) _control->live = nullptr;
  }

  void start(int, int, Callbacks callbacks) override {
    _control->calls.append(QStringLiteral("start"));
    if (_control->noDevice) throw AudioRecorderError(QStringLiteral("No audio input device"));
    _callbacks = std::move(callbacks);
    _control->live = this;
  }
  void suspend() override { _control->calls.append(QStringLiteral("suspend")); }
  void resume() override { _control->calls.append(QStringLiteral("resume")); }
  void stop() override {
    _control->calls.append(QStringLiteral("stop"));
    _callbacks = {};
  }

  void push(const QByteArray& samples) {
    if (_callbacks.samples) _callbacks.samples(samples);
  }
  void fail() {
    auto failed = std::move(_callbacks.failed);
    _callbacks = {};
    if (failed) failed();
  }

 private:
  std::shared_ptr<Control> _control;
  Callbacks _callbacks;
};

}  // namespace velmo::media::test
