// The playback lifecycle over a fake engine and fake preview files whose operations the tests
// complete by hand, with the real coordinator and fake timers: start-up, closing in every state,
// foreground and section changes, failures, the hand-off racing with the release, and the handle.
#include "features/chats/application/media/playback/fake_playback_engine.h"
#include "features/chats/application/media/playback/media_playback_handle.h"
#include "features/chats/application/media/playback/media_playback_lifecycle.h"
#include "core/media/media_module.h"
#include "core/media/playback_waits.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace velmo::chats::media {
namespace {

using test::FakePlaybackEngine;
using velmo::test::drainEvents;

// Positions and durations are in microseconds, so a clip of 10 * kSecond lasts ten seconds.
constexpr qint64 kSecond = 1'000'000;

// Wraps a shared future in a task, the form test::await is given here. The future is taken by
// value so the coroutine's frame holds it while suspended.
QCoro::Task<MediaPlaybackSnapshot> awaitSnapshot(async::SharedFuture<MediaPlaybackSnapshot> future) {
  co_return co_await future;
}
MediaPlaybackSnapshot snapshotOf(const async::SharedFuture<MediaPlaybackSnapshot>& future) {
  return test::await(awaitSnapshot(future));
}
QCoro::Task<void> awaitDone(async::SharedFuture<void> future) { co_await future; }

class LifecycleTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // Whatever a test left waiting is let go, so no coroutine stays suspended.
    for (const auto& engine : engines) {
      // Cleared first, so that operations begun by the coroutines resumed below complete at once
      // instead of waiting again. Calls already waiting are not freed by this and are finished one
      // by one.
      engine->held.clear();
      for (const char* name : {"open", "restore", "play", "pause", "seek", "rate", "volume", "dispose"}) {
        while (engine->waiting(QString::fromLatin1(name)) > 0) engine->finish(QString::fromLatin1(name));
      }
    }
    // Moves the fake clock a minute on, so timers due by then fire before the fixture goes away.
    timers->advance(60'000);
    drainEvents();
  }

  // Without a path the lifecycle has to go through a preview file. A separate release counter is
  // for tests with two items, where a shared one could not tell whose lease came back.
  MediaPlaybackLifecycle::Inputs inputs(std::optional<QString> path = QStringLiteral("/media/clip.mp4"),
                                        std::shared_ptr<int> releases = nullptr) {
    MediaPlaybackLifecycle::Inputs in;
    in.engineFactory = [this](bool video) {
      auto engine = std::make_shared<FakePlaybackEngine>(video);
      // The engine gets its own copy of the set. Changing the fixture's set affects engines made
      // later; for an existing one, change the engine's set.
      engine->held = held;
      engines.push_back(engine);
      return engine;
    };
    in.coordinator = coordinator;
    in.previewFiles = previews;
    in.timers = timers;
    in.video = true;
    in.path = std::move(path);
    in.lease = test::countingLease(releases ? releases : leaseReleases);
    // Two seconds in, paused, rate 1.5, volume 60: values a new engine does not have by itself, so
    // finding them later shows where they came from.
    in.initialSnapshot = MediaPlaybackSnapshot{2 * kSecond, false, 1.5, 60.0};
    return in;
  }
  // Runs until the engine exists, reports its duration and finishes what the start-up holds.
  void makeReady(MediaPlaybackLifecycle& lifecycle) {
    // The steps follow the start-up: the open settles, a duration arrives, then the restore
    // completes. The events are drained between them so the lifecycle can reach its next wait. A
    // failed ASSERT here leaves only this helper, not the test that called it.
    drainEvents();
    ASSERT_TRUE(lifecycle.engine());
    auto* engine = fake(lifecycle);
    if (engine->waiting(QStringLiteral("open")) > 0) engine->finish(QStringLiteral("open"));
    engine->reportDuration(10 * kSecond);
    drainEvents();
    if (engine->waiting(QStringLiteral("restore")) > 0) engine->finish(QStringLiteral("restore"));
    drainEvents();
    ASSERT_TRUE(lifecycle.isReady());
  }
  // The cast holds because the factory in inputs() makes only this type. The plain pointer stays
  // usable after the lifecycle lets go of its engine, since the fixture's list also owns it.
  static FakePlaybackEngine* fake(const MediaPlaybackLifecycle& lifecycle) {
    return static_cast<FakePlaybackEngine*>(lifecycle.engine().get());
  }
  static bool settled(const async::SharedFuture<MediaPlaybackSnapshot>& future) { return future.isReady(); }

