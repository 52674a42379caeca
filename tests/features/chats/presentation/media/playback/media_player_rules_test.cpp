// The players' deciding parts without a window: the timeline's pointer and key rules, the video
// overlay's 3 s countdown on fake timers, and the cached video's lease and retry over a fake cache.
#include "features/chats/application/media/playback/fake_media_files.h"
#include "features/chats/application/media/playback/fake_playback_engine.h"
#include "features/chats/presentation/media/cached_video_controller.h"
#include "features/chats/presentation/media/media_overlay_visibility.h"
#include "features/chats/presentation/media/media_refs.h"
#include "features/chats/presentation/media/media_timeline_track.h"
#include "support/test_support.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace velmo::chats::media {
namespace {

using velmo::test::drainEvents;
using velmo::media::MediaPlaybackSnapshot;

// A press at 50 of 200 stands for 0.25 and the move to 120 for 0.6. Only the release sends a
// choice, so a drag causes one seek however many moves it has.
TEST(MediaTimelineTrackTest, ATapOrDragChoosesOnceOnReleaseAndACancelledOneNothing) {
  MediaTimelineTrack track;
  track.setWidth(200);
  track.setHeight(48);
  track.setValue(0.1);
  QSignalSpy chosen(&track, &MediaTimelineTrack::chosen);
  QSignalSpy interaction(&track, &MediaTimelineTrack::interaction);

  track.press(50);
  track.move(120);
  EXPECT_TRUE(track.dragging());
  EXPECT_DOUBLE_EQ(track.shown(), 0.6) << "the drag value is drawn while dragging";
  EXPECT_EQ(chosen.count(), 0);
  track.release();
  ASSERT_EQ(chosen.count(), 1);
  EXPECT_DOUBLE_EQ(chosen.at(0).at(0).toDouble(), 0.6);

  track.press(20);
  track.move(300);  // beyond the end: clamped
  EXPECT_DOUBLE_EQ(track.shown(), 1.0);
  track.cancel();
  track.release();
  EXPECT_EQ(chosen.count(), 1) << "a cancelled drag seeks nowhere";
  // Back to 0.1 although 0.6 was chosen before: the track does not write a choice into its value,
  // which stays as its owner last set it.
  EXPECT_DOUBLE_EQ(track.shown(), 0.1);
  // One signal at the start and one at the end of each of the two drags. Moves send none, and
  // neither does the release after the cancel.
  EXPECT_EQ(interaction.count(), 4);
  EXPECT_EQ(interaction.at(3).at(0).toBool(), false);
}

TEST(MediaTimelineTrackTest, KeysMoveByOneStepAndADisabledTimelineTakesNothing) {
  MediaTimelineTrack track;
  track.setWidth(100);
  track.setValue(0.5);
  QSignalSpy chosen(&track, &MediaTimelineTrack::chosen);
  struct Case {
    int key;
    double expected;
  };
  // Left and Right move by 0.05. The value stays at 0.5 through the loop because nobody sets it,
  // so every case is measured from there and not from the choice before.
  for (const Case c : {Case{Qt::Key_Left, 0.45}, Case{Qt::Key_Right, 0.55}, Case{Qt::Key_Home, 0.0},
                       Case{Qt::Key_End, 1.0}}) {
    chosen.clear();
    EXPECT_TRUE(track.key(c.key));
    ASSERT_EQ(chosen.count(), 1) << c.key;
    EXPECT_NEAR(chosen.at(0).at(0).toDouble(), c.expected, 1e-9) << c.key;
  }
  chosen.clear();
  EXPECT_FALSE(track.key(Qt::Key_Up)) << "other keys pass on";
  track.setValue(0.98);
  // 0.98 + 0.05 would be 1.03 and is clamped to the end.
  track.step(1);
  ASSERT_EQ(chosen.count(), 1);
  EXPECT_DOUBLE_EQ(chosen.at(0).at(0).toDouble(), 1.0);

  chosen.clear();
  track.setInteractive(false);
  // False tells the caller that the key was not used, so it can go on to other handlers.
  EXPECT_FALSE(track.key(Qt::Key_Right));
  track.press(10);
  track.release();
  track.step(-1);
  EXPECT_EQ(chosen.count(), 0);
  EXPECT_FALSE(track.dragging());
}

TEST(MediaTimelineTrackTest, AWaveformDrawsOneBarPerFourPixels) {
  MediaTimelineTrack track;
  track.setWidth(200);
  track.setSamples({0.0, 1.0});
  // 200 / 4 gives 50 bars from just two samples, so samples are spread over the bars when there
  // are fewer of them.
  EXPECT_EQ(track.barCount(), 50);
  EXPECT_DOUBLE_EQ(track.bars().front(), 0.0);
  EXPECT_DOUBLE_EQ(track.bars().back(), 1.0);
  QList<double> many(240, 0.1);
  // 240 samples on 25 bars are nearly 10 per bar. An average would bring the last bar down to
  // about 0.18; only the peak keeps the single 0.9 visible.
  many[239] = 0.9;
  track.setWidth(100);
  track.setSamples(many);
  EXPECT_EQ(track.barCount(), 25);
  EXPECT_DOUBLE_EQ(track.bars().back(), 0.9) << "each bar is the peak of its samples";
  track.setSamples({});
  EXPECT_EQ(track.barCount(), 0) << "a plain track";
}

class OverlayTest : public ::testing::Test {
 protected:
  std::shared_ptr<async::FakeTimers> timers = std::make_shared<async::FakeTimers>();
  // Has to stay below the timers, since members are initialised in the order of their declaration
  // and this one takes the timers.
  MediaOverlayVisibility overlay{timers};
};

TEST_F(OverlayTest, HidesThreeSecondsAfterTheLastInteractionOnlyWhilePlaying) {
  overlay.setReady(true);
  EXPECT_TRUE(overlay.isVisible());
  timers->advance(10'000);
  EXPECT_TRUE(overlay.isVisible()) << "a paused video keeps its controls";

  overlay.setPlaying(true);
  timers->advance(2'000);
  // Restarts the countdown. Playing began at 0 s, so without this call the controls would go at 3
  // s; now they go at 5 s, which the steps of 2,999 and 1 ms pin down.
  overlay.show();  // the pointer moved
  timers->advance(2'999);
  EXPECT_TRUE(overlay.isVisible());
  timers->advance(1);
  EXPECT_FALSE(overlay.isVisible());

  overlay.tap();
  EXPECT_TRUE(overlay.isVisible());
  overlay.tap();
  EXPECT_FALSE(overlay.isVisible()) << "a tap flips the controls of a playing video";

  overlay.setPlaying(false);
  EXPECT_TRUE(overlay.isVisible()) << "stopping shows them";
  overlay.tap();
  EXPECT_TRUE(overlay.isVisible()) << "a tap on a paused video only shows";

  overlay.setPlaying(true);
  overlay.hold(true);
  timers->advance(5'000);
  EXPECT_TRUE(overlay.isVisible()) << "a held pointer keeps them";
  // Letting go starts a full countdown again; the 5 s spent holding do not count towards it.
  overlay.hold(false);
  timers->advance(3'000);
  EXPECT_FALSE(overlay.isVisible());
}

TEST_F(OverlayTest, NeverHidesWithKeepControlsVisibleOrFocusInside) {
  overlay.setReady(true);
  overlay.setPlaying(true);
  overlay.setKeepControlsVisible(true);
  timers->advance(10'000);
  overlay.tap();
  EXPECT_TRUE(overlay.isVisible()) << "not even a tap hides them";

  overlay.setKeepControlsVisible(false);
  // No fake time passes between dropping the one reason to stay visible and adding the other, so
  // no countdown can end in between.
  overlay.setFocused(true);
  timers->advance(10'000);
  EXPECT_TRUE(overlay.isVisible());
  overlay.setFocused(false);
  timers->advance(3'000);
  EXPECT_FALSE(overlay.isVisible());
}

// Leases named by their order, so a test sees which lease a player holds.
std::shared_ptr<velmo::test::FakeMediaFiles> numberedVideoFiles() {
  auto files = std::make_shared<velmo::test::FakeMediaFiles>();
  // The number counts attempts, failed ones included, so after a first lease that failed the next
  // path is video-2.
  files->pathFor = [](const MessageAttachment&, int acquired) { return QStringLiteral("/cache/video-%1.mp4").arg(acquired); };
  return files;
}

MessageAttachmentPtr videoAttachment() {
  return MessageAttachment::create({.kind = MessageAttachmentKind::video,
                                    .name = QStringLiteral("clip.mp4"),
                                    .localId = QStringLiteral("0123456789abcdef01234567")});
}

TEST(CachedVideoTest, TryAgainLeasesAnewOnceAndStartsPausedWhereTheFailedPlayerStood) {
  auto access = numberedVideoFiles();
  access->failNext = true;
  MediaPlaybackHandle handle;
  // Declared after the handle whose address it receives, so it is destroyed first and does not
  // outlive it.
  CachedVideoController video;
  video.setHandle(&handle);
  video.setAttachment(QVariant::fromValue(videoAttachment()));
  video.setFileAccess(access);
  drainEvents();
  EXPECT_EQ(video.status(), CachedVideoController::Failed) << "a video that cannot be leased";

  video.retry();
  drainEvents();
  ASSERT_EQ(video.status(), CachedVideoController::Ready);
  EXPECT_EQ(access->acquired, 2);
  EXPECT_EQ(video.path(), QStringLiteral("/cache/video-2.mp4"));

  // The player takes the lease and attaches a playback that stands at 7 s, playing.
  auto box = video.lease().value<MediaLeaseBox>();
  ASSERT_TRUE(box && *box);
  // Moving the lease out of the shared box makes the test its owner, in the place of a player.
  // From here on the controller has nothing left to release for this source.
  MediaFileLeasePtr taken = std::move(*box);
  int closes = 0;
  // The first argument identifies the owner and the second is what the handle runs to close it.
  // The future is already complete, so the snapshot is there without waiting for an engine.
  handle.attach(&closes, [&closes] {
    ++closes;
    return async::SharedFuture<MediaPlaybackSnapshot>::ready(MediaPlaybackSnapshot{7'000'000, true, 1.5, 40});
  });
  const int sourceBefore = video.sourceKey();
  video.retry();
  video.retry();  // a second quick tap
  drainEvents();
  EXPECT_EQ(closes, 1) << "one retry at a time";
  EXPECT_EQ(access->acquired, 3);
  // A new key marks a new source, and the second tap adds no step of its own.
  EXPECT_EQ(video.sourceKey(), sourceBefore + 1);
  EXPECT_FALSE(handle.isClosed()) << "reopened for the new player";
  // Position, speed and volume carry over from the closed playback; only playing turns to false,
  // so the new player starts paused at 7 s.
  EXPECT_EQ(video.effectiveSnapshot().value<MediaPlaybackSnapshot>(),
            (MediaPlaybackSnapshot{7'000'000, false, 1.5, 40}));
  EXPECT_EQ(access->released, 0) << "the handed-over lease is the player's to release";
  // This was the last owner of the lease, so it is released here and not at the retry.
  taken.reset();
  EXPECT_EQ(access->released, 1);
}

TEST(CachedVideoTest, ASourceWhoseHandleClosedBeforeItsLeaseArrivedReleasesItAndShowsNothing) {
  auto access = numberedVideoFiles();
  // Keeps the lease waiting at a gate, so the handle can be closed after the request but before
  // the lease arrives.
  access->hold = true;
  MediaPlaybackHandle handle;
  CachedVideoController video;
  video.setHandle(&handle);
  video.setAttachment(QVariant::fromValue(videoAttachment()));
  video.setFileAccess(access);
  drainEvents();
  EXPECT_EQ(video.status(), CachedVideoController::Loading);
  handle.takeSnapshotAndClose();  // the gallery took the video
  // Opens the gate only after the close. The late lease finds a closed handle and goes back at
  // once, which is the single release counted below.
  access->gates.front().setValue();
  drainEvents();
  EXPECT_EQ(video.status(), CachedVideoController::Inert);
  EXPECT_EQ(access->released, 1);

  // Another cache (another account) builds a fresh source with a fresh lease.
  handle.reopen();
  // The handle was reopened first, because a source that finds its handle closed becomes inert
  // instead of ready. A separate fake has its own counter, so one acquisition here means one fresh
  // lease.
  auto other = numberedVideoFiles();
  video.setFileAccess(other);
  drainEvents();
  EXPECT_EQ(other->acquired, 1);
  EXPECT_EQ(video.status(), CachedVideoController::Ready);
}

}  // namespace
}  // namespace velmo::chats::media
