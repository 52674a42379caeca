// The shared audio player over a fake engine and a fake file cache: taps while loading, switching
// tracks, stop and backgrounding during a start, replay after the end, the speed cycle, failures,
// hand-offs with a video through the coordinator, and disposal while a start waits.
#include "features/chats/application/media/playback/audio_playback_controller.h"

#include "fake_media_files.h"
#include "fake_playback_engine.h"
#include "support/test_support.h"

#include <gtest/gtest.h>


namespace velmo::chats::media {
namespace {

using velmo::test::await;
using velmo::test::drainEvents;
using velmo::test::FakePlaybackEngine;
using State = platform::AppLifecycle::State;

using FakeAudioFiles = velmo::test::FakeMediaFiles;

// Name and local id together tell tracks apart, so tests that need two tracks vary at least one of
// them.
MessageAttachmentPtr voice(const QString& name, const QString& localId = QStringLiteral("asset-1")) {
  return MessageAttachment::create(
      {.kind = MessageAttachmentKind::voice, .name = name, .localId = localId, .durationSeconds = 4.2});
}

class AudioPlaybackTest : public ::testing::Test {
 protected:
  AudioPlaybackTest() {
    QObject::connect(controller.get(), &AudioPlaybackController::changed, [this] { ++notifications; });
  }
  // The controller is disposed and the events drained while the files, coordinator and engines
  // still exist, so late work finds them alive.
  ~AudioPlaybackTest() override {
    controller->dispose();
    drainEvents();
  }

  // Taps and waits for the tap's own work (a start runs until it has played or given up).
  void tap(const MessageAttachmentPtr& attachment) {
    await(controller->toggle(attachment));
    drainEvents();
  }

  std::shared_ptr<FakeAudioFiles> files = std::make_shared<FakeAudioFiles>();
  std::shared_ptr<MediaPlaybackCoordinator> coordinator = MediaPlaybackCoordinator::create();
  std::shared_ptr<platform::FakeAppLifecycle> lifecycle = std::make_shared<platform::FakeAppLifecycle>();
  // Shared with the controller, so a test can still read an engine's calls after the controller
  // has disposed of it.
  std::vector<std::shared_ptr<FakePlaybackEngine>> engines;
  std::unique_ptr<AudioPlaybackController> controller = std::make_unique<AudioPlaybackController>(
      AudioPlaybackController::Inputs{files,
                                      [this] {
                                        // An engine is made when the controller asks for one. A
                                        // start cancelled during loading can therefore leave this
                                        // list empty.
                                        engines.push_back(std::make_shared<FakePlaybackEngine>(false));
                                        return engines.back();
                                      },
                                      coordinator, lifecycle});
  int notifications = 0;

