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
  MicrophoneRecorder recorder{[control = capture] { return std::make_unique<SyntheticCapture>(control); }};
  qint64 fed = 0;

  // Hands on `tenths` times 100 ms of a half-scale tone.
  void feed(int tenths) {
    for (int i = 0; i < tenths; ++i) {
      ASSERT_TRUE(capture->live);
      capture->live->push(sine(kTenth, 0.5, 440.0, fed));
      fed += kTenth;
    }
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

  EXPECT_EQ(await(recorder.stop()), path);
  EXPECT_EQ(capture->calls.last(), QStringLiteral("stop"));
  const RecordingProbe probe = probeRecording(path);
  EXPECT_NEAR(probe.durationSeconds, 1.5, 0.03);
  EXPECT_NEAR(double(probe.decodedFrames), 15.0 * kTenth, 2048.0);
  EXPECT_NEAR(probe.peakDecibels, -6.0, 1.0);
  EXPECT_FALSE(await(recorder.stop()));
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
  EXPECT_FALSE(await(recorder.stop()));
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
  EXPECT_EQ(await(recorder.stop()), path);
  EXPECT_NEAR(probeRecording(path).durationSeconds, 1.0, 0.03);
}

}  // namespace
}  // namespace velmo::media::test
