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
//
// Suspending closes the source and resuming opens a new one. A merely suspended source keeps
// buffering in the sound server, and hands the paused stretch over after a resume; a closed one
// also lets go of the microphone while the recording is paused.
class AudioInputCapture final : public PcmCapture {
 public:
  ~AudioInputCapture() override { closeSource(); }

  void start(int sampleRate, int channels, Callbacks callbacks) override {
    closeSource();
    _format = QAudioFormat();
    _format.setSampleRate(sampleRate);
    _format.setChannelCount(channels);
    _format.setSampleFormat(QAudioFormat::Int16);
    _callbacks = std::move(callbacks);
    _suspended = false;
    try {
      openSource();
    } catch (...) {
      _callbacks = {};
      throw;
    }
  }

  void suspend() override {
    if (!_source) return;
    drain();
    closeSource();
    _suspended = true;
  }

  void resume() override {
    if (!_suspended) return;
    openSource();
    _suspended = false;
  }

  void stop() override {
    drain();
    closeSource();
    _suspended = false;
    _callbacks = {};
  }

 private:
  void openSource() {
    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    if (device.isNull()) throw AudioRecorderError(QStringLiteral("No audio input device"));
    if (!device.isFormatSupported(_format)) throw AudioRecorderError(QStringLiteral("Audio input format not supported"));
    _source = std::make_unique<QAudioSource>(device, _format);
    QIODevice* input = _source->start();
    if (!input || _source->error() != QAudio::NoError) {
      closeSource();
      throw AudioRecorderError(QStringLiteral("Could not open the audio input"));
    }
    _input = input;
    QObject::connect(input, &QIODevice::readyRead, input, [this] { drain(); });
    // The source is still inside its own code while it reports a state: let go of it a turn later.
    QObject::connect(_source.get(), &QAudioSource::stateChanged, _source.get(), [this](QAudio::State state) {
      if (state != QAudio::StoppedState || _source->error() == QAudio::NoError) return;
      QMetaObject::invokeMethod(_source.get(), [this] { fail(); }, Qt::QueuedConnection);
    });
  }

  void drain() {
    if (!_input || !_callbacks.samples) return;
    _pending.append(_input->readAll());
    const qsizetype frameBytes = _format.bytesPerFrame();
    const qsizetype whole = _pending.size() - _pending.size() % frameBytes;
    if (whole == 0) return;
    const QByteArray samples = _pending.left(whole);
    _pending.remove(0, whole);
    _callbacks.samples(samples);
  }

  void fail() {
    auto failed = std::move(_callbacks.failed);
    closeSource();
    _callbacks = {};
    if (failed) failed();
  }

  void closeSource() {
    if (_source) {
      if (_input) _input->disconnect();
      _source->disconnect();
      _source->stop();
    }
    _input = nullptr;
    _source.reset();
    _pending.clear();
  }

  QAudioFormat _format;
  std::unique_ptr<QAudioSource> _source;
  QPointer<QIODevice> _input;  // owned by the source
  Callbacks _callbacks;
  QByteArray _pending;
  bool _suspended = false;
};

}  // namespace

std::unique_ptr<PcmCapture> createAudioInputCapture() { return std::make_unique<AudioInputCapture>(); }

}  // namespace velmo::media
