/*
 * Drives a PlatformVoiceRecorder whose two hooks are replaced: one makes a FakeAudioRecorder, the
 * other names a temporary directory. A test sets outcomes in the shared PlatformScript, runs a
 * coroutine to its end with await or failureOf, then checks the calls the script logged and the
 * files left on disk. Two fake times move separately: the timers drive the polling of levels,
 * while the clock gives the file name and decides how old a leftover is.
 */
#include "fake_audio_recorder.h"

#include "core/async/timers.h"
#include "core/time/date_time.h"
#include "features/chats/application/media/voice/platform_voice_recorder.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>

namespace velmo::chats::voice_test {
namespace {

using test::await;
using test::drainEvents;

// Runs the task to its end and turns a VoiceRecordingError into its failure value; nullopt means
// the task succeeded. Another type of exception passes through and fails the test.
std::optional<VoiceRecordingFailure> failureOf(QCoro::Task<void> task) {
  try {
    await(std::move(task));
  } catch (const VoiceRecordingError& error) {
    return error.failure();
  }
  return std::nullopt;
}

class PlatformVoiceRecorderTest : public ::testing::Test {
 protected:
  QTemporaryDir root;
  // Kept apart from `root` because the hook reads it at the time of the call, so a test can
  // redirect a recorder that already exists.
  QString directory = root.path();
  std::shared_ptr<async::FakeTimers> timers = std::make_shared<async::FakeTimers>();
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(DateTime::utc(2024, 5, 1, 12, 0, 0, 0, 7));
  std::shared_ptr<PlatformScript> platform = std::make_shared<PlatformScript>();
  std::shared_ptr<PlatformVoiceRecorder> recorder;

  void SetUp() override {
    PlatformVoiceRecorder::Hooks hooks;
    // The lambda holds its own reference to the script, so a recorder made later in the test logs
    // into the same `calls` and raises the same `made`.
    hooks.createRecorder = [script = platform] { return std::make_unique<FakeAudioRecorder>(script); };
    hooks.temporaryDirectory = [this] { return directory; };
    recorder = PlatformVoiceRecorder::create(timers, clock, std::move(hooks));
  }

  void TearDown() override {
    // A test may end with these flags set; the dispose below would then throw and fail the
    // teardown.
    platform->failCancel = platform->failDispose = false;
    await(recorder->dispose());
    drainEvents();
  }

  // Sets the modification time of `path` (a link itself, not its target) `hoursAgo` before the clock.
  void setAge(const QString& path, int hoursAgo) {
    // Works in whole seconds of the fake clock, not of the system: 25 hours ago is 90000 seconds
    // before its present time.
    const qint64 seconds = clock->now().millisecondsSinceEpoch() / 1000 - qint64(3600) * hoursAgo;
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
  }

