// What the gallery loads and holds, in a shown offscreen window over fake playback engines and a
// media file cache whose leases are at hand at once: its first picture decodes while the gallery
// is made and its page takes that decode over, the pages beside it decode only after it; a video
// page builds one player each time it is shown, and that player is closed and its lease given
// back as soon as the page is left or the gallery closes. Any QML warning fails a test.
#include "core/platform/platform_providers.h"
#include "core/services/qml_scope.h"
#include "core/state/providers.h"
#include "features/chats/application/media/media_image_providers.h"
#include "features/chats/application/media/media_test_images.h"
#include "features/chats/application/media/playback/fake_media_files.h"
#include "features/chats/application/media/playback/fake_playback_engine.h"
#include "features/chats/application/media/playback/media_playback_providers.h"
#include "features/chats/data/media/attachment_import_providers.h"
#include "features/chats/data/media/attachment_repository_provider.h"
#include "features/chats/presentation/media/gallery/media_gallery_controller.h"
#include "features/chats/presentation/media/gallery/media_gallery_opener.h"
#include "features/chats/presentation/media/stored_media_image_item.h"
#include "../../../../../core/controls/qml_fixture.h"

// The module's plugin is imported by the window tests of this program (media_gallery_view_test).

namespace velmo::chats::media {
namespace {

using namespace Qt::StringLiterals;
using velmo::test::FakePlaybackEngine;
using velmo::test::drainEvents;
using velmo::test::processUntil;

class GalleryLifetimeTest : public velmo::test::QmlFixture {
 protected:
  void SetUp() override {
    QmlFixture::SetUp();
    MediaPlaybackEngineFactory factory = [this](bool video) {
      auto engine = std::make_shared<FakePlaybackEngine>(video);
      engine->reportedDuration = 30'000'000;
      engines.push_back(engine);
      return engine;
    };
    scope = std::make_unique<state::ProviderScope>(std::vector<state::Override>{
        platform::timerServiceProvider.overrideWithValue(std::shared_ptr<async::TimerService>(timers)),
        platform::appLifecycleProvider.overrideWithValue(std::shared_ptr<platform::AppLifecycle>(lifecycle)),
        platform::timeZoneProvider.overrideWithValue(std::shared_ptr<const platform::TimeZoneService>(
            std::make_shared<platform::FixedTimeZone>(QTimeZone::utc()))),
        attachmentRepositoryProvider.overrideWithValue(std::shared_ptr<AttachmentRepository>(store)),
        mediaFileAccessProvider.overrideWithValue(std::shared_ptr<MediaFileAccess>(files)),
        mediaPlaybackEngineFactoryProvider.overrideWithValue(factory),
        mediaPlaybackCoordinatorProvider.overrideWithValue(MediaPlaybackCoordinator::create()),
        mediaPreviewFilesProvider.overrideWithValue(std::shared_ptr<MediaPreviewFiles>(previews))});
    services::attachProviderScope(engine(), *scope);
    setAnimationsDisabled(true);
    window().resize(800, 600);
    for (const QString& key : {u"a"_s, u"b"_s, u"c"_s}) {
      store->put(key, test::encodeImage(test::flatImage(QSize(400, 300), Qt::darkCyan), "png"));
    }
  }
  void TearDown() override {
    QmlFixture::TearDown();
    drainEvents();
    timers->advance(60'000);
    drainEvents();
    scope.reset();
    drainEvents();
  }

  static MessageAttachmentPtr video(const QString& id) {
    return MessageAttachment::create(
        {.kind = MessageAttachmentKind::video, .name = id + u".mp4"_s, .localId = id, .width = 640, .height = 360});
  }
  MediaGalleryController* controller() { return window().contentItem()->findChild<MediaGalleryController*>(); }
  MessageAttachmentPtr image(const QString& key) { return test::imageAttachment(key, QSize(400, 300), key + u".png"_s); }
  // The gallery images in the window that have their picture (through the visual tree: the pages
  // are the list's delegates).
  int readyImages(QQuickItem* item = nullptr) {
    if (!item) item = window().contentItem();
    auto* image = qobject_cast<StoredMediaImageItem*>(item);
    int ready = image && image->status() == StoredMediaImageItem::Ready ? 1 : 0;
    for (QQuickItem* child : item->childItems()) ready += readyImages(child);
    return ready;
  }
  int disposed() const {
    int count = 0;
    for (const auto& engine : engines) count += engine->count(u"dispose"_s) > 0 ? 1 : 0;
    return count;
  }
  // Pages to `index` and lets the page settle (a video page: its player has its engine).
  bool pageTo(MediaGalleryController& gallery, int index) {
    gallery.move(index - gallery.index());
    if (!processUntil([&] { return gallery.index() == index && gallery.videoActive(); })) return false;
    drainEvents();
    velmo::test::deleteDeferred();
    return true;
  }

  std::shared_ptr<test::MemoryAttachmentRepository> store = std::make_shared<test::MemoryAttachmentRepository>();
  std::shared_ptr<velmo::test::FakeMediaFiles> files = std::make_shared<velmo::test::FakeMediaFiles>();
  std::shared_ptr<async::FakeTimers> timers = std::make_shared<async::FakeTimers>();
  std::shared_ptr<platform::FakeAppLifecycle> lifecycle = std::make_shared<platform::FakeAppLifecycle>();
  std::shared_ptr<velmo::test::FakePreviewFiles> previews = std::make_shared<velmo::test::FakePreviewFiles>();
  std::vector<std::shared_ptr<FakePlaybackEngine>> engines;
  std::unique_ptr<state::ProviderScope> scope;
};

TEST_F(GalleryLifetimeTest, AVideoPageHasOnePlayerWhileShownAndNoneOnceLeft) {
  QQuickItem* host = load("import QtQuick\nItem { anchors.fill: parent }");
  MediaGalleryOpening opening;
  opening.attachments = {test::imageAttachment(u"a"_s, QSize(400, 300), u"a.png"_s), video(u"v"_s),
                         test::imageAttachment(u"b"_s, QSize(400, 300), u"b.png"_s)};
  QCoro::Task<MediaGallerySnapshots> closing = openMediaGallery(host, std::move(opening));
  ASSERT_TRUE(processUntil([&] { return controller() != nullptr; }));
  MediaGalleryController& gallery = *controller();

  // Each visit of the video page builds one player; leaving the page closes it and gives its file
  // back, whichever way the gallery leaves it.
  struct Visit {
    int leaveTo;
  };
  int visits = 0;
  for (const Visit visit : {Visit{2}, Visit{0}}) {
    SCOPED_TRACE(visit.leaveTo);
    ASSERT_TRUE(pageTo(gallery, 1));
    ++visits;
    ASSERT_TRUE(processUntil([&] { return int(engines.size()) >= visits; }));
    drainEvents();
    EXPECT_EQ(int(engines.size()), visits) << "one player for the page";
    EXPECT_EQ(files->acquired, visits);
    ASSERT_TRUE(pageTo(gallery, visit.leaveTo));
    EXPECT_TRUE(processUntil([&] { return disposed() == visits; })) << "the player of the page left goes";
    EXPECT_TRUE(processUntil([&] { return files->released == visits; }));
  }

  ASSERT_TRUE(pageTo(gallery, 1));
  ASSERT_TRUE(processUntil([&] { return int(engines.size()) == 3; }));
  gallery.requestClose();
  velmo::test::await(std::move(closing));
  EXPECT_TRUE(processUntil([&] { return disposed() == 3 && files->released == 3; })) << "closed with the gallery";
  drainEvents();
  EXPECT_EQ(int(engines.size()), 3);
}

TEST_F(GalleryLifetimeTest, TheFirstPictureDecodesAsTheGalleryIsMadeAndItsNeighboursAfterIt) {
  QQuickItem* host = load("import QtQuick\nItem { anchors.fill: parent }");
  for (const QString& key : {u"a"_s, u"b"_s, u"c"_s}) store->hold(key);
  MediaGalleryOpening opening;
  opening.attachments = {image(u"a"_s), image(u"b"_s), image(u"c"_s)};
  opening.initialIndex = 1;
  QCoro::Task<MediaGallerySnapshots> closing = openMediaGallery(host, std::move(opening));
  EXPECT_EQ(store->reads(u"b"_s), 1) << "read before the gallery's page exists";

  ASSERT_TRUE(processUntil([&] { return controller() != nullptr; }));
  velmo::test::settleFor(100);
  EXPECT_EQ(store->reads(u"a"_s) + store->reads(u"c"_s), 0) << "the pages beside it wait";
  store->release(u"b"_s);
  ASSERT_TRUE(processUntil([&] { return readyImages() == 1; }));
  EXPECT_EQ(store->reads(u"b"_s), 1);
  EXPECT_FALSE(scope->read(mediaImageCoordinatorProvider)->hasPrepared()) << "its page took the decode over";

  ASSERT_TRUE(processUntil([&] { return store->reads(u"a"_s) + store->reads(u"c"_s) == 1; }))
      << "then one page beside it";
  store->release(u"a"_s);
  store->release(u"c"_s);
  ASSERT_TRUE(processUntil([&] { return readyImages() == 3; }));
  controller()->requestClose();
  velmo::test::await(std::move(closing));
}

}  // namespace
}  // namespace velmo::chats::media
