/*
 * Checks how the recording panel turns a recorder's state into what it shows, first through plain
 * functions, then over a live controller. The bar geometry and the lock text are computed from
 * values alone. The panel tests share a fixture in which a script object steers the fake recorder,
 * its gates hold a start or a stop half done, and fake timers move the time. A test sets the
 * script, drives the controller, lets events or time run, then reads the panel.
 */
#include "features/chats/application/media/voice/fake_audio_recorder.h"

#include "core/async/timers.h"
#include "core/time/date_time.h"
#include "features/chats/application/media/voice/platform_voice_recorder.h"
#include "features/chats/presentation/media/voice/live_voice_bars.h"
#include "features/chats/presentation/media/voice/voice_recording_panel.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace velmo::chats::voice_test {
namespace {

using test::await;
using test::drainEvents;
using Form = VoiceRecordingPanel::Form;

TEST(LiveVoiceBarsTest, TheNewestLevelIsRightmostAndMissingLevelsFillTheLeftAtTheMinimum) {
  QList<double> levels;
  for (int i = 1; i <= 10; ++i) levels.append(i / 10.0);
  // Bars stand 4 apart, so a width of 100 holds 25 and ten levels leave 15 to fill. A filler is 2
  // high around the middle of the 20 high strip, hence 9 to 11.
  const QList<QLineF> bars = LiveVoiceBars::lines(levels, {100, 20});
  ASSERT_EQ(bars.size(), 25);
  for (int i = 0; i < 15; ++i) {
    EXPECT_DOUBLE_EQ(bars[i].y1(), 9.0) << i;
    EXPECT_DOUBLE_EQ(bars[i].y2(), 11.0) << i;
  }
  for (int i = 15; i < 25; ++i) {
    EXPECT_DOUBLE_EQ(bars[i].x1(), 4.0 * i + 1.0);
    EXPECT_DOUBLE_EQ(bars[i].x2(), bars[i].x1());
    // Level 0.1 gives 0.1 * 20 = 2, exactly the minimum, and level 1.0 gives the full 20. The
    // tolerance absorbs the rounding of subtracting two centred ends.
    EXPECT_NEAR(bars[i].y2() - bars[i].y1(), std::max(2.0, levels[i - 15] * 20), 1e-9) << i;
  }
}

TEST(LiveVoiceBarsTest, StripsOfEveryWidthAndLevelsOutOfRange) {
  struct Case {
    QList<double> levels;
    QSizeF size;
    qsizetype bars;
    QLineF last;
  };
  const Case cases[] = {
      {{0.5}, {20, 20}, 5, QLineF(17, 5, 17, 15)},       // half height, centred
      {{0.5}, {3, 20}, 1, QLineF(1, 5, 1, 15)},          // narrower than one pitch: still one bar
      {{}, {0, 20}, 1, QLineF(1, 9, 1, 11)},             // nothing recorded yet
      {{0.2, 1.0, 0.7}, {8, 10}, 2, QLineF(5, 1.5, 5, 8.5)},  // only the newest levels fit
      {{3.0}, {4, 10}, 1, QLineF(1, 0, 1, 10)},          // clamped to the strip
      {{-1.0}, {4, 10}, 1, QLineF(1, 4, 1, 6)},
  };
  for (const Case& c : cases) {
    const QList<QLineF> bars = LiveVoiceBars::lines(c.levels, c.size);
    // A wrong count ends the test here, before last() could be called on an empty list.
    ASSERT_EQ(bars.size(), c.bars) << c.size.width();
    EXPECT_EQ(bars.last(), c.last) << c.size.width();
  }
}

TEST(VoiceRecordingPanelTest, TheLockValueIsARoundedPercentage) {
  EXPECT_EQ(VoiceRecordingPanel::lockPercent(0.5), QStringLiteral("50%"));
  EXPECT_EQ(VoiceRecordingPanel::lockPercent(0.004), QStringLiteral("0%"));
  EXPECT_EQ(VoiceRecordingPanel::lockPercent(0.996), QStringLiteral("100%"));
  // NaN has no rounded value, so it must read as zero progress.
  EXPECT_EQ(VoiceRecordingPanel::lockPercent(std::numeric_limits<double>::quiet_NaN()), QStringLiteral("0%"));
}

// The panel over a real recording controller whose platform recorder is a fake.
class VoiceRecordingPanelFormTest : public ::testing::Test {
 protected:
  QTemporaryDir root;
  std::shared_ptr<async::FakeTimers> timers = std::make_shared<async::FakeTimers>();
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(DateTime::utc(2024, 5, 1, 12));
  std::shared_ptr<PlatformScript> platform = std::make_shared<PlatformScript>();
  std::unique_ptr<VoiceRecordingController> controller;
  // Still alive when TearDown deletes the controller, so the panel has to outlast the object it
  // was given.
  VoiceRecordingPanel panel;