  std::shared_ptr<async::FakeTimers> timers = std::make_shared<async::FakeTimers>();
  std::shared_ptr<MediaPlaybackCoordinator> coordinator = MediaPlaybackCoordinator::create();
  std::shared_ptr<test::FakePreviewFiles> previews = std::make_shared<test::FakePreviewFiles>();
  std::shared_ptr<int> leaseReleases = std::make_shared<int>(0);
  // Both start-up operations wait by default, so a test can act between them; others, such as
  // play, pause and dispose, complete at once.
  QSet<QString> held{QStringLiteral("open"), QStringLiteral("restore")};
  // Shared ownership lets a test count disposals, and TearDown finish waiting calls, after a
  // lifecycle has been destroyed.
  std::vector<std::shared_ptr<FakePlaybackEngine>> engines;
};

TEST_F(LifecycleTest, OpensRestoresAndStaysPausedUnlessTheSnapshotPlays) {
  MediaPlaybackLifecycle lifecycle(inputs());
  int changes = 0;
  QObject::connect(&lifecycle, &MediaPlaybackLifecycle::changed, [&] { ++changes; });
  makeReady(lifecycle);
  EXPECT_TRUE(lifecycle.initialization().isReady());
  // No "play" follows, because the initial snapshot is paused and autoplay was not requested.
  EXPECT_EQ(fake(lifecycle)->calls, (QStringList{QStringLiteral("open"), QStringLiteral("restore")}));
  EXPECT_EQ(fake(lifecycle)->state.position, 2 * kSecond);
  EXPECT_EQ(coordinator->owner(), nullptr) << "a paused snapshot starts nothing";
  EXPECT_EQ(changes, 0) << "the engine was created inside the constructor";
}

TEST_F(LifecycleTest, BytesArePlayedFromAPreviewFileThatIsReleasedOnce) {
  auto in = inputs(std::nullopt);
  in.bytes = QByteArray("media bytes");
  auto lifecycle = std::make_unique<MediaPlaybackLifecycle>(std::move(in));
  makeReady(*lifecycle);
  EXPECT_EQ(previews->written, QList<QByteArray>{QByteArray("media bytes")});
  const auto closing = lifecycle->close();
  // Destroyed while the close may still be under way: the release has to run to its end without
  // the object, and the future must still settle.
  lifecycle.reset();
  drainEvents();
  ASSERT_TRUE(settled(closing));
  EXPECT_EQ(previews->releases, 1);
  EXPECT_EQ(*leaseReleases, 1);
  EXPECT_EQ(engines.front()->count(QStringLiteral("dispose")), 1);
}

TEST_F(LifecycleTest, ClosingDuringThePreviewWriteCreatesNoEngine) {
  previews->hold = true;
  auto in = inputs(std::nullopt);
  in.autoplay = true;
  MediaPlaybackLifecycle lifecycle(std::move(in));
  // Closed while the write is held. The file that the write yields later still has to be given
  // back, hence the one preview release expected below.
  const auto closing = lifecycle.close();
  drainEvents();
  EXPECT_FALSE(settled(closing)) << "the release waits for the write";
  previews->finish();
  drainEvents();
  ASSERT_TRUE(settled(closing));
  EXPECT_TRUE(engines.empty());
  EXPECT_EQ(previews->releases, 1);
  EXPECT_EQ(*leaseReleases, 1);
  // The playing flag is true although the initial snapshot says false, because autoplay was wanted
  // and nothing had withdrawn it. Position, rate and volume are the initial ones, as no engine
  // existed to ask.
  EXPECT_EQ(snapshotOf(closing), (MediaPlaybackSnapshot{2 * kSecond, true, 1.5, 60.0})) << "autoplay in the foreground";
}

