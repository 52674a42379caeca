// Playback passing between an inline video and the gallery through their handles, with real
// playback lifecycles over the fake engine and one coordinator: the gallery continues from the
// inline position, the inline player from the gallery's, and only the item that played inline is
// handed over.
#include "features/chats/application/media/media_test_images.h"
#include "features/chats/application/media/playback/fake_playback_engine.h"
#include "features/chats/application/media/playback/media_playback_lifecycle.h"
#include "features/chats/presentation/media/gallery/media_gallery_controller.h"
#include "features/chats/presentation/media/message_attachment_view_model.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace velmo::chats::media {
namespace {

using namespace Qt::StringLiterals;
using velmo::test::FakePlaybackEngine;
using velmo::media::MediaPlaybackSnapshot;
using velmo::test::drainEvents;

// Takes one playback position on a round trip: a message view gives up its inline player, the map
// it hands over opens a gallery, and the map from the closed gallery goes back to the view. play()
// builds the player for either side's handle, and the test moves its position by hand through the
// fake engine. The order matters: a handle must finish closing before the other side's player is
// built, or there would be no final position to continue from. Positions are in microseconds.
constexpr qint64 kSecond = 1'000'000;

// Two calls with the same id give separate objects for the same item; the maps find it by key, not
// by pointer.
MessageAttachmentPtr video(const QString& id) {
  return MessageAttachment::create(
      {.kind = MessageAttachmentKind::video, .name = id + u".mp4"_s, .localId = id, .width = 640, .height = 360});
}

// The future is taken by value, so the coroutine's frame owns it for as long as the wait lasts.
QCoro::Task<MediaGallerySnapshots> awaitResult(async::SharedFuture<MediaGallerySnapshots> result) {
  co_return co_await result;
}

class GalleryHandOverTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // Lets timers left behind by the players run out while the fixture's engines and coordinator
    // still exist; the players themselves were locals of the test and are gone by now.
    timers->advance(60'000);
    drainEvents();
  }

  // A player as MediaPlayback makes one: a lifecycle started from `snapshot`, attached to `handle`.
  std::unique_ptr<MediaPlaybackLifecycle> play(MediaPlaybackHandle* handle, const QVariant& snapshot, bool autoplay) {
    MediaPlaybackLifecycle::Inputs in;
    in.engineFactory = [this](bool isVideo) {
      auto engine = std::make_shared<FakePlaybackEngine>(isVideo);
      // The fixture's own reference keeps each engine alive to the end of the test, even once its
      // lifecycle lets go of it.
      engines.push_back(engine);
      return engine;
    };
    in.coordinator = coordinator;
    in.previewFiles = previews;
    in.timers = timers;
    in.video = true;
    in.path = u"/media/clip.mp4"_s;
    in.lease = velmo::test::countingLease(leaseReleases);
    // A variant that holds no snapshot gives a default one, so an item without a position starts
    // from the beginning.
    in.initialSnapshot = snapshot.value<MediaPlaybackSnapshot>();
    in.autoplay = autoplay;
    auto lifecycle = std::make_unique<MediaPlaybackLifecycle>(std::move(in));
    MediaPlaybackLifecycle* raw = lifecycle.get();
    // The handle closes the player through a raw pointer, so the returned lifecycle must stay
    // alive for as long as the handle may still ask for a close.
    handle->attach(raw, [raw] { return raw->close(); });
    drainEvents();
    // The engine exists only once the lifecycle has started, hence the drain before this line. The
    // one after it lets the player react to the duration, and callers then find it ready at its
    // start position.
    engineOf(*raw)->reportDuration(60 * kSecond);
    drainEvents();
    return lifecycle;
  }
  static FakePlaybackEngine* engineOf(const MediaPlaybackLifecycle& lifecycle) {
    // The unchecked cast holds because the factory in play() makes no other kind of engine.
    return static_cast<FakePlaybackEngine*>(lifecycle.engine().get());
  }
  static void open(MediaGalleryController& gallery, QList<MessageAttachmentPtr> attachments,
                   MediaGallerySnapshots snapshots) {
    MediaGalleryOpening opening;
    opening.attachments = std::move(attachments);
    opening.snapshots = std::move(snapshots);
    gallery.setOpening(QVariant::fromValue(MediaGalleryOpeningPtr(std::make_shared<MediaGalleryOpening>(opening))));
  }
  // finish() captures the position of the player still attached, so the returned map includes the
  // item on screen.
  static MediaGallerySnapshots close(MediaGalleryController& gallery) {
    gallery.finish();
    return velmo::test::await(awaitResult(gallery.result()));
  }