  // Follows the clock, so it names the current recording just as long as the clock has not moved
  // since the start.
  QString expectedPath() const {
    return root.path() + QStringLiteral("/velmo-voice-") +
           QString::number(clock->now().microsecondsSinceEpoch()) + QStringLiteral(".m4a");
  }
};

TEST_F(PlatformVoiceRecorderTest, RecordsIntoATimestampedFileWithTheVoiceConfiguration) {
  await(recorder->start());
  EXPECT_EQ(platform->path, expectedPath());
  EXPECT_EQ(recorder->recordingPath(), expectedPath());
  ASSERT_TRUE(platform->config);
  const media::AudioRecordingConfig& config = *platform->config;
  EXPECT_EQ(config.encoder, media::AudioEncoder::aacLc);
  EXPECT_EQ(config.bitRate, 64000);
  EXPECT_EQ(config.sampleRate, 44100);
  EXPECT_EQ(config.channels, 1);
  EXPECT_FALSE(config.autoGain || config.echoCancel || config.noiseSuppress);
  EXPECT_TRUE(config.pauseOnInterruption);

  // One recording file at a time.
  EXPECT_EQ(failureOf(recorder->start()), VoiceRecordingFailure::start);
  // The refused second start must not remove the file of the recording still running.
  EXPECT_TRUE(QFile::exists(expectedPath()));

  const AttachmentDraft draft = await(recorder->stop(2.5));
  EXPECT_EQ(draft.durationSeconds, 2.5);
  EXPECT_EQ(platform->stopLength, 2.5) << "the file is made as long as the note";
  EXPECT_FALSE(draft.waveform);
  // By now the draft holds the recording, so stop leaves neither a file nor a path behind.
  EXPECT_FALSE(QFile::exists(expectedPath()));
  EXPECT_FALSE(recorder->recordingPath());
}

TEST_F(PlatformVoiceRecorderTest, AStartThatFindsItsNameTakenLeavesThatFileAlone) {
  QFile taken(expectedPath());
  // The clock stands still, so this is exactly the name the recorder will pick, and its exclusive
  // creation has to fail.
  ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
  taken.write("someone else's");
  taken.close();

  EXPECT_EQ(failureOf(recorder->start()), VoiceRecordingFailure::start);
  ASSERT_TRUE(taken.open(QIODevice::ReadOnly));
  EXPECT_EQ(taken.readAll(), QByteArray("someone else's"));
  EXPECT_FALSE(recorder->recordingPath());
}

TEST_F(PlatformVoiceRecorderTest, AMissingTemporaryDirectoryFailsTheStart) {
  directory = root.filePath(QStringLiteral("missing"));
  EXPECT_EQ(failureOf(recorder->start()), VoiceRecordingFailure::start);
  directory.clear();
  EXPECT_EQ(failureOf(recorder->start()), VoiceRecordingFailure::start);
  EXPECT_TRUE(QDir(root.path()).isEmpty());
}

// A run that ended early (a crash) leaves its recording behind; the next start takes what is a day
// old, and only that: nothing fresh, nothing of another name, no link, no directory, and never the
// recording in use.
TEST_F(PlatformVoiceRecorderTest, AStartSweepsRecordingsThatEarlierRunsLeftBehind) {
  QDir folder(directory);
  const auto make = [&](const QString& name, int hoursAgo) {
    const QString path = folder.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    setAge(path, hoursAgo);
  };
  // The ages lie on both sides of one day: 25 and 24 hours are swept and 23 is kept, so exactly 24
  // hours already counts as old.
  make(QStringLiteral("velmo-voice-1.m4a"), 25);
  make(QStringLiteral("velmo-voice-2.m4a"), 24);
  make(QStringLiteral("velmo-voice-3.m4a"), 23);
  make(QStringLiteral("notes.m4a"), 48);
  make(QStringLiteral("target"), 48);
  ASSERT_TRUE(QFile::link(folder.filePath(QStringLiteral("target")), folder.filePath(QStringLiteral("velmo-voice-link.m4a"))));
  // Ages the link itself. If the link were followed, its own time would stay fresh and the test
  // would not show that links are spared whatever their age.
  setAge(folder.filePath(QStringLiteral("velmo-voice-link.m4a")), 48);
  ASSERT_TRUE(folder.mkdir(QStringLiteral("velmo-voice-folder")));
  setAge(folder.filePath(QStringLiteral("velmo-voice-folder")), 48);

  await(recorder->start());
  const QString inUse = *recorder->recordingPath();
  QStringList kept{"notes.m4a", "target", "velmo-voice-3.m4a", "velmo-voice-folder", "velmo-voice-link.m4a",
                   QFileInfo(inUse).fileName()};
  // The directory listing comes sorted by name, so the expected list needs the same order to
  // compare equal.
  kept.sort();
  // The sweep runs beside the recording.
  const auto entries = [&] { return folder.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name); };
  EXPECT_TRUE(test::processUntil([&] { return entries() == kept; })) << entries().join(' ').toStdString();