TEST_F(LifecycleTest, ClosingDuringTheOpenSkipsTheRestoreAndDisposesAfterTheOpenSettles) {
  MediaPlaybackLifecycle lifecycle(inputs());
  drainEvents();
  FakePlaybackEngine* engine = fake(lifecycle);
  const auto closing = lifecycle.close();
  // Checked before any events run, so close() itself must cancel the preparation, not a later step
  // of the release.
  EXPECT_TRUE(engine->preparationCancelled);
  drainEvents();
  EXPECT_EQ(engine->count(QStringLiteral("dispose")), 0) << "the native open has not settled";
  engine->finish(QStringLiteral("open"));
  drainEvents();
  ASSERT_TRUE(settled(closing));
  // There is no "restore" between the open and the pause. The pause is requested even though
  // nothing played; the disposal comes last.
  EXPECT_EQ(engine->calls, (QStringList{QStringLiteral("open"), QStringLiteral("pause"), QStringLiteral("dispose")}));
  EXPECT_EQ(*leaseReleases, 1);
  EXPECT_EQ(timers->pendingCount(), 0) << "the readiness limit ended with the close";
  EXPECT_EQ(snapshotOf(closing),
            (MediaPlaybackSnapshot{2 * kSecond, false, 1.5, 60.0}))
      << "never ready: nothing was captured";
}

TEST_F(LifecycleTest, ClosingAReadyItemReturnsTheEnginesSnapshot) {
  struct Case {
    bool background;
    bool playing;
  };
  for (const Case c : {Case{false, true}, Case{true, false}}) {
    SCOPED_TRACE(c.background ? "background" : "foreground");
    MediaPlaybackLifecycle lifecycle(inputs());
    makeReady(lifecycle);
    FakePlaybackEngine* engine = fake(lifecycle);
    // All four values differ from the initial snapshot, so the result can only match if it was
    // read from the engine.
    engine->state = MediaPlaybackSnapshot{3 * kSecond, true, 2.0, 25.0};
    if (c.background) {
      lifecycle.setForeground(false);
      // The engine claims to play in the background, yet the closing snapshot must say paused: {3
      // s, true, 2.0, 25} is returned as {3 s, false, 2.0, 25}. In the foreground case the flag
      // stays true.
      engine->state.playing = true;  // as if the pause had not landed yet
    }
    const auto closing = lifecycle.close();
    drainEvents();
    ASSERT_TRUE(settled(closing));
    EXPECT_EQ(snapshotOf(closing),
              (MediaPlaybackSnapshot{3 * kSecond, c.playing, 2.0, 25.0}));
    EXPECT_EQ(lifecycle.close(), closing) << "a second close returns the same future";
  }
}

TEST_F(LifecycleTest, LosingTheForegroundBeforeReadyPreventsTheAutomaticStart) {
  auto in = inputs();
  in.autoplay = true;
  MediaPlaybackLifecycle lifecycle(std::move(in));
  drainEvents();
  // Losing the foreground withdraws the wish to autoplay for good, and returning does not restore
  // it. The start-up itself still completes, but without a play call or an owner in the
  // coordinator.
  lifecycle.setForeground(false);
  lifecycle.setForeground(true);  // coming back resumes nothing
  makeReady(lifecycle);
  EXPECT_EQ(fake(lifecycle)->count(QStringLiteral("play")), 0);
  EXPECT_FALSE(lifecycle.currentSnapshot().playing);
  EXPECT_EQ(coordinator->owner(), nullptr);
}