  std::shared_ptr<async::FakeTimers> timers = std::make_shared<async::FakeTimers>();
  // Shared by all players of a test, so the inline and the gallery player compete for the same
  // ownership.
  std::shared_ptr<MediaPlaybackCoordinator> coordinator = MediaPlaybackCoordinator::create();
  std::shared_ptr<velmo::test::FakePreviewFiles> previews = std::make_shared<velmo::test::FakePreviewFiles>();
  std::shared_ptr<int> leaseReleases = std::make_shared<int>(0);
  std::vector<std::shared_ptr<FakePlaybackEngine>> engines;
};

TEST_F(GalleryHandOverTest, TheGalleryContinuesFromTheInlinePlayerAndHandsItsPositionBack) {
  MessageAttachmentViewModel view;
  view.setAttachment(QVariant::fromValue(video(u"v1"_s)));
  view.playInline();
  // Autoplay is off, yet the video plays: after playInline() the view's snapshot itself says that
  // it is playing.
  std::unique_ptr<MediaPlaybackLifecycle> inlinePlayer = play(view.playback(), view.snapshot(), false);
  ASSERT_TRUE(inlinePlayer->isReady());
  EXPECT_TRUE(engineOf(*inlinePlayer)->state.playing) << "the inline video plays";
  engineOf(*inlinePlayer)->reportPosition(5 * kSecond);

  // Waits for the inline player to close, since its last position, 5 s, is known only then.
  const std::optional<MediaGallerySnapshots> handed = velmo::test::await(view.handOverToGallery());
  ASSERT_TRUE(handed.has_value());
  EXPECT_FALSE(view.inlinePlaying()) << "the poster shows while the gallery plays";
  EXPECT_TRUE(view.playback()->isClosed());
  EXPECT_EQ(engineOf(*inlinePlayer)->count(u"dispose"_s), 1) << "closed before the gallery builds its player";
  ASSERT_EQ(handed->size(), 1u);
  const MediaPlaybackSnapshot& atFive = handed->at(mediaGalleryKey(*video(u"v1"_s)));
  EXPECT_EQ(atFive.position, 5 * kSecond);
  EXPECT_TRUE(atFive.playing);

  MediaGalleryController gallery;
  open(gallery, {video(u"v1"_s), video(u"v2"_s)}, *handed);
  EXPECT_FALSE(gallery.autoplayAt(0)) << "the handed-over position decides";
  // Autoplay is off here too; the handed-over snapshot carries both the 5 s and the playing state.
  std::unique_ptr<MediaPlaybackLifecycle> galleryPlayer = play(gallery.handle(), gallery.snapshotAt(0), false);
  ASSERT_TRUE(galleryPlayer->isReady());
  EXPECT_EQ(engineOf(*galleryPlayer)->state.position, 5 * kSecond) << "the gallery opens at 5 s";
  EXPECT_TRUE(engineOf(*galleryPlayer)->state.playing) << "and goes on playing";
  EXPECT_FALSE(engineOf(*inlinePlayer)->state.playing) << "one item plays at a time";

  engineOf(*galleryPlayer)->reportPosition(9 * kSecond);
  const MediaGallerySnapshots returned = close(gallery);
  EXPECT_EQ(coordinator->owner(), nullptr) << "the gallery's player is let go";

  // The view goes back to inline because it was the one that handed its player over; a view
  // showing a poster would take only the position.
  view.takeBackFromGallery(returned);
  EXPECT_TRUE(view.inlinePlaying()) << "the inline player comes back as it was";
  EXPECT_FALSE(view.playback()->isClosed());
  const MediaPlaybackSnapshot atNine = view.snapshot().value<MediaPlaybackSnapshot>();
  EXPECT_EQ(atNine.position, 9 * kSecond);
  EXPECT_TRUE(atNine.playing);
  // The closed lifecycle is not used again: a new one attaches to the reopened handle and takes
  // its start from the returned snapshot.
  std::unique_ptr<MediaPlaybackLifecycle> resumed = play(view.playback(), view.snapshot(), false);
  EXPECT_EQ(engineOf(*resumed)->state.position, 9 * kSecond) << "the inline player shows 9 s";
  EXPECT_TRUE(engineOf(*resumed)->state.playing);
  EXPECT_FALSE(engineOf(*galleryPlayer)->state.playing);
  // No hand-over closes this last player, so the test does it before the lifecycle goes away.
  resumed->close();
}