  // Throws if no engine has been made yet, so tests that may cancel before that point check
  // `engines` first.
  FakePlaybackEngine& engine() { return *engines.at(0); }
};

TEST_F(AudioPlaybackTest, ATapWhileLoadingIsIgnoredAndAnotherTrackReplacesThePlayingOne) {
  const MessageAttachmentPtr a = voice(QStringLiteral("a.m4a"), QStringLiteral("asset-a"));
  const MessageAttachmentPtr b = voice(QStringLiteral("b.m4a"), QStringLiteral("asset-b"));
  // With `hold` set, the start stops while getting its file, which keeps the controller in its
  // loading state for as long as the test needs.
  files->hold = true;
  QCoro::Task<void> starting = controller->toggle(a);
  EXPECT_TRUE(controller->loading());
  EXPECT_TRUE(controller->owns(*a));

  await(controller->toggle(b));
  EXPECT_TRUE(controller->owns(*a)) << "a tap on another row while one loads does nothing";
  EXPECT_EQ(files->acquired, 1);

  // `hold` is cleared before the gate opens, so that later acquires do not wait again.
  files->hold = false;
  files->releaseGate();
  await(std::move(starting));
  drainEvents();
  EXPECT_FALSE(controller->loading());
  EXPECT_TRUE(controller->playing());
  // The rate is set between open and play, so the track does not begin at the wrong speed.
  EXPECT_EQ(engine().calls, (QStringList{"open", "rate", "play"}));

  QCoro::Task<void> switching = controller->toggle(b);
  EXPECT_TRUE(controller->owns(*b)) << "listeners see the new track from the tap on";
  await(std::move(switching));
  drainEvents();
  EXPECT_EQ(files->released, 1) << "the first track's lease goes back";
  EXPECT_TRUE(controller->playing());
  EXPECT_EQ(engines.size(), 1u) << "one engine for the controller's life";
  // On a switch the old track is paused before the same engine opens the new file.
  EXPECT_EQ(engine().calls, (QStringList{"open", "rate", "play", "pause", "open", "rate", "play"}));

  // The same local id under another name is another track.
  EXPECT_FALSE(controller->owns(*voice(QStringLiteral("other.m4a"), QStringLiteral("asset-b"))));
}

TEST_F(AudioPlaybackTest, TappingThePlayingRowPausesAndResumes) {
  const MessageAttachmentPtr a = voice(QStringLiteral("a.m4a"));
  tap(a);
  // The engine reports microseconds and the controller gives milliseconds: 1'500'000 becomes 1500.
  engine().reportPosition(1'500'000);
  tap(a);
  EXPECT_FALSE(controller->playing());
  EXPECT_EQ(controller->positionMs(), 1500);
  tap(a);
  EXPECT_TRUE(controller->playing());
  EXPECT_EQ(engine().count("open"), 1) << "resuming does not reopen the file";
}

TEST_F(AudioPlaybackTest, StopOrLeavingTheForegroundDuringLoadingCancelsTheStart) {
  // Both rounds share one fixture, so the second starts with the counts left by the first. That is
  // why the releases are compared with `releasedBefore` and not with a fixed number.
  for (const bool background : {false, true}) {
    SCOPED_TRACE(background ? "background" : "stop");
    files->hold = true;
    const int releasedBefore = files->released;
    QCoro::Task<void> starting = controller->toggle(voice(QStringLiteral("a.m4a")));
    if (background) {
      lifecycle->setState(State::Paused);
    } else {
      await(controller->stop());
    }
    EXPECT_EQ(controller->current(), nullptr) << "current goes at once";
    EXPECT_FALSE(controller->loading());
    files->hold = false;
    files->releaseGate();
    // The cancelled start still has to run to its end, because it is the start itself that
    // receives the lease and has to return it.
    await(std::move(starting));
    drainEvents();
    EXPECT_EQ(files->released, releasedBefore + 1) << "the start gives its lease back";
    EXPECT_FALSE(controller->playing());
    EXPECT_TRUE(engines.empty() || engine().count("play") == 0) << "nothing plays";

    if (background) {
      // Not in the foreground: taps do nothing; coming back resumes nothing.
      await(controller->toggle(voice(QStringLiteral("b.m4a"))));
      EXPECT_EQ(controller->current(), nullptr);
      lifecycle->setState(State::Resumed);
      drainEvents();
      EXPECT_FALSE(controller->playing());
    }
  }
}

TEST_F(AudioPlaybackTest, TheEndHoldsThePositionAndATapPlaysAgain) {
  const MessageAttachmentPtr a = voice(QStringLiteral("a.m4a"));
  tap(a);
  engine().reportDuration(4'200'000);
  engine().reportPosition(4'100'000);
  // The last report was 4100 ms, but completion moves the position to the full duration of 4200
  // ms.
  engine().reportCompleted(true);
  EXPECT_TRUE(controller->completed());
  EXPECT_FALSE(controller->playing());
  EXPECT_EQ(controller->positionMs(), 4200);
  engine().reportPosition(1'000);
  EXPECT_EQ(controller->positionMs(), 4200) << "a late position report does not move it";

  // Brings the fake engine's own playing state in line with the end of the track before the next
  // tap. That tap plays the open file again: one open in total, two plays.
  engine().reportPlaying(false);
  tap(a);
  EXPECT_TRUE(controller->playing());
  EXPECT_EQ(engine().count("open"), 1);
  EXPECT_EQ(engine().count("play"), 2);
}

TEST_F(AudioPlaybackTest, SpeedCyclesAppliesAtOnceAndCarriesToTheNextTrack) {
  tap(voice(QStringLiteral("a.m4a"), QStringLiteral("a")));
  QList<double> speeds;
  // Three steps go from 1.0 through 1.5 and 2.0 back to 1.0. Each step notes the controller's
  // speed and the engine's rate, so the pairs show that both change together.
  for (int i = 0; i < 3; ++i) {
    await(controller->cycleSpeed());
    speeds << controller->speed() << engine().state.rate;
  }
  EXPECT_EQ(speeds, (QList<double>{1.5, 1.5, 2.0, 2.0, 1.0, 1.0}));
  await(controller->cycleSpeed());
  tap(voice(QStringLiteral("b.m4a"), QStringLiteral("b")));
  EXPECT_EQ(engine().state.rate, 1.5) << "the next track starts at the chosen speed";
}

TEST_F(AudioPlaybackTest, FailuresShowAndTheNextTapStartsAnew) {
  const MessageAttachmentPtr a = voice(QStringLiteral("a.m4a"));
  // The failure comes while getting the file, so this start has neither a lease nor an opened
  // engine. The row still belongs to the track, which lets it show the failure.
  files->failNext = true;
  tap(a);
  EXPECT_TRUE(controller->failed());
  EXPECT_FALSE(controller->loading());
  EXPECT_TRUE(controller->owns(*a));

  tap(a);
  EXPECT_FALSE(controller->failed());
  EXPECT_TRUE(controller->playing());
  engine().reportError(QStringLiteral("decoder broke"));
  EXPECT_TRUE(controller->failed());
  tap(a);
  // The two opens belong to the second and third taps. The one release is the second tap's lease,
  // given back when the third starts over.
  EXPECT_EQ(engine().count("open"), 2) << "a tap on a failed row opens it again";
  EXPECT_FALSE(controller->failed());
  EXPECT_EQ(files->released, 1);
}

TEST_F(AudioPlaybackTest, AVideoAndAVoiceNoteHandTheSlotToEachOther) {
  const MessageAttachmentPtr a = voice(QStringLiteral("a.m4a"));
  tap(a);
  QStringList video;
  // Only the address matters: it identifies the video as an owner to the coordinator.
  int videoOwner = 0;
  // Activation passes a callback that pauses the video and one that starts it. Both write to
  // `video`, so the list shows the order in which the slot changed hands.
  const auto startVideo = [&] {
    return coordinator->activate(
        &videoOwner,
        [&video]() -> QCoro::Task<void> {
          video << QStringLiteral("paused");
          co_return;
        },
        [] { return true; },
        [&video]() -> QCoro::Task<void> {
          video << QStringLiteral("started");
          co_return;
        });
  };
  EXPECT_TRUE(await(startVideo()));
  drainEvents();
  EXPECT_FALSE(controller->playing()) << "the video pauses the voice note";
  EXPECT_TRUE(controller->owns(*a));

  tap(a);
  EXPECT_TRUE(controller->playing());
  // The video was paused once, by the tap on the voice note, and not while it was starting.
  EXPECT_EQ(video, (QStringList{"started", "paused"}));
  EXPECT_NE(coordinator->owner(), &videoOwner);
}

TEST_F(AudioPlaybackTest, AHandOffDuringLoadingCancelsTheStart) {
  files->hold = true;
  QCoro::Task<void> starting = controller->toggle(voice(QStringLiteral("a.m4a")));
  // During loading there is nothing to pause, so this drops the track altogether. Pausing a track
  // that already plays keeps it as the current one.
  await(controller->pause());
  EXPECT_EQ(controller->current(), nullptr);
  files->hold = false;
  files->releaseGate();
  await(std::move(starting));
  drainEvents();
  EXPECT_EQ(files->released, 1);
  EXPECT_TRUE(engines.empty());
}

TEST_F(AudioPlaybackTest, DisposingWhileAStartWaitsReleasesEverything) {
  tap(voice(QStringLiteral("a.m4a"), QStringLiteral("a")));
  files->hold = true;
  QCoro::Task<void> starting = controller->toggle(voice(QStringLiteral("b.m4a"), QStringLiteral("b")));
  // Pending notifications are delivered before the count is taken, so any increase afterwards must
  // come from dispose() or from the start that was waiting.
  drainEvents();
  const int notified = notifications;
  controller->dispose();
  files->hold = false;
  files->releaseGate();
  await(std::move(starting));
  drainEvents();
  // One lease belongs to the track that was playing, the other reaches the waiting start after
  // disposal and must still be returned.
  EXPECT_EQ(files->released, 2) << "both leases go back";
  EXPECT_EQ(engine().count("dispose"), 1);
  EXPECT_EQ(notifications, notified) << "no notification after dispose";
  await(controller->toggle(voice(QStringLiteral("c.m4a"), QStringLiteral("c"))));
  EXPECT_EQ(files->acquired, 2) << "a disposed player starts nothing";
}

}  // namespace
}  // namespace velmo::chats::media
