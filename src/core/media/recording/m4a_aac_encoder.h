#pragma once

#include <QByteArrayView>
#include <QFile>

#include <memory>

namespace velmo::media {

// Encodes interleaved signed 16-bit samples as AAC-LC into an M4A file (the "ipod" flavour of
// MP4). The file is written through the open QFile it is given, never reopened by name, so a file
// created exclusively and private stays the one that is written.
//
// Timestamps count the samples written, so samples that are simply not written (a pause) leave
// no gap. Not thread-safe; it may move between threads while idle. Failures throw
// AudioRecorderError.
class M4aAacEncoder {
 public:
  struct Settings {
    int sampleRate = 44100;
    int channels = 1;
    int bitRate = 64000;
  };

  // Takes the empty file, open for reading and writing, and writes the container header.
  M4aAacEncoder(std::unique_ptr<QFile> file, Settings settings);
  // Without finish() the file is closed incomplete.
  ~M4aAacEncoder();
  M4aAacEncoder(const M4aAacEncoder&) = delete;
  M4aAacEncoder& operator=(const M4aAacEncoder&) = delete;

  // Any number of bytes; a split sample frame waits for its rest.
  void write(QByteArrayView interleavedSamples);
  // Encodes what is left, writes the index and closes the file. Nothing may be written after it.
  void finish();

  // Sample frames (one sample of every channel) taken so far.
  qint64 framesWritten() const;

 private:
  struct State;
  std::unique_ptr<State> _state;
};

}  // namespace velmo::media
