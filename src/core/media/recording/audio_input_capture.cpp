#include "core/media/recording/audio_input_capture.h"

#include "core/media/recording/audio_recorder.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QIODevice>
#include <QMediaDevices>
#include <QPointer>

#include <utility>

namespace velmo::media {
namespace {

// QAudioSource in pull mode: the source buffers the input and signals readyRead; each read hands on
// the whole frames that arrived, keeping a split frame for the next read.
class AudioInputCapture final : public PcmCapture {
 public:
  ~AudioInputCapture() override { release(); }

  void start(int sampleRate, int channels, Callbacks callbacks) override {
    release();
    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    if (device.isNull()) throw AudioRecorderError(QStringLiteral("No audio input device"));
    QAudioFormat format;
    format.setSampleRate(sampleRate);
    format.setChannelCount(channels);
    format.setSampleFormat(QAudioFormat::Int16);
    if (!device.isFormatSupported(format)) throw AudioRecorderError(QStringLiteral("Audio input format not supported"));

    _frameBytes = format.bytesPerFrame();
    _callbacks = std::move(callbacks);
    _source = std::make_unique<QAudioSource>(device, format);
    QIODevice* input = _source->start();
    if (!input || _source->error() != QAudio::NoError) {
      release();
      throw AudioRecorderError(QStringLiteral("Could not open the audio input"));
    }
    _input = input;
    QObject::connect(input, &QIODevice::readyRead, input, [this] { drain(); });
    // The source is still inside its own code while it reports a state: release it a turn later.
    QObject::connect(_source.get(), &QAudioSource::stateChanged, _source.get(), [this](QAudio::State state) {
      if (state != QAudio::StoppedState || _source->error() == QAudio::NoError) return;
      QMetaObject::invokeMethod(_source.get(), [this] { fail(); }, Qt::QueuedConnection);
    });
  }

  void suspend() override {
    if (!_source) return;
    drain();
    _source->suspend();
  }

  void resume() override {
    if (_source) _source->resume();
  }

  void stop() override {
    if (!_source) return;
    drain();
    release();
  }

 private:
  void drain() {
    if (!_input || !_callbacks.samples) return;
    _pending.append(_input->readAll());
    const qsizetype whole = _pending.size() - _pending.size() % _frameBytes;
    if (whole == 0) return;
    const QByteArray samples = _pending.left(whole);
    _pending.remove(0, whole);
    _callbacks.samples(samples);
  }

  void fail() {
    auto failed = std::move(_callbacks.failed);
    release();
    if (failed) failed();
  }

  void release() {
    if (_source) {
      _source->disconnect();
      if (_input) _input->disconnect();
      _source->stop();
    }
    _input = nullptr;
    _source.reset();
    _pending.clear();
    _callbacks = {};
  }

  std::unique_ptr<QAudioSource> _source;
  QPointer<QIODevice> _input;  // owned by the source
  Callbacks _callbacks;
  QByteArray _pending;
  qsizetype _frameBytes = 2;
};

}  // namespace

std::unique_ptr<PcmCapture> createAudioInputCapture() { return std::make_unique<AudioInputCapture>(); }

}  // namespace velmo::media