  // A day later a second recorder starts beside the first, whose file has not changed since.
  setAge(inUse, 25);
  // The held file now reads as 50 hours old (25 + 25) and velmo-voice-3.m4a as 48 (23 + 25), so by
  // age alone both would be swept.
  clock->advanceMilliseconds(qint64(25) * 3600 * 1000);
  PlatformVoiceRecorder::Hooks hooks;
  hooks.createRecorder = [script = platform] { return std::make_unique<FakeAudioRecorder>(script); };
  hooks.temporaryDirectory = [this] { return directory; };
  const auto second = PlatformVoiceRecorder::create(timers, clock, std::move(hooks));
  await(second->start());
  // One pass in name order: once the later name is gone, the held one has been passed over.
  EXPECT_TRUE(test::processUntil([&] { return !folder.exists(QStringLiteral("velmo-voice-3.m4a")); }));
  EXPECT_TRUE(QFile::exists(inUse)) << "the first recorder still holds it";
  // TearDown disposes just the fixture's recorder, so this one is disposed here.
  await(second->dispose());
}

TEST_F(PlatformVoiceRecorderTest, ARecorderThatWillNotCancelIsDisposedAndMadeAnew) {
  await(recorder->start());
  platform->failCancel = true;
  await(recorder->cancel());
  EXPECT_EQ(platform->calls.mid(platform->calls.size() - 2), (QStringList{"cancel", "dispose"}));
  EXPECT_FALSE(QFile::exists(expectedPath()));

  platform->failCancel = false;
  clock->advanceMilliseconds(1);
  await(recorder->start());
  // The disposed platform recorder is not used again: the hook ran a second time for this start.
  EXPECT_EQ(platform->made, 2);

  // When disposing fails too, the input is lost: a device failure.
  platform->failCancel = platform->failDispose = true;
  EXPECT_EQ(failureOf(recorder->cancel()), VoiceRecordingFailure::device);
  // The fake throws from both cancel and dispose before it removes its file, so the deletion seen
  // here is the work of PlatformVoiceRecorder itself.
  EXPECT_FALSE(QFile::exists(expectedPath()));
}

TEST_F(PlatformVoiceRecorderTest, DisposeRunsOnceAndAFailedOneIsTriedAgain) {
  await(recorder->start());
  platform->failDispose = true;
  EXPECT_EQ(failureOf(recorder->dispose()), VoiceRecordingFailure::device);
  platform->failDispose = false;
  await(recorder->dispose());
  await(recorder->dispose());
  // Three disposals reach the platform twice: the failed one and its retry. The third finds the
  // work done.
  EXPECT_EQ(platform->calls.count(QStringLiteral("dispose")), 2);
  EXPECT_FALSE(QFile::exists(expectedPath()));
  EXPECT_EQ(failureOf(recorder->start()), VoiceRecordingFailure::start);
  EXPECT_THROW(recorder->amplitudeDecibels({}), VoiceRecordingError);
}

TEST_F(PlatformVoiceRecorderTest, LevelsArePolledEvery100MillisecondsUntilCancelledOrFailed) {
  await(recorder->start());
  QList<double> levels;
  int errors = 0;
  VoiceAmplitudeListener listener;
  listener.onLevel = [&](double decibels) { levels.append(decibels); };
  listener.onError = [&](std::exception_ptr) { ++errors; };
  std::unique_ptr<VoiceAmplitudeSubscription> subscription = recorder->amplitudeDecibels(listener);

  platform->decibels = -12;
  timers->advance(99);
  EXPECT_TRUE(levels.isEmpty());
  // 99 + 401 makes 500 ms, which gives five polls, at 100, 200, 300, 400 and 500 ms.
  timers->advance(401);
  EXPECT_EQ(levels, (QList<double>{-12, -12, -12, -12, -12}));
  subscription->cancel();
  timers->advance(500);
  EXPECT_EQ(levels.size(), 5);

  subscription = recorder->amplitudeDecibels(listener);
  platform->failAmplitude = true;
  // Time for ten polls, yet one error arrives: the first failure ends the polling and leaves no
  // timer pending.
  timers->advance(1000);
  EXPECT_EQ(errors, 1);
  EXPECT_EQ(levels.size(), 5);
  EXPECT_EQ(timers->pendingCount(), 0);
}

}  // namespace
}  // namespace velmo::chats::voice_test
