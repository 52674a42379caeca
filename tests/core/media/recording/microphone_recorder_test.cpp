#include "core/media/recording/microphone_recorder.h"
#include "recording_probe.h"
#include "support/test_support.h"
#include "synthetic_capture.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace velmo::media::test {
namespace {

using velmo::test::await;

constexpr qint64 kTenth = 4410;  // 100 ms of samples

class MicrophoneRecorderTest : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  QString path = dir.filePath(QStringLiteral("velmo-voice-1.m4a"));
  std::shared_ptr<SyntheticCapture::Control> capture = std::make_shared<SyntheticCapture::Control>();
  // The recorder's clock, in microseconds: it moves only when the test moves it.
  qint64 now = 0;
  MicrophoneRecorder recorder{[control = capture] { return std::make_unique<SyntheticCapture>(control); },
                              [this] { return now; }};
  qint64 fed = 0;

  // Hands on `tenths` times 100 ms of a half-scale tone, at the pace of time.
  void feed(int tenths) {
    for (int i = 0; i < tenths; ++i) {
      ASSERT_TRUE(capture->live);
      now += 100'000;
      capture->live->push(sine(kTenth, 0.5, 440.0, fed));
      fed += kTenth;
    }
  }
  // Hands on `tenths` times 100 ms at once, ahead of time, as a virtual source does.
  void feedAhead(int tenths) {
    ASSERT_TRUE(capture->live);
    capture->live->push(sine(kTenth * tenths, 0.5, 440.0, fed));
    fed += kTenth * tenths;
  }
};

TEST_F(MicrophoneRecorderTest, RecordsAPrivateFileWithoutThePausedStretch) {
  EXPECT_TRUE(await(recorder.hasPermission()));
  await(recorder.start(AudioRecordingConfig{}, path));
  EXPECT_EQ(QFileInfo(path).permissions() & ~(QFile::ReadUser | QFile::WriteUser),
            QFile::ReadOwner | QFile::WriteOwner);
  EXPECT_EQ(recorder.amplitudeDecibels(), AudioRecorder::kSilenceDecibels);

  feed(10);
  EXPECT_NEAR(recorder.amplitudeDecibels(), -6.02, 0.01);
  await(recorder.pause());
  EXPECT_EQ(recorder.amplitudeDecibels(), AudioRecorder::kSilenceDecibels);
  feed(10);  // arrives late, while paused: dropped
  EXPECT_EQ(recorder.amplitudeDecibels(), AudioRecorder::kSilenceDecibels);
  await(recorder.resume());
  feed(5);
  EXPECT_EQ(capture->calls, (QStringList{"start", "suspend", "resume"}));

  EXPECT_EQ(await(recorder.stop(std::nullopt)), path);
  EXPECT_EQ(capture->calls.last(), QStringLiteral("stop"));
  const RecordingProbe probe = probeRecording(path);
  EXPECT_NEAR(probe.durationSeconds, 1.5, 0.03);
  EXPECT_NEAR(double(probe.decodedFrames), 15.0 * kTenth, 2048.0);
  EXPECT_NEAR(probe.peakDecibels, -6.0, 1.0);
  EXPECT_FALSE(await(recorder.stop(std::nullopt)));
}

// An input that hands on more than the time recorded (a virtual source makes its latency's worth
// at once) does not make the note longer than it ran: the file holds the length it is stopped
// with, and a shortfall ends in silence.
TEST_F(MicrophoneRecorderTest, TheFileHoldsTheLengthItIsStoppedWith) {
  struct Case {
    const char* what;
    int aheadTenths;
    qint64 runMicros;
    double length;
  };
  const Case cases[] = {{"four seconds handed on at the start of 1.3 s", 40, 1'300'000, 1.3},
                        {"half a second handed on during 2 s", 5, 2'000'000, 2.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QFile::remove(path);
    fed = 0;
    await(recorder.start(AudioRecordingConfig{}, path));
    feedAhead(c.aheadTenths);
    now += c.runMicros;
    ASSERT_EQ(await(recorder.stop(c.length)), path);
    const RecordingProbe probe = probeRecording(path);
    EXPECT_NEAR(probe.durationSeconds, c.length, 0.01);
    EXPECT_NEAR(double(probe.decodedFrames), c.length * 44100.0, 2048.0);
  }
}

TEST_F(MicrophoneRecorderTest, AStartThatCannotBeginLeavesNoFileBehind) {
  AudioRecordingConfig processed;
  processed.echoCancel = true;
  EXPECT_THROW(await(recorder.start(processed, path)), AudioRecorderError);
  EXPECT_TRUE(capture->calls.isEmpty());

  capture->noDevice = true;
  EXPECT_THROW(await(recorder.start(AudioRecordingConfig{}, path)), AudioRecorderError);
  EXPECT_FALSE(QFileInfo::exists(path));

  // A name that is taken is left as it is.
  capture->noDevice = false;
  QFile taken(path);
  ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
  taken.write("taken");
  taken.close();
  EXPECT_THROW(await(recorder.start(AudioRecordingConfig{}, path)), FileSystemError);
  ASSERT_TRUE(taken.open(QIODevice::ReadOnly));
  EXPECT_EQ(taken.readAll(), QByteArray("taken"));
}

TEST_F(MicrophoneRecorderTest, CancelAndDisposeDeleteTheRecording) {
  await(recorder.start(AudioRecordingConfig{}, path));
  EXPECT_THROW(await(recorder.start(AudioRecordingConfig{}, path)), AudioRecorderError);
  feed(3);
  await(recorder.cancel());
  EXPECT_FALSE(QFileInfo::exists(path));
  EXPECT_FALSE(capture->live);
  EXPECT_FALSE(await(recorder.stop(std::nullopt)));
  EXPECT_THROW(await(recorder.pause()), AudioRecorderError);

  await(recorder.start(AudioRecordingConfig{}, path));
  feed(3);
  await(recorder.dispose());
  EXPECT_FALSE(QFileInfo::exists(path));
  EXPECT_THROW(await(recorder.start(AudioRecordingConfig{}, path)), AudioRecorderError);
}

TEST_F(MicrophoneRecorderTest, ALostInputKeepsWhatWasRecorded) {
  await(recorder.start(AudioRecordingConfig{}, path));
  feed(10);
  capture->live->fail();
  EXPECT_EQ(recorder.amplitudeDecibels(), AudioRecorder::kSilenceDecibels);
  EXPECT_THROW(await(recorder.pause()), AudioRecorderError);
  EXPECT_EQ(await(recorder.stop(std::nullopt)), path);
  EXPECT_NEAR(probeRecording(path).durationSeconds, 1.0, 0.03);
}

}  // namespace
}  // namespace velmo::media::test