TEST_F(LifecycleTest, AutoplayStartsThroughTheCoordinatorAndAHiddenSectionPauses) {
  auto in = inputs();
  in.autoplay = true;
  MediaPlaybackLifecycle lifecycle(std::move(in));
  makeReady(lifecycle);
  FakePlaybackEngine* engine = fake(lifecycle);
  // "play" is not held, so the automatic start has completed by the time makeReady returns.
  EXPECT_EQ(engine->count(QStringLiteral("play")), 1);
  EXPECT_TRUE(engine->state.playing);
  EXPECT_NE(coordinator->owner(), nullptr);
  lifecycle.setSectionActive(false);
  drainEvents();
  EXPECT_FALSE(engine->state.playing);
  lifecycle.setSectionActive(true);
  drainEvents();
  EXPECT_FALSE(engine->state.playing) << "showing the section again resumes nothing";
  // A toggle while the section is hidden starts nothing either.
  lifecycle.setSectionActive(false);
  // The play count stays at 1, the automatic start, so the toggle was ignored and did not merely
  // start and pause again.
  test::await(lifecycle.run([&] { return lifecycle.toggle(); }));
  EXPECT_EQ(engine->count(QStringLiteral("play")), 1);
}

TEST_F(LifecycleTest, NoDurationWithinEightSecondsFailsTheStartUp) {
  MediaPlaybackLifecycle lifecycle(inputs());
  drainEvents();
  FakePlaybackEngine* engine = fake(lifecycle);
  // The open succeeds, so the missing duration is all that keeps the start-up waiting.
  engine->finish(QStringLiteral("open"));
  drainEvents();
  // One millisecond short of the limit the start-up is still pending; the single millisecond added
  // next reaches it exactly.
  timers->advance(MediaPlaybackLifecycle::kReadinessLimitMs - 1);
  drainEvents();
  EXPECT_FALSE(lifecycle.initialization().isReady());
  timers->advance(1);
  drainEvents();
  ASSERT_TRUE(lifecycle.initialization().isReady());
  EXPECT_TRUE(lifecycle.isFailed());
  EXPECT_THROW(test::await(awaitDone(lifecycle.initialization())),
               velmo::media::MediaTimeoutError);
  // The failed start-up cleans up by itself: the test never calls close(), yet the engine is
  // disposed of and the lease returned.
  EXPECT_EQ(engine->count(QStringLiteral("dispose")), 1);
  EXPECT_EQ(*leaseReleases, 1);
}

TEST_F(LifecycleTest, AnEngineThatCannotBeMadeFailsTheStartUpAndLetsGoOfTheFile) {
  // Without its media module the program makes no engine at all.
  auto in = inputs(std::nullopt);
  in.bytes = QByteArray("media bytes");
  // The exception leaves the factory before any engine exists. By then the bytes are already in a
  // preview file, so that file and the lease both have to be released without an engine to dispose
  // of.
  in.engineFactory = [](bool) -> std::shared_ptr<MediaPlaybackEngine> {
    throw velmo::media::MediaModuleError(QStringLiteral("Media support could not be loaded"));
  };
  MediaPlaybackLifecycle lifecycle(std::move(in));
  drainEvents();
  ASSERT_TRUE(lifecycle.initialization().isReady());
  EXPECT_TRUE(lifecycle.isFailed());
  EXPECT_EQ(lifecycle.engine(), nullptr);
  EXPECT_THROW(test::await(awaitDone(lifecycle.initialization())), velmo::media::MediaModuleError);
  EXPECT_EQ(previews->releases, 1);
  EXPECT_EQ(*leaseReleases, 1);
}

