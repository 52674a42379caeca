/*
 * Takes a voice note through the controller's phases and checks what it shows in each: seconds,
 * level, waveform and failure. Commands are coroutines that a test awaits, or holds at a Gate to
 * interleave them; the PlatformScript decides which platform calls fail. Ticks, level reports and
 * elapsed time all come from the same FakeTimers, so the usual order is to start, advance, act and
 * then read the state. Many tests end by listing the temporary directory, because a recording that
 * was finished, cancelled or failed must leave no file.
 */
#include "fake_audio_recorder.h"

#include "core/async/timers.h"
#include "core/errors/errors.h"
#include "core/time/date_time.h"
#include "features/chats/application/media/voice/platform_voice_recorder.h"
#include "features/chats/application/media/voice/voice_recording_controller.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <functional>
#include <limits>

namespace velmo::chats::voice_test {
namespace {

using test::await;
using test::drainEvents;
using Phase = VoiceRecordingPhase;

// The controller over the real PlatformVoiceRecorder, whose platform recorder is a fake that
// writes files into a temporary directory; time moves only when the test says so.
class VoiceRecordingControllerTest : public ::testing::Test {
 protected:
  QTemporaryDir root;
  std::shared_ptr<async::FakeTimers> timers = std::make_shared<async::FakeTimers>();
  // No test here moves this clock, so successive recordings in one test get the same file name. As
  // the fake creates its file exclusively, a second start also shows that the first file is gone.
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(DateTime::utc(2024, 5, 1, 12));
  std::shared_ptr<PlatformScript> platform = std::make_shared<PlatformScript>();
  std::shared_ptr<PlatformVoiceRecorder> recorder;
  std::unique_ptr<VoiceRecordingController> controller;

  void SetUp() override {
    ASSERT_TRUE(root.isValid());
    PlatformVoiceRecorder::Hooks hooks;
    hooks.createRecorder = [script = platform] { return std::make_unique<FakeAudioRecorder>(script); };
    hooks.temporaryDirectory = [path = root.path()] { return path; };
    recorder = PlatformVoiceRecorder::create(timers, clock, std::move(hooks));
    std::shared_ptr<async::FakeTimers> fake = timers;
    // Elapsed time is read from the timers that also fire the ticks, so the two cannot drift
    // apart. The factor 1000 turns their milliseconds into microseconds: advance(1000) shows as
    // 1.0 in seconds().
    controller = std::make_unique<VoiceRecordingController>(
        recorder, VoiceRecordingController::Clocks{timers, [fake] { return fake->now() * 1000; }});
  }

  void TearDown() override {
    // A start still held at the gate could not end, and the disposal below might wait for it.
    // Releasing a gate twice does no harm.
    if (platform->startGate) platform->startGate->release();
    controller.reset();  // disposes
    // Lets the disposal finish while the temporary directory still exists.
    drainEvents();
  }

  // Moves time in small steps, letting every completion run in between.
  void advance(qint64 ms) { velmo::test::advanceInSteps(*timers, ms); }

  // A failed ASSERT here leaves just this helper; the calling test runs on.
  void startRecording() {
    await(controller->start());
    ASSERT_EQ(controller->phase(), Phase::recording);
    ASSERT_FALSE(controller->failure());
  }

