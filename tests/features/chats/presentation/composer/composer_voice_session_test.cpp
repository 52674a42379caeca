/*
 * Drives a ComposerVoiceSession through presses, slides, releases, reviews and disposal, and
 * checks its flags, the controller's phase and the files left on disk. SetUp builds the chain: the
 * session takes the controller, which records through a PlatformVoiceRecorder whose hooks supply
 * the fake recorder and a private folder. The timers and the platform script are shared between
 * the fixture and that chain, so a test steers time with advance() and can hold a start or stop at
 * a gate. Cancelling and finishing complete through events, so tests call drainEvents() or wait
 * before they look at the phase or the folder.
 */
#include "features/chats/application/media/voice/fake_audio_recorder.h"

#include "core/async/timers.h"
#include "core/time/date_time.h"
#include "features/chats/application/media/voice/platform_voice_recorder.h"
#include "features/chats/presentation/composer/composer_voice_session.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace velmo::chats::voice_test {
namespace {

using test::await;
using test::drainEvents;
using test::processUntil;
using Phase = VoiceRecordingPhase;

// The session over a real recording controller and PlatformVoiceRecorder whose platform recorder
// is a fake; time moves only when the test says so.
class ComposerVoiceSessionTest : public ::testing::Test {
 protected:
  QTemporaryDir root;
  std::shared_ptr<async::FakeTimers> timers = std::make_shared<async::FakeTimers>();
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(DateTime::utc(2024, 5, 1, 12));
  std::shared_ptr<PlatformScript> platform = std::make_shared<PlatformScript>();
  std::unique_ptr<ComposerVoiceSession> session;
  int shortNotices = 0;

  void SetUp() override {
    ASSERT_TRUE(root.isValid());
    PlatformVoiceRecorder::Hooks hooks;
    // The hooks capture copies of the shared pointer and the path rather than the fixture, so a
    // recorder that outlives the session still has what it needs.
    hooks.createRecorder = [script = platform] { return std::make_unique<FakeAudioRecorder>(script); };
    hooks.temporaryDirectory = [path = root.path()] { return path; };
    std::shared_ptr<PlatformVoiceRecorder> recorder = PlatformVoiceRecorder::create(timers, clock, std::move(hooks));
    std::shared_ptr<async::FakeTimers> fake = timers;
    // The controller's clock reads the same fake timers, scaled by 1000, so one advance() moves
    // both the scheduled work and the measured length.
    auto controller = std::make_unique<VoiceRecordingController>(
        recorder, VoiceRecordingController::Clocks{timers, [fake] { return fake->now() * 1000; }});
    // The callback captures the fixture, so the session has to go before it does; TearDown resets
    // it.
    session = std::make_unique<ComposerVoiceSession>(std::move(controller), [this] { ++shortNotices; });
  }

  // The start gate is opened first, because a test that stopped early may have left a start
  // waiting on it. The events and the further 500 ms then let pending work end while the temporary
  // folder still exists.
  void TearDown() override {
    if (platform->startGate) platform->startGate->release();
    session.reset();  // disposes
    drainEvents();
    advance(500);
  }

  void advance(qint64 ms) { velmo::test::advanceInSteps(*timers, ms); }

  VoiceRecordingController& controller() const { return *session->controller(); }

  // Starts an unlocked recording as a finger on the button would. A failed ASSERT here leaves this
  // helper but not the calling test, which runs on.
  void beginHeld() {
    await(session->begin(false));
    ASSERT_TRUE(session->isActive());
    ASSERT_EQ(controller().phase(), Phase::recording);
  }