// A poster, an image or another item hands nothing over; what the gallery returns reaches only
// the views of the same item, and a view reset while the gallery showed keeps its poster.
TEST_F(GalleryHandOverTest, OnlyAnItemShownInlineIsHandedOverAndOnlyItsViewsTakePositionsBack) {
  MessageAttachmentViewModel poster;
  poster.setAttachment(QVariant::fromValue(video(u"v1"_s)));
  // An empty map still opens the gallery, with nothing to continue from; an optional without a
  // value means that it must not open, as in the last test.
  const std::optional<MediaGallerySnapshots> handed = velmo::test::await(poster.handOverToGallery());
  ASSERT_TRUE(handed.has_value()) << "the gallery opens";
  EXPECT_TRUE(handed->empty()) << "an item not shown inline gets no snapshot";

  MediaGalleryController gallery;
  open(gallery, {video(u"v1"_s), video(u"v2"_s)}, *handed);
  EXPECT_TRUE(gallery.autoplayAt(0)) << "so the gallery starts it from the beginning";
  std::unique_ptr<MediaPlaybackLifecycle> galleryPlayer = play(gallery.handle(), gallery.snapshotAt(0), true);
  engineOf(*galleryPlayer)->reportPosition(3 * kSecond);
  const MediaGallerySnapshots returned = close(gallery);
  // v2 was never on screen with a player, so only v1 has an entry.
  ASSERT_EQ(returned.size(), 1u);

  MessageAttachmentViewModel sameItem;  // the same video shown by another message view
  sameItem.setAttachment(QVariant::fromValue(video(u"v1"_s)));
  MessageAttachmentViewModel otherItem;
  otherItem.setAttachment(QVariant::fromValue(video(u"v3"_s)));
  // All three views get the same map, and each picks its own item's entry from it: v3 has none and
  // keeps the default snapshot.
  for (MessageAttachmentViewModel* view : {&poster, &sameItem, &otherItem}) view->takeBackFromGallery(returned);

  EXPECT_FALSE(poster.inlinePlaying()) << "a poster stays a poster";
  EXPECT_EQ(poster.snapshot().value<MediaPlaybackSnapshot>().position, 3 * kSecond);
  EXPECT_FALSE(sameItem.inlinePlaying());
  EXPECT_EQ(sameItem.snapshot().value<MediaPlaybackSnapshot>().position, 3 * kSecond);
  EXPECT_EQ(otherItem.snapshot().value<MediaPlaybackSnapshot>(), MediaPlaybackSnapshot{});
  poster.playInline();
  EXPECT_EQ(poster.snapshot().value<MediaPlaybackSnapshot>().position, 3 * kSecond)
      << "the next inline play continues from the gallery";

  // Reset while the gallery shows (another account's store): the poster and the start stay.
  MessageAttachmentViewModel reset;
  reset.setRepository(std::make_shared<test::MemoryAttachmentRepository>());
  reset.setAttachment(QVariant::fromValue(video(u"v1"_s)));
  reset.playInline();
  // No player is attached here, so the hand-over has no close to wait for.
  ASSERT_TRUE(velmo::test::await(reset.handOverToGallery()).has_value());
  // The new repository resets the view, which forgets that it handed anything over. The 3 s
  // returned for the same video are then ignored, although `sameItem` above took them without ever
  // playing inline.
  reset.setRepository(std::make_shared<test::MemoryAttachmentRepository>());
  reset.takeBackFromGallery(returned);
  EXPECT_FALSE(reset.inlinePlaying());
  EXPECT_EQ(reset.snapshot().value<MediaPlaybackSnapshot>(), MediaPlaybackSnapshot{});
  EXPECT_TRUE(reset.playback()->isClosed());
}

// The view changes to another attachment while its player closes: the stale tap opens nothing.
TEST_F(GalleryHandOverTest, AViewThatChangesWhileItsPlayerClosesOpensNoGallery) {
  MessageAttachmentViewModel view;
  view.setAttachment(QVariant::fromValue(video(u"v1"_s)));
  view.playInline();
  async::SharedPromise<MediaPlaybackSnapshot> closing;
  // Only the address is used, to tell the handle who is attached.
  int player = 0;
  // The copied promise shares its state with `closing`, so setting the value below completes the
  // future returned here.
  view.playback()->attach(&player, [closing] { return closing.future(); });
  // The task is not awaited yet: it starts at once and stops at the pending close, which leaves
  // room to change the attachment in between.
  QCoro::Task<std::optional<MediaGallerySnapshots>> handing = view.handOverToGallery();
  view.setAttachment(QVariant::fromValue(video(u"v2"_s)));
  closing.setValue(MediaPlaybackSnapshot{4 * kSecond, true, 1.0, 100.0});
  // The capture succeeds, but it belongs to v1 while the view now shows v2, so there is no map to
  // open a gallery with.
  EXPECT_FALSE(velmo::test::await(std::move(handing)).has_value());
  // The abandoned hand-over must not leave its mark, or v2 would count as playing in a gallery
  // that never opened.
  EXPECT_FALSE(view.isHandedOver());
  EXPECT_FALSE(view.inlinePlaying());
}

}  // namespace
}  // namespace velmo::chats::media