  void SetUp() override {
    ASSERT_TRUE(root.isValid());
    PlatformVoiceRecorder::Hooks hooks;
    hooks.createRecorder = [script = platform] { return std::make_unique<FakeAudioRecorder>(script); };
    hooks.temporaryDirectory = [path = root.path()] { return path; };
    // The clock lambda shares ownership of the fake timers and returns their time multiplied by
    // 1000, so the recorded length grows when a test advances the timers, not with real time.
    std::shared_ptr<async::FakeTimers> fake = timers;
    controller = std::make_unique<VoiceRecordingController>(
        PlatformVoiceRecorder::create(timers, clock, std::move(hooks)),
        VoiceRecordingController::Clocks{timers, [fake] { return fake->now() * 1000; }});
    panel.setControllerObject(controller.get());
  }

  // The gate opens first so that a start still waiting on it can end. Work left over after the
  // controller is gone then gets its turn through the event loop and 500 ms of fake time.
  void TearDown() override {
    if (platform->startGate) platform->startGate->release();
    controller.reset();
    drainEvents();
    advance(500);
  }

  void advance(qint64 ms) { velmo::test::advanceInSteps(*timers, ms); }
};

TEST_F(VoiceRecordingPanelFormTest, PreparingThenRecordingThenPaused) {
  // The gate must be in place before start(), or the recorder could pass the pending state before
  // the test looks at it.
  platform->startGate = std::make_shared<Gate>();
  controller->start();
  drainEvents();
  EXPECT_EQ(panel.form(), Form::Pending);
  EXPECT_FALSE(panel.finalizing());

  platform->startGate->release();
  ASSERT_TRUE(test::processUntil([&] { return controller->phase() == VoiceRecordingPhase::recording; }));
  EXPECT_EQ(panel.form(), Form::Recording);
  // Set before time moves, so that the levels taken during the next 600 ms see it. A reading of
  // -30 comes out as level 0.5.
  platform->decibels = -30;
  advance(600);
  EXPECT_FALSE(panel.canFinish());
  EXPECT_EQ(panel.elapsedLabel(), QStringLiteral("0:00"));
  EXPECT_DOUBLE_EQ(panel.level(), 0.5);
  EXPECT_FALSE(panel.levels().isEmpty());
  // 600 + 400 = 1000 ms: finishing becomes possible at exactly one second, the same moment the
  // label turns to 0:01.
  advance(400);
  EXPECT_TRUE(panel.canFinish());
  EXPECT_EQ(panel.elapsedLabel(), QStringLiteral("0:01"));

  // While the pause is being applied the recording form stays.
  panel.togglePause();
  EXPECT_EQ(panel.form(), Form::Recording);
  drainEvents();
  EXPECT_TRUE(panel.paused());
  EXPECT_EQ(panel.form(), Form::Recording);

  // A pause alone keeps the recording form; it takes a draft as well to switch to the review.
  panel.setHasDraft(true);
  EXPECT_EQ(panel.form(), Form::Review);
}

TEST_F(VoiceRecordingPanelFormTest, FailuresTellTheirKind) {
  platform->permission = false;
  await(controller->start());
  EXPECT_EQ(panel.form(), Form::Failed);
  EXPECT_EQ(panel.failure(), VoiceRecordingPanel::Problem::Permission);

  // The same controller starts again after a failure, and the new problem must replace the old
  // one.
  platform->permission = true;
  platform->failStart = true;
  await(controller->start());
  EXPECT_EQ(panel.form(), Form::Failed);
  EXPECT_EQ(panel.failure(), VoiceRecordingPanel::Problem::Start);
}

TEST_F(VoiceRecordingPanelFormTest, FinishingIsPendingUntilTheDraftIsRead) {
  await(controller->start());
  advance(1200);
  // Held while the platform recorder finishes: a read on a worker that is already running can
  // complete before the finish is first looked at.
  platform->stopGate = std::make_shared<Gate>();
  // The task is kept, not awaited, because the gate holds it. The form is read without draining
  // events, so it must already be pending when finish() hands back control.
  QCoro::Task<std::optional<AttachmentDraft>> finishing = controller->finish();
  EXPECT_EQ(panel.form(), Form::Pending);
  EXPECT_TRUE(panel.finalizing());
  platform->stopGate->release();
  EXPECT_TRUE(await(std::move(finishing)));
}

}  // namespace
}  // namespace velmo::chats::voice_test