  // Hidden and system entries are listed too, so a leftover under an unexpected name is also
  // counted.
  QStringList recordingFiles() const {
    return QDir(root.path()).entryList(QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
  }
};

TEST_F(VoiceRecordingControllerTest, FinishingNeedsOneSecondAndGivesAVoiceDraftWithItsWaveform) {
  platform->decibels = -30;
  startRecording();
  ASSERT_EQ(recordingFiles().size(), 1);
  advance(900);
  EXPECT_FALSE(controller->canFinish());
  // Finishing too early is refused rather than failed: no draft comes back and the recording goes
  // on.
  EXPECT_FALSE(await(controller->finish()));
  EXPECT_EQ(controller->phase(), Phase::recording);

  advance(100);
  EXPECT_TRUE(controller->canFinish());
  const std::optional<AttachmentDraft> draft = await(controller->finish());
  ASSERT_TRUE(draft);
  EXPECT_EQ(draft->name, QStringLiteral("voice.m4a"));
  EXPECT_EQ(draft->kind, MessageAttachmentKind::voice);
  ASSERT_TRUE(draft->durationSeconds);
  EXPECT_GE(*draft->durationSeconds, 1.0);
  EXPECT_LE(*draft->durationSeconds, 1.05);
  // The fake's stop() resizes the file to this size, so the draft must hold the bytes as they were
  // after the stop, not the few written at the start.
  EXPECT_EQ(draft->bytes.size(), platform->fileBytes);
  EXPECT_TRUE(draft->bytes.startsWith("fake-m4a"));
  EXPECT_FALSE(draft->mimeType);
  EXPECT_FALSE(draft->thumbnail);
  ASSERT_TRUE(draft->waveform);
  EXPECT_EQ(draft->waveform->durationSeconds(), *draft->durationSeconds);
  // One second of reports every 100 ms gives about ten bars; the bound leaves room for one missing
  // at the edge.
  EXPECT_GE(draft->waveform->samples().size(), 9);
  for (double sample : draft->waveform->samples()) EXPECT_DOUBLE_EQ(sample, 0.5);

  EXPECT_EQ(controller->phase(), Phase::idle);
  EXPECT_EQ(controller->level(), 0);
  EXPECT_TRUE(recordingFiles().isEmpty());
}

TEST_F(VoiceRecordingControllerTest, TheTickPausesAtTheLengthLimitForGood) {
  startRecording();
  // Stops 250 ms short of the two minutes, so that the next step crosses the limit.
  advance(119750);
  EXPECT_EQ(controller->phase(), Phase::recording);
  advance(250);
  EXPECT_EQ(controller->phase(), Phase::paused);
  const double limit = controller->seconds();
  EXPECT_GE(limit, 120.0);
  // The limit is noticed by a tick, not at the exact moment, so the length may run over by up to
  // the quarter second allowed here.
  EXPECT_LE(limit, 120.25);

  // At the limit the toggle must do nothing; the count of "resume" calls below shows that it never
  // reached the platform.
  await(controller->togglePause());
  EXPECT_EQ(controller->phase(), Phase::paused);
  advance(5000);
  EXPECT_EQ(controller->seconds(), limit);
  EXPECT_EQ(platform->calls.count(QStringLiteral("resume")), 0);

  const std::optional<AttachmentDraft> draft = await(controller->finish());
  ASSERT_TRUE(draft);
  EXPECT_GE(*draft->durationSeconds, 120.0);
  EXPECT_LE(*draft->durationSeconds, 120.25);
}

TEST_F(VoiceRecordingControllerTest, PausingStopsTheClockAndTheLevel) {
  platform->decibels = -30;
  startRecording();
  advance(1000);
  EXPECT_DOUBLE_EQ(controller->level(), 0.5);
  const QList<double> before = controller->waveform()->samples();

  await(controller->togglePause());
  EXPECT_EQ(controller->phase(), Phase::paused);
  EXPECT_EQ(controller->level(), 0);
  // The loudest level, so a single report taken in during the pause would show at once as 1.0 or
  // as a changed waveform.
  platform->decibels = 0;
  advance(3000);
  EXPECT_DOUBLE_EQ(controller->seconds(), 1.0);
  EXPECT_EQ(controller->level(), 0);  // reports while paused are ignored
  EXPECT_EQ(controller->waveform()->samples(), before);
  EXPECT_TRUE(controller->canFinish());

  await(controller->togglePause());
  EXPECT_EQ(controller->phase(), Phase::recording);
  advance(200);
  // The three paused seconds do not count: 1.0 before the pause plus 0.2 after it.
  EXPECT_DOUBLE_EQ(controller->seconds(), 1.2);
  EXPECT_DOUBLE_EQ(controller->level(), 1.0);
  EXPECT_EQ(platform->calls.filter(QRegularExpression(QStringLiteral("pause|resume"))),
            (QStringList{QStringLiteral("pause"), QStringLiteral("resume")}));
}

TEST_F(VoiceRecordingControllerTest, LevelsFollowTheInputAndIgnoreNaN) {
  startRecording();
  struct Case {
    double decibels;
    double level;
  };
  // The order matters: NaN follows 0 dB, so the expected 1.0 shows that the previous level stays.
  // The -90 after it shows that later reports still get through, held at 0.
  const Case cases[] = {{-60, 0.0}, {-30, 0.5}, {0, 1.0}, {std::numeric_limits<double>::quiet_NaN(), 1.0}, {-90, 0.0}};
  for (const Case& c : cases) {
    platform->decibels = c.decibels;
    advance(100);
    EXPECT_DOUBLE_EQ(controller->level(), c.level) << c.decibels;
  }
}

TEST_F(VoiceRecordingControllerTest, TheWaveformHasABarPerReportUpTo240) {
  platform->decibels = -20;
  startRecording();
  advance(10000);
  ASSERT_TRUE(controller->waveform());
  EXPECT_GE(controller->waveform()->samples().size(), 98);
  EXPECT_LE(controller->waveform()->samples().size(), 101);

  // With the first 10 s this makes 60 s, or about 600 reports, far more than the 240 bars the
  // waveform may have.
  advance(50000);
  const std::optional<AttachmentDraft> draft = await(controller->finish());
  ASSERT_TRUE(draft && draft->waveform);
  EXPECT_EQ(draft->waveform->samples().size(), 240);
  EXPECT_DOUBLE_EQ(draft->waveform->durationSeconds(), 60.0);
}

TEST_F(VoiceRecordingControllerTest, AFailedLevelStreamRecordsOnWithoutWaveform) {
  platform->decibels = -30;
  startRecording();
  advance(500);
  ASSERT_TRUE(controller->waveform());

  platform->failAmplitude = true;
  // One poll falls into this step and throws. The controller drops the levels gathered so far as
  // well, since a waveform that covers just part of the note would mislead.
  advance(100);
  EXPECT_EQ(controller->levelFailure(), VoiceRecordingFailure::device);
  EXPECT_FALSE(controller->waveform());
  EXPECT_EQ(controller->level(), 0);
  EXPECT_EQ(controller->phase(), Phase::recording);
  EXPECT_FALSE(controller->failure());

  platform->failAmplitude = false;  // no new subscription: the levels stay off for this recording
  advance(1000);
  EXPECT_FALSE(controller->waveform());
  const std::optional<AttachmentDraft> draft = await(controller->finish());
  ASSERT_TRUE(draft);
  // 0.5 + 0.1 + 1.0 s: the failure of the levels did not interrupt the recorded time.
  EXPECT_DOUBLE_EQ(*draft->durationSeconds, 1.6);
  EXPECT_FALSE(draft->waveform);
}

TEST_F(VoiceRecordingControllerTest, DeniedPermissionFailsAndASecondStartAsksAgain) {
  platform->permission = false;
  // The denial does not come out of the awaited task as an exception; it shows in the phase and
  // the failure.
  await(controller->start());
  EXPECT_EQ(controller->phase(), Phase::failed);
  EXPECT_EQ(controller->failure(), VoiceRecordingFailure::permission);
  EXPECT_TRUE(recordingFiles().isEmpty());
  EXPECT_EQ(platform->calls.count(QStringLiteral("start")), 0);

  platform->permission = true;
  startRecording();
  EXPECT_EQ(platform->calls.count(QStringLiteral("permission")), 2);
}

TEST_F(VoiceRecordingControllerTest, CancelWhileStartingDeletesTheFileOnceStartedAndEndsIdle) {
  platform->startGate = std::make_shared<Gate>();
  QCoro::Task<void> starting = controller->start();
  // Runs the start up to the closed gate, so the cancel below arrives while the platform is still
  // opening the input.
  drainEvents();
  EXPECT_EQ(controller->phase(), Phase::preparing);

  QCoro::Task<void> cancelling = controller->cancel();
  drainEvents();
  // The cancel has to wait: the platform creates its file after the gate opens, so a deletion now
  // would come too early.
  EXPECT_EQ(controller->phase(), Phase::preparing);
  platform->startGate->release();
  await(std::move(cancelling));
  await(std::move(starting));

  EXPECT_EQ(controller->phase(), Phase::idle);
  EXPECT_FALSE(controller->failure());
  EXPECT_TRUE(recordingFiles().isEmpty());
  EXPECT_EQ(platform->calls.last(), QStringLiteral("cancel"));
  // A tick left running by the abandoned start would show up here as counted seconds.
  advance(1000);
  EXPECT_EQ(controller->seconds(), 0);
}

TEST_F(VoiceRecordingControllerTest, AFileOverTheAttachmentLimitFailsFinishAndIsDeleted) {
  // One byte over the limit; the fake gives the file this size when it is stopped.
  platform->fileBytes = PlatformVoiceRecorder::kMaxRecordingBytes + 1;
  startRecording();
  advance(1000);
  EXPECT_FALSE(await(controller->finish()));
  EXPECT_EQ(controller->phase(), Phase::failed);
  EXPECT_EQ(controller->failure(), VoiceRecordingFailure::finish);
  EXPECT_TRUE(recordingFiles().isEmpty());

  // Exactly at the limit is fine.
  platform->fileBytes = PlatformVoiceRecorder::kMaxRecordingBytes;
  startRecording();
  advance(1000);
  const std::optional<AttachmentDraft> draft = await(controller->finish());
  ASSERT_TRUE(draft);
  EXPECT_EQ(draft->bytes.size(), PlatformVoiceRecorder::kMaxRecordingBytes);
}

TEST_F(VoiceRecordingControllerTest, FailedOperationsReleaseTheMicrophoneAndKeepTheirKind) {
  struct Case {
    const char* name;
    // A pointer to member lets one loop set and clear a different flag of the script for each
    // case.
    bool PlatformScript::*fail;
    std::function<void(VoiceRecordingController&)> act;
    VoiceRecordingFailure failure;
  };
  const Case cases[] = {
      {"start", &PlatformScript::failStart, [](auto& c) { await(c.start()); }, VoiceRecordingFailure::start},
      {"pause", &PlatformScript::failPause, [](auto& c) { await(c.togglePause()); }, VoiceRecordingFailure::device},
      {"stop", &PlatformScript::failStop, [](auto& c) { EXPECT_FALSE(await(c.finish())); },
       VoiceRecordingFailure::finish},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The start case must begin without a recording. The others need one of a full second, because
    // finish() refuses a shorter one before it reaches the platform.
    const bool failsToStart = c.fail == &PlatformScript::failStart;
    if (!failsToStart) {
      startRecording();
      advance(1000);
    }
    // Cleared so that the "cancel" looked for below can come just from this case's failure.
    platform->calls.clear();
    (*platform).*c.fail = true;
    c.act(*controller);
    (*platform).*c.fail = false;
    drainEvents();

    EXPECT_EQ(controller->phase(), Phase::failed);
    EXPECT_EQ(controller->failure(), c.failure);
    // A failure keeps the length reached so far; a start that failed never had one.
    EXPECT_EQ(controller->seconds(), failsToStart ? 0.0 : 1.0);
    EXPECT_TRUE(platform->calls.contains(QStringLiteral("cancel")));
    // The fake still holds its file when pause or stop throws, so the file is gone because of the
    // cleanup that follows the failure.
    EXPECT_TRUE(recordingFiles().isEmpty());
    advance(500);
    EXPECT_FALSE(controller->canTogglePause());
  }
  // A failed recording starts again.
  startRecording();
}

TEST_F(VoiceRecordingControllerTest, CancelDiscardsTheRecording) {
  startRecording();
  advance(700);
  await(controller->cancel());
  EXPECT_EQ(controller->phase(), Phase::idle);
  EXPECT_FALSE(controller->waveform());
  EXPECT_TRUE(recordingFiles().isEmpty());
  EXPECT_FALSE(await(controller->finish()));
  startRecording();
  EXPECT_EQ(controller->seconds(), 0);
}

TEST_F(VoiceRecordingControllerTest, DisposeDuringARecordingDeletesTheFileAndReleasesTheMicrophone) {
  startRecording();
  advance(500);
  // Attached after the start, so it counts signals from the disposal on; the disposal itself must
  // not emit one either.
  QSignalSpy changes(controller.get(), &VoiceRecordingController::changed);
  // Returns before the platform is released; draining the events lets that work run.
  controller->dispose();
  drainEvents();
  EXPECT_TRUE(recordingFiles().isEmpty());
  EXPECT_EQ(platform->calls.last(), QStringLiteral("dispose"));

  advance(1000);
  // After the disposal both commands complete without effect: the last platform call stays
  // "dispose", so not even the permission was asked for.
  await(controller->start());
  await(controller->cancel());
  EXPECT_EQ(changes.count(), 0);
  EXPECT_EQ(platform->calls.last(), QStringLiteral("dispose"));
}

TEST_F(VoiceRecordingControllerTest, DisposeWhileStartingNeverRecords) {
  platform->startGate = std::make_shared<Gate>();
  QCoro::Task<void> starting = controller->start();
  drainEvents();
  // Comes while the platform start hangs at the gate. When that start completes and creates its
  // file, the disposal must still remove it.
  controller->dispose();
  platform->startGate->release();
  await(std::move(starting));
  drainEvents();
  EXPECT_TRUE(recordingFiles().isEmpty());
  EXPECT_EQ(platform->calls, (QStringList{QStringLiteral("permission"), QStringLiteral("start"),
                                          QStringLiteral("dispose")}));
  advance(1000);
  EXPECT_EQ(controller->seconds(), 0);
}

}  // namespace
}  // namespace velmo::chats::voice_test