  // Hidden and system entries are listed too, so a leftover under a dot name would also show up.
  QStringList recordingFiles() const {
    return QDir(root.path()).entryList(QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
  }
};

TEST_F(ComposerVoiceSessionTest, BeginningHeldOrLockedStartsTheRecording) {
  QSignalSpy changed(session.get(), &ComposerVoiceSession::changed);
  beginHeld();
  EXPECT_TRUE(session->isPressHeld());
  EXPECT_FALSE(session->isLocked());
  EXPECT_GE(changed.count(), 2);  // the session's own start, then the controller's
  EXPECT_FALSE(session->canSend());

  // A second begin while active changes nothing.
  await(session->begin(true));
  EXPECT_FALSE(session->isLocked());
  EXPECT_EQ(platform->calls.count(QStringLiteral("start")), 1);

  // Ends the held recording and lets its events run, so that the locked begin below starts afresh.
  session->cancel();
  drainEvents();
  await(session->begin(true));
  EXPECT_TRUE(session->isLocked());
  EXPECT_FALSE(session->isPressHeld());
  EXPECT_EQ(controller().phase(), Phase::recording);
}

TEST_F(ComposerVoiceSessionTest, SlidingLeftCancelsAndSlidingUpLocks) {
  // Progress is the distance left or up as a share of 70, kept between 0 and 1: 35 left gives 0.5,
  // and 200 up still gives 1. A cancelled session reports 0 for both.
  struct Case {
    QPointF offset;
    bool active;
    bool locked;
    double cancelProgress;
    double lockProgress;
  };
  const Case cases[] = {
      {{-35, 0}, true, false, 0.5, 0.0},
      {{20, 30}, true, false, 0.0, 0.0},     // right and down count for nothing
      {{-70, 0}, false, false, 0.0, 0.0},    // exactly 70 left cancels
      {{-70, -70}, false, false, 0.0, 0.0},  // cancelling wins over locking
      {{-69, -70}, true, true, 69.0 / 70.0, 1.0},
      {{0, -200}, true, true, 0.0, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.offset.x() << "," << c.offset.y());
    beginHeld();
    session->move(c.offset);
    EXPECT_EQ(session->isActive(), c.active);
    EXPECT_EQ(session->isLocked(), c.locked);
    EXPECT_DOUBLE_EQ(session->cancelProgress(), c.cancelProgress);
    EXPECT_DOUBLE_EQ(session->lockProgress(), c.lockProgress);
    drainEvents();
    if (!c.active) {
      EXPECT_EQ(controller().phase(), Phase::idle);
      EXPECT_TRUE(recordingFiles().isEmpty());
    }
    // Ends the cases that are still active, so that the next beginHeld() is not ignored as a
    // second begin.
    session->cancel();
    drainEvents();
  }
  // Sliding away and cancelling are deliberate, so neither counts as a recording that was too
  // short.
  EXPECT_EQ(shortNotices, 0);
}

TEST_F(ComposerVoiceSessionTest, OnceLockedMovesAreIgnoredAndReleasingRecordsOn) {
  beginHeld();
  session->move({-10, -70});
  ASSERT_TRUE(session->isLocked());
  // Before the lock, 100 to the left would have cancelled, since 70 is enough.
  session->move({-100, 0});
  EXPECT_TRUE(session->isActive());
  EXPECT_DOUBLE_EQ(session->lockProgress(), 1.0);

  // Two seconds is past the one-second minimum, so review and sending are open below.
  advance(2000);
  session->release();
  drainEvents();
  EXPECT_TRUE(session->isActive());
  EXPECT_FALSE(session->isPressHeld());
  EXPECT_FALSE(session->reviewDraft());
  EXPECT_EQ(controller().phase(), Phase::recording);
  EXPECT_TRUE(session->canReview());
  EXPECT_TRUE(session->canSend());

  // A gesture cancel after the press ended leaves the locked recording alone.
  session->cancelGesture();
  EXPECT_TRUE(session->isActive());

  await(session->review());
  ASSERT_TRUE(session->reviewDraft());
  EXPECT_FALSE(session->canReview());
  EXPECT_TRUE(session->canSend());
}

TEST_F(ComposerVoiceSessionTest, ReleasingUnderASecondIsTooShortAndFromASecondOnGivesADraft) {
  beginHeld();
  // 900 ms is 100 short of the minimum: the release drops the recording, deletes its file and
  // gives one notice.
  advance(900);
  session->release();
  drainEvents();
  EXPECT_FALSE(session->isActive());
  EXPECT_EQ(shortNotices, 1);
  EXPECT_EQ(controller().phase(), Phase::idle);
  EXPECT_TRUE(recordingFiles().isEmpty());

  beginHeld();
  // Exactly 1000 ms already counts as long enough.
  advance(1000);
  session->release();
  // The recording is read on a worker.
  ASSERT_TRUE(processUntil([&] { return session->reviewDraft() != nullptr; }));
  EXPECT_EQ(shortNotices, 1);
  EXPECT_TRUE(session->isActive());
  EXPECT_GE(*session->reviewDraft()->durationSeconds, 1.0);
  EXPECT_LE(*session->reviewDraft()->durationSeconds, 1.05);
  EXPECT_EQ(session->reviewDraft()->kind, MessageAttachmentKind::voice);
}

TEST_F(ComposerVoiceSessionTest, AReleaseWhileTheMicrophoneIsPreparingCancelsWithTheNotice) {
  platform->startGate = std::make_shared<Gate>();
  // The task is not awaited: it cannot complete while the gate holds the start, and the test needs
  // that moment.
  session->begin(false);
  drainEvents();
  ASSERT_EQ(controller().phase(), Phase::preparing);
  session->release();
  EXPECT_FALSE(session->isActive());
  EXPECT_EQ(shortNotices, 1);

  // The start now completes for a session that has already ended, and it must leave neither a
  // running recording nor a file.
  platform->startGate->release();
  drainEvents();
  advance(100);
  EXPECT_EQ(controller().phase(), Phase::idle);
  EXPECT_TRUE(recordingFiles().isEmpty());
}

TEST_F(ComposerVoiceSessionTest, AGestureCancelEndsOnlyAHeldPress) {
  beginHeld();
  session->cancelGesture();
  EXPECT_FALSE(session->isActive());
  drainEvents();
  EXPECT_EQ(controller().phase(), Phase::idle);
  EXPECT_EQ(shortNotices, 0);
}

TEST_F(ComposerVoiceSessionTest, AFinishThatCompletesAfterTheSessionMovedOnIsDropped) {
  await(session->begin(true));
  advance(1500);
  // The platform recorder's stop is held: a warm worker could otherwise finish before review returns.
  platform->stopGate = std::make_shared<Gate>();
  QCoro::Task<void> reviewing = session->review();
  // review() has run as far as the held stop by the time it returns, so the cancel below lands in
  // the middle of the finish.
  ASSERT_EQ(controller().phase(), Phase::finalizing);
  session->cancel();
  // Opened after the cancel, so the finished recording reaches a session that no longer wants it.
  platform->stopGate->release();
  await(std::move(reviewing));
  EXPECT_FALSE(session->reviewDraft());
  EXPECT_FALSE(session->isActive());
  drainEvents();
  EXPECT_EQ(controller().phase(), Phase::idle);

  // Restarted meanwhile: the old finish does not become the new session's draft either.
  await(session->begin(true));
  advance(1500);
  reviewing = session->review();
  session->cancel();
  // The new recording begins before the old review is awaited, so the session is active again when
  // the old result may arrive. Being active is therefore not enough to accept a draft.
  await(session->begin(true));
  await(std::move(reviewing));
  drainEvents();
  EXPECT_FALSE(session->reviewDraft());
}

TEST_F(ComposerVoiceSessionTest, NothingIsNotifiedOrStartedAfterDispose) {
  beginHeld();
  advance(1500);
  // Attached after the recording began, so the count covers dispose() itself and the calls after
  // it.
  QSignalSpy changed(session.get(), &ComposerVoiceSession::changed);
  session->dispose();
  EXPECT_TRUE(controller().isDisposed());
  session->move({-100, 0});
  session->release();
  session->cancel();
  await(session->begin(true));
  advance(500);
  EXPECT_EQ(changed.count(), 0);
  EXPECT_EQ(shortNotices, 0);
  EXPECT_TRUE(recordingFiles().isEmpty());
}

}  // namespace
}  // namespace velmo::chats::voice_test
