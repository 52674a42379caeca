/*
 * Checks the AAC encoder and the worker that feeds it by encoding synthetic tones into a temporary
 * file and probing the result. A test writes or feeds samples, finishes, and only then probes,
 * since an aborted recording cannot be read back. Two capture helpers redirect the process's
 * standard error and Qt's message handler for as long as they live, to show where the encoder's
 * own messages end up. Errors met while the worker encodes are expected from the future its finish
 * returns.
 */
#include "core/media/recording/audio_recorder.h"
#include "core/media/recording/encoding_worker.h"
#include "core/media/recording/m4a_aac_encoder.h"
#include "core/platform/directories.h"
#include "recording_probe.h"
#include "support/test_support.h"
#include "synthetic_capture.h"

#include <gtest/gtest.h>

#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <unistd.h>

#include <algorithm>
#include <cstdio>

extern "C" {
#include <libavutil/log.h>
}

namespace velmo::media::test {
namespace {

constexpr int kRate = 44100;
constexpr int kAacLowProfile = 1;

// Wraps the future in a task, which is what the test's await takes. It is passed by value so that
// the coroutine keeps its own copy; a failure stored in it is rethrown to the caller.
QCoro::Task<void> awaitFuture(async::SharedFuture<void> future) { co_await future; }
void finish(async::SharedFuture<void> future) { velmo::test::await(awaitFuture(std::move(future))); }

class M4aAacEncoderTest : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  // Built from the folder, which must therefore be declared first: members are initialised in the
  // order of declaration.
  QString path = dir.filePath(QStringLiteral("tone.m4a"));

  // The file is created exclusively, so a name already taken is refused. A test that makes a
  // second encoder removes the first one's file before.
  std::unique_ptr<M4aAacEncoder> encoder() {
    return std::make_unique<M4aAacEncoder>(platform::createExclusivePrivateFile(path), M4aAacEncoder::Settings{});
  }
};

// What is written to the standard error while it lives (the descriptor itself, as libav writes).
class StandardErrorCapture {
 public:
  StandardErrorCapture() {
    _file.open();
    // Text buffered earlier must go out to the old target before the descriptor is switched.
    std::fflush(stderr);
    _saved = ::dup(STDERR_FILENO);
    ::dup2(_file.handle(), STDERR_FILENO);
  }
  ~StandardErrorCapture() { restore(); }
  QByteArray text() {
    // Ends the capture before reading, so later output is no longer collected.
    restore();
    _file.seek(0);
    return _file.readAll();
  }

 private:
  void restore() {
    // Makes a second call harmless: the destructor calls this again after the text was read.
    if (_saved < 0) return;
    std::fflush(stderr);
    ::dup2(_saved, STDERR_FILENO);
    ::close(_saved);
    _saved = -1;
  }
  QTemporaryFile _file;
  int _saved = -1;
};

// The lines of the libav category that reach the application's log, with their level.
class LibavLogCapture {
 public:
  struct Line {
    QtMsgType type;
    QString text;
  };
  LibavLogCapture() {
    // The lines are static because Qt takes a plain function as handler, and a lambda that
    // captures cannot be one. They are therefore cleared for each capture, and two captures must
    // not overlap.
    _lines.clear();
    QLoggingCategory::setFilterRules(QStringLiteral("velmo.media.libav.info=true"));
    _previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& text) {
      if (context.category && QByteArray(context.category) == "velmo.media.libav") _lines.push_back({type, text});
    });
  }
  ~LibavLogCapture() {
    qInstallMessageHandler(_previous);
    QLoggingCategory::setFilterRules(QString());
  }
  bool has(QtMsgType type, const QString& part) const {
    return std::any_of(_lines.begin(), _lines.end(), [&](const Line& line) { return line.type == type && line.text.contains(part); });
  }

 private:
  static inline std::vector<Line> _lines;
  QtMessageHandler _previous = nullptr;
};

TEST_F(M4aAacEncoderTest, TheEncodersLogGoesToTheApplicationsLogInsteadOfTheStandardError) {
  LibavLogCapture log;
  StandardErrorCapture standardError;
  {
    // The inner scopes destroy the encoders before the logs are read, so that what they say on
    // closing is included.
    auto m4a = encoder();
    m4a->write(sine(kRate));
    m4a->finish();
  }
  {
    // Closed without finishing: the encoder warns of the frames it still holds.
    QFile::remove(path);
    auto dropped = encoder();
    dropped->write(sine(kRate));
  }
  const QByteArray written = standardError.text();
  EXPECT_FALSE(written.contains("Qavg")) << written.constData();
  EXPECT_FALSE(written.contains("[aac @")) << written.constData();
  // The encoder's statistics are a note; its complaint about dropped frames a warning.
  EXPECT_TRUE(log.has(QtInfoMsg, QStringLiteral("Qavg")));
  EXPECT_TRUE(log.has(QtWarningMsg, QStringLiteral("frames left in the queue")));
}