TEST_F(LifecycleTest, ATerminalErrorFailsTheOpenAndLaterClosesTheReadyItem) {
  {
    MediaPlaybackLifecycle lifecycle(inputs());
    drainEvents();
    // Two errors arrive while the open is held: the first is ignored, the second ends the
    // start-up.
    fake(lifecycle)->reportError(QStringLiteral("a passing complaint"));
    fake(lifecycle)->reportError(MediaPlaybackEngine::kVideoOutputFailure);
    fake(lifecycle)->finish(QStringLiteral("open"));
    drainEvents();
    ASSERT_TRUE(lifecycle.initialization().isReady());
    // Caught by hand, not with EXPECT_THROW, so that the message can be compared. An exception of
    // another type would escape and fail the test as well.
    try {
      test::await(awaitDone(lifecycle.initialization()));
      ADD_FAILURE() << "the start-up succeeded";
    } catch (const MediaPlaybackFailure& failure) {
      EXPECT_EQ(failure.message(), QStringLiteral("Local media could not be loaded"));
    }
  }
  MediaPlaybackLifecycle lifecycle(inputs());
  makeReady(lifecycle);
  int changes = 0;
  QObject::connect(&lifecycle, &MediaPlaybackLifecycle::changed, [&] { ++changes; });
  fake(lifecycle)->reportError(QStringLiteral("a passing complaint"));
  EXPECT_FALSE(lifecycle.isFailed()) << "only a terminal error ends a playback";
  fake(lifecycle)->reportError(MediaPlaybackEngine::kVideoOutputFailure);
  // No events are drained in between, so the lifecycle must be marked failed and closed within the
  // error signal itself.
  EXPECT_TRUE(lifecycle.isFailed());
  EXPECT_TRUE(lifecycle.isClosed());
  // The passing complaint announced nothing, and failing and closing together are announced once.
  EXPECT_EQ(changes, 1);
}

TEST_F(LifecycleTest, AFailingActionFailsAndClosesThePlaybackAndRunOnAClosedOneDoesNothing) {
  MediaPlaybackLifecycle lifecycle(inputs());
  makeReady(lifecycle);
  FakePlaybackEngine* engine = fake(lifecycle);
  int changes = 0;
  QObject::connect(&lifecycle, &MediaPlaybackLifecycle::changed, [&] { ++changes; });
  engine->failing.insert(QStringLiteral("seek"));
  // run() keeps the action's exception to itself and turns it into a failed, closed playback, so
  // the caller's await does not throw.
  EXPECT_NO_THROW(test::await(lifecycle.run([engine] { return engine->seek(kSecond); })));
  EXPECT_TRUE(lifecycle.isFailed());
  EXPECT_TRUE(lifecycle.isClosed());
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(engine->count(QStringLiteral("dispose")), 1);
  // Taken after the disposal. If the next action ran, setRate would add "rate" to the log and the
  // sizes would differ.
  const int calls = int(engine->calls.size());
  test::await(lifecycle.run([engine] { return engine->setRate(2); }));
  EXPECT_EQ(int(engine->calls.size()), calls);
  const auto closing = lifecycle.close();
  EXPECT_FALSE(snapshotOf(closing).playing);
}

