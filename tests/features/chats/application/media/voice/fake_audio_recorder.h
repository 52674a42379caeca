#pragma once

#include "core/async/shared_future.h"
#include "core/media/recording/audio_recorder.h"
#include "core/platform/directories.h"

#include <QFile>
#include <QStringList>

#include <limits>
#include <memory>
#include <optional>

namespace velmo::chats::voice_test {

// Holds an operation until released.
class Gate {
 public:
  void release() {
    if (!_promise.isCompleted()) _promise.setValue();
  }
  async::SharedFuture<void> future() const { return _promise.future(); }

 private:
  async::SharedPromise<void> _promise;
};

// What the fake platform recorders of one test do and saw. Shared, so that the test reaches it
// after the recorder went into the hook, and across recorders made anew.
struct PlatformScript {
  bool permission = true;
  std::shared_ptr<Gate> startGate;
  std::shared_ptr<Gate> stopGate;
  bool failStart = false;
  bool failPause = false;
  bool failResume = false;
  bool failStop = false;
  bool failCancel = false;
  bool failDispose = false;
  bool failAmplitude = false;
  // The size of the file that stop() leaves (the bytes are zeros past a short header).
  qint64 fileBytes = 4096;
  double decibels = velmo::media::AudioRecorder::kSilenceDecibels;

  QStringList calls;
  int made = 0;
  std::optional<velmo::media::AudioRecordingConfig> config;
  QString path;
  // The length the last stop asked the file to have.
  std::optional<double> stopLength;
};

// A platform recorder that writes a file of the scripted size: created exclusively and private,
// like the real one.
class FakeAudioRecorder final : public velmo::media::AudioRecorder {
 public:
  explicit FakeAudioRecorder(std::shared_ptr<PlatformScript> script) : _script(std::move(script)) { ++_script->made; }

  QCoro::Task<bool> hasPermission() override {
    _script->calls.append(QStringLiteral("permission"));
    co_return _script->permission;
  }

  QCoro::Task<void> start(velmo::media::AudioRecordingConfig config, QString path) override {
    const std::shared_ptr<PlatformScript> script = _script;
    script->calls.append(QStringLiteral("start"));
    if (const std::shared_ptr<Gate> gate = script->startGate) {
      const async::SharedFuture<void> opened = gate->future();
      co_await opened;
    }
    if (script->failStart) throw velmo::media::AudioRecorderError(QStringLiteral("No audio input device"));
    std::unique_ptr<QFile> file = platform::createExclusivePrivateFile(path);
    file->write("fake-m4a");
    script->config = config;
    script->path = path;
    _path = path;
    _recording = true;
  }

  QCoro::Task<void> pause() override { return step(QStringLiteral("pause"), _script->failPause); }
  QCoro::Task<void> resume() override { return step(QStringLiteral("resume"), _script->failResume); }

  QCoro::Task<std::optional<QString>> stop(std::optional<double> length) override {
    const std::shared_ptr<PlatformScript> script = _script;
    script->calls.append(QStringLiteral("stop"));
    script->stopLength = length;
    if (const std::shared_ptr<Gate> gate = script->stopGate) {
      const async::SharedFuture<void> opened = gate->future();
      co_await opened;
    }
    if (_script->failStop) throw velmo::media::AudioRecorderError(QStringLiteral("Could not write the recording"));
    if (!_recording) co_return std::nullopt;
    _recording = false;
    QFile file(_path);
    file.resize(_script->fileBytes);
    co_return _path;
  }

  QCoro::Task<void> cancel() override {
    _script->calls.append(QStringLiteral("cancel"));
    if (_script->failCancel) throw velmo::media::AudioRecorderError(QStringLiteral("The audio input failed"));
    if (_recording) QFile::remove(_path);
    _recording = false;
    co_return;
  }

  QCoro::Task<void> dispose() override {
    _script->calls.append(QStringLiteral("dispose"));
    if (_script->failDispose) throw velmo::media::AudioRecorderError(QStringLiteral("The audio input failed"));
    if (_recording) QFile::remove(_path);
    _recording = false;
    co_return;
  }

  double amplitudeDecibels() const override {
    if (_script->failAmplitude) throw velmo::media::AudioRecorderError(QStringLiteral("The audio input failed"));
    return _script->decibels;
  }

 private:
  QCoro::Task<void> step(QString name, bool fail) {
    _script->calls.append(name);
    if (fail) throw velmo::media::AudioRecorderError(QStringLiteral("The audio input failed"));
    co_return;
  }

  std::shared_ptr<PlatformScript> _script;
  QString _path;
  bool _recording = false;
};

}  // namespace velmo::chats::voice_test