TEST_F(M4aAacEncoderTest, WritesAacLcMonoAt64KilobitsWhoseLengthIsTheSamplesWritten) {
  const QByteArray tone = sine(kRate * 3 / 2);  // 1.5 s at half scale
  auto m4a = encoder();
  // Uneven chunks, most of them splitting a sample frame.
  for (qsizetype offset = 0; offset < tone.size(); offset += 999) m4a->write(tone.mid(offset, 999));
  // 66,150 frames: the halves of split samples were joined across calls, not dropped.
  EXPECT_EQ(m4a->framesWritten(), kRate * 3 / 2);
  m4a->finish();

  const RecordingProbe probe = probeRecording(path);
  EXPECT_TRUE(probe.container.contains(QStringLiteral("m4a"))) << probe.container.toStdString();
  EXPECT_EQ(probe.codec, QStringLiteral("aac"));
  EXPECT_EQ(probe.profile, kAacLowProfile);
  EXPECT_EQ(probe.sampleRate, kRate);
  EXPECT_EQ(probe.channels, 1);
  EXPECT_NEAR(probe.durationSeconds, 1.5, 0.03);
  EXPECT_NEAR(double(probe.bitRate), 64000.0, 12000.0);
  // The margin is two AAC frames of 1,024 samples, as the codec works in whole frames.
  EXPECT_NEAR(double(probe.decodedFrames), kRate * 1.5, 2048.0);
  // Half scale is 20 * log10(0.5), about -6.02 dB.
  EXPECT_NEAR(probe.peakDecibels, -6.0, 1.0);
}

TEST_F(M4aAacEncoderTest, ShortAndLongRecordingsKeepTheirLength) {
  // 700 samples are fewer than one AAC frame holds.
  for (const qint64 frames : {qint64(700), qint64(kRate), qint64(kRate) * 12}) {
    SCOPED_TRACE(frames);
    QFile::remove(path);
    auto m4a = encoder();
    for (qint64 done = 0; done < frames; done += 4410) {
      // The last chunk is cut to what remains, and the offset lets the tone run on from chunk to
      // chunk.
      m4a->write(sine(std::min<qint64>(4410, frames - done), 0.3, 440.0, done));
    }
    m4a->finish();
    EXPECT_NEAR(probeRecording(path).durationSeconds, double(frames) / kRate, 0.03);
  }
}

TEST_F(M4aAacEncoderTest, TheWorkerEncodesEverythingFedBeforeItFinishes) {
  EncodingWorker worker(encoder());
  // 20 chunks of 4,410 samples make 88,200, or 2.0 s; the late second fed below would make it 3.0
  // s.
  for (int i = 0; i < 20; ++i) worker.feed(sine(4410, 0.5, 440.0, i * 4410));
  const async::SharedFuture<void> finished = worker.finish();
  EXPECT_TRUE(finished == worker.finish());
  worker.feed(sine(kRate));  // too late: ignored
  finish(finished);
  EXPECT_NEAR(probeRecording(path).durationSeconds, 2.0, 0.03);
}

TEST_F(M4aAacEncoderTest, AWriteErrorFailsTheFinish) {
  // On Linux, writes to this device fail as if the disk were full.
  auto full = std::make_unique<QFile>(QStringLiteral("/dev/full"));
  if (!full->open(QIODevice::ReadWrite)) GTEST_SKIP() << "no /dev/full";
  EncodingWorker worker(std::make_unique<M4aAacEncoder>(std::move(full), M4aAacEncoder::Settings{}));
  worker.feed(sine(kRate));
  const async::SharedFuture<void> finished = worker.finish();
  EXPECT_THROW(finish(finished),
               AudioRecorderError);
}

TEST_F(M4aAacEncoderTest, AnAbortedWorkerLeavesAnIncompleteFileAndRefusesToFinish) {
  EncodingWorker worker(encoder());
  worker.feed(sine(kRate));
  worker.abort();
  EXPECT_THROW(finish(worker.finish()),
               StateError);
  EXPECT_ANY_THROW(probeRecording(path));
}

TEST_F(M4aAacEncoderTest, RefusesAFileItCannotWrite) {
  auto closed = std::make_unique<QFile>(path);
  // The file was never opened, nor created, so the name is still free for the next line, where the
  // three channels are refused.
  EXPECT_THROW(M4aAacEncoder(std::move(closed), M4aAacEncoder::Settings{}), ArgumentError);
  EXPECT_THROW(M4aAacEncoder(platform::createExclusivePrivateFile(path), M4aAacEncoder::Settings{kRate, 3, 64000}),
               ArgumentError);
}

}  // namespace
}  // namespace velmo::media::test