TEST_F(LifecycleTest, AHandOffRacingWithTheReleaseDisposesTheEngineOnce) {
  MediaPlaybackLifecycle first(inputs());
  makeReady(first);
  FakePlaybackEngine* firstEngine = fake(first);
  test::await(first.run([&] { return first.toggle(); }));
  ASSERT_TRUE(firstEngine->state.playing);
  const void* firstOwner = coordinator->owner();
  ASSERT_NE(firstOwner, nullptr);

  // Added only to this engine's own set, after it is ready, so its release stops at the disposal
  // while the second item's engine is unaffected.
  firstEngine->held.insert(QStringLiteral("dispose"));
  const auto closing = first.close();
  drainEvents();
  ASSERT_EQ(firstEngine->waiting(QStringLiteral("dispose")), 1) << "the release is disposing the engine";

  // Has its own lease counter, so the single release expected at the end belongs to the first item
  // alone.
  MediaPlaybackLifecycle second(inputs(QStringLiteral("/media/other.mp4"), std::make_shared<int>(0)));
  makeReady(second);
  // Starting the second item must first hand off from the first, whose engine is still being
  // disposed of. The task is kept unawaited, because it cannot finish until the test completes
  // that disposal.
  QCoro::Task<void> starting = second.run([&] { return second.toggle(); });
  drainEvents();
  EXPECT_EQ(coordinator->owner(), firstOwner) << "the hand-off waits for the same disposal";
  firstEngine->finish(QStringLiteral("dispose"));
  test::await(std::move(starting));
  drainEvents();
  ASSERT_TRUE(settled(closing));
  // The close and the hand-off both depend on the disposal, but share one call instead of each
  // making its own.
  EXPECT_EQ(firstEngine->count(QStringLiteral("dispose")), 1);
  EXPECT_EQ(*leaseReleases, 1);
  EXPECT_TRUE(fake(second)->state.playing);
  EXPECT_NE(coordinator->owner(), firstOwner);
}

TEST_F(LifecycleTest, StartingAnotherItemPausesThePlayingOne) {
  MediaPlaybackLifecycle first(inputs());
  MediaPlaybackLifecycle second(inputs());
  makeReady(first);
  makeReady(second);
  test::await(first.run([&] { return first.toggle(); }));
  // This toggle starts the second item, and the coordinator pauses the first on the way, without
  // the test touching it.
  test::await(second.run([&] { return second.toggle(); }));
  EXPECT_FALSE(fake(first)->state.playing);
  EXPECT_TRUE(fake(second)->state.playing);
  test::await(second.run([&] { return second.toggle(); }));  // playing: the toggle pauses
  EXPECT_FALSE(fake(second)->state.playing);
  EXPECT_EQ(fake(second)->count(QStringLiteral("play")), 1);
}

TEST_F(LifecycleTest, TheHandleClosesThePlaybackItHoldsAndAClosedHandleClosesANewOne) {
  MediaPlaybackHandle handle;
  // Even with nothing to close, the call marks the handle closed and moves its generation on.
  EXPECT_FALSE(handle.takeSnapshotAndClose().has_value()) << "nothing attached";
  EXPECT_EQ(handle.generation(), 1);
  EXPECT_TRUE(handle.isClosed());

  MediaPlaybackLifecycle late(inputs());
  handle.attach(&late, [&late] { return late.close(); });
  // The close callback runs inside attach(), with no events needed in between.
  EXPECT_TRUE(late.isClosed()) << "attached to a closed handle, it stops straight away";

  // Reopening moves the generation from 1 to 2 and forgets the late item, so the handle can take
  // another.
  handle.reopen();
  EXPECT_EQ(handle.generation(), 2);
  EXPECT_FALSE(handle.isAttached());
  MediaPlaybackLifecycle shown(inputs());
  makeReady(shown);
  fake(shown)->state.position = 4 * kSecond;
  handle.attach(&shown, [&shown] { return shown.close(); });
  // The pointer given to detach() is compared with the one attached, so a late detach from an
  // earlier item cannot remove its successor.
  handle.detach(&late);  // not the one remembered
  EXPECT_TRUE(handle.isAttached());
  const auto snapshot = handle.takeSnapshotAndClose();
  ASSERT_TRUE(snapshot.has_value());
  // Four seconds is the position set on the engine, not the two of the initial snapshot, so the
  // handle passes on what the close captured.
  EXPECT_EQ(snapshotOf(*snapshot).position,
            4 * kSecond);
  EXPECT_EQ(handle.generation(), 3);
  EXPECT_TRUE(handle.isAttached()) << "the close operation stays remembered";
  handle.detach(&shown);
  EXPECT_FALSE(handle.isAttached());
}

}  // namespace
}  // namespace velmo::chats::media
