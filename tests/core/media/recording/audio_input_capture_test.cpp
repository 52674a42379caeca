#include "core/media/recording/microphone_recorder.h"
#include "recording_probe.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

// A real capture through Qt Multimedia: run by with-pulseaudio.sh, whose microphone plays a tone
// of about -18 dBFS.
namespace velmo::media::test {
namespace {

using velmo::test::await;
using velmo::test::processUntil;

TEST(AudioInputCaptureTest, RecordsAboutASecondOfTheDefaultInput) {
  if (qEnvironmentVariableIsEmpty("PULSE_SERVER")) GTEST_SKIP() << "needs the sound server of with-pulseaudio.sh";
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("velmo-voice-1.m4a"));
  MicrophoneRecorder recorder;
  await(recorder.start(AudioRecordingConfig{}, path));
  QElapsedTimer recording;
  recording.start();

  ASSERT_TRUE(processUntil([&] { return recorder.amplitudeDecibels() > -40; }, 10000)) << "no input level";
  EXPECT_NEAR(recorder.amplitudeDecibels(), -18.0, 2.0);
  processUntil([&] { return recording.elapsed() >= 1000; }, 2000);
  const std::optional<QString> output = await(recorder.stop(std::nullopt));
  ASSERT_EQ(output, path);

  const RecordingProbe probe = probeRecording(path);
  EXPECT_EQ(probe.codec, QStringLiteral("aac"));
  EXPECT_EQ(probe.sampleRate, 44100);
  EXPECT_EQ(probe.channels, 1);
  // The input's buffering shifts the end a little.
  EXPECT_GT(probe.durationSeconds, 0.5);
  EXPECT_LT(probe.durationSeconds, double(recording.elapsed()) / 1000.0 + 0.3) << recording.elapsed() << " ms";
  // The tone, not silence (a lossy codec overshoots at the cut where the recording begins).
  EXPECT_GT(probe.peakDecibels, -24.0);
  EXPECT_LT(probe.peakDecibels, -10.0);
}

TEST(AudioInputCaptureTest, APauseLeavesItsStretchOut) {
  if (qEnvironmentVariableIsEmpty("PULSE_SERVER")) GTEST_SKIP() << "needs the sound server of with-pulseaudio.sh";
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("velmo-voice-2.m4a"));
  MicrophoneRecorder recorder;
  await(recorder.start(AudioRecordingConfig{}, path));
  ASSERT_TRUE(processUntil([&] { return recorder.amplitudeDecibels() > -40; }, 10000)) << "no input level";
  QElapsedTimer recording;
  recording.start();
  processUntil([&] { return recording.elapsed() >= 600; }, 2000);
  await(recorder.pause());
  QElapsedTimer paused;
  paused.start();
  processUntil([&] { return paused.elapsed() >= 2000; }, 3000);
  EXPECT_EQ(recorder.amplitudeDecibels(), AudioRecorder::kSilenceDecibels);
  await(recorder.resume());
  ASSERT_TRUE(processUntil([&] { return recorder.amplitudeDecibels() > -40; }, 10000)) << "no input after resuming";
  QElapsedTimer resumed;
  resumed.start();
  processUntil([&] { return resumed.elapsed() >= 600; }, 2000);
  const double wall = double(recording.elapsed()) / 1000.0;
  ASSERT_EQ(await(recorder.stop(std::nullopt)), path);

  const RecordingProbe probe = probeRecording(path);
  // 1.2 s recorded around a pause of 2 s. On a busy machine the microphone's feeder falls behind
  // and then catches up, so a recording can hold more sound than the wall clock saw (0.4 s more
  // in one run at a load of 11): half the pause is what is asked to be left out.
  EXPECT_GT(probe.durationSeconds, 0.8);
  EXPECT_LT(probe.durationSeconds, wall - 1.0) << wall << " s";
}

// Run by its own test entry, pointed at a sound server that is not there.
TEST(AudioInputCaptureTest, WithoutAnInputTheStartFailsAndLeavesNoFile) {
  if (qEnvironmentVariableIsEmpty("VELMO_EXPECT_NO_AUDIO_INPUT")) GTEST_SKIP() << "needs a machine without sound server";
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("velmo-voice-3.m4a"));
  MicrophoneRecorder recorder;
  EXPECT_THROW(await(recorder.start(AudioRecordingConfig{}, path)), AudioRecorderError);
  EXPECT_FALSE(QFileInfo::exists(path));
}

}  // namespace
}  // namespace velmo::media::test
