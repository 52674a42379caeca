// One staged item's content in a window: the original of each kind (a file's icon, the players,
// the zoomable image), a failed read and its retry, and a tile's thumbnail falling back to the
// kind's icon. The players run over a fake engine.
#include "core/controls/qml_fixture.h"
#include "core/platform/app_lifecycle.h"
#include "core/platform/platform_providers.h"
#include "core/services/qml_scope.h"
#include "features/chats/application/media/playback/fake_playback_engine.h"
#include "features/chats/application/media/playback/playback_view_scope.h"
#include "features/chats/application/media/playback/media_playback_providers.h"
#include "features/chats/data/media/attachment_import_providers.h"
#include "features/chats/presentation/media/media_refs.h"
#include "preview_test_support.h"
#include "support/accessibility_tree.h"


namespace velmo::chats::media {
namespace {

using namespace preview_test;
using Kind = MessageAttachmentKind;

// Each test loads a small QML host whose content reads from `store`. Players get their services
// from `scope`, which is built on the fakes below, so a test can tell from `engines` whether a
// player started and from `previews` which bytes it was given.
class AttachmentPreviewMediaViewTest : public velmo::test::QmlFixture {
 protected:
  void SetUp() override {
    QmlFixture::SetUp();
    scope = velmo::test::playbackViewScope(timers, lifecycle, previews, engines, [] { return qint64(4'000'000); });
    // Attached before any test loads QML, so that the players find the fakes when they are
    // created.
    services::attachProviderScope(engine(), *scope);
    // Visibility checks then need not wait for transitions.
    setAnimationsDisabled(true);
  }
  void TearDown() override {
    // The QML side goes first, because the scope must outlive the views that use it.
    QmlFixture::TearDown();
    velmo::test::drainEvents();
    // Lets timers left over from the closed players run out while the scope still exists. The
    // drains around it deliver work queued by the teardown and by those timers.
    timers->advance(60'000);
    velmo::test::drainEvents();
    scope.reset();  // the engine it was attached to has gone
    velmo::test::drainEvents();
  }

  // The content preview of `attachment`, read from the store.
  QQuickItem* preview(const MessageAttachmentPtr& attachment, bool thumbnail) {
    // The Repeater starts empty and show() gives it one row. The media item is therefore created
    // only after the host has its attachment, repository and thumbnail flag, and its first read
    // already sees the final values.
    QQuickItem* root = load(R"(
      import Velmo.Chats.Media.Preview
      Item {
        id: host
        property var attachment
        property var repository
        property bool thumbnail
        width: 480; height: 320
        function show() { shown.model = 1 }
        Repeater {
          id: shown
          model: 0
          AttachmentPreviewMedia {
            objectName: "media"
            width: host.width; height: host.height
            attachment: host.attachment
            repository: host.repository
            thumbnail: host.thumbnail
          }
        }
      })");
    if (!root) return nullptr;
    root->setProperty("attachment", QVariant::fromValue(attachment));
    // Cast to the base first: a QVariant carries the exact pointer type, and a pointer to
    // ReadingStore would be a different type from the repository pointer.
    root->setProperty("repository", QVariant::fromValue(std::static_pointer_cast<AttachmentRepository>(store)));
    root->setProperty("thumbnail", thumbnail);
    QMetaObject::invokeMethod(root, "show");
    velmo::test::drainEvents();
    return item(root, "media");
  }

  // Repeaters' items hang in the item tree, not always under the QObject that made them.
  static QQuickItem* item(QQuickItem* root, const char* name) {
    if (!root) return nullptr;
    if (root->objectName() == QLatin1String(name)) return root;
    // Searches depth first and returns the first match, so a name used twice yields the earlier
    // item. A null root gives null, which shown() reports as not shown.
    for (QQuickItem* next : root->childItems()) {
      if (QQuickItem* found = item(next, name)) return found;
    }
    return nullptr;
  }
  static bool shown(QQuickItem* root, const char* name) {
    QQuickItem* found = item(root, name);
    // isVisible() is also false when an ancestor is hidden, so a view inside a hidden panel does
    // not count as shown.
    return found && found->isVisible();
  }

  std::shared_ptr<ReadingStore> store = std::make_shared<ReadingStore>();
  std::shared_ptr<async::FakeTimers> timers = std::make_shared<async::FakeTimers>();
  std::shared_ptr<platform::FakeAppLifecycle> lifecycle = std::make_shared<platform::FakeAppLifecycle>();
  std::shared_ptr<velmo::test::FakePreviewFiles> previews = std::make_shared<velmo::test::FakePreviewFiles>();
  // Gains an entry when a player gets its engine. Tests clear or count it to see how many were
  // built.
  std::vector<std::shared_ptr<velmo::test::FakePlaybackEngine>> engines;
  std::unique_ptr<state::ProviderScope> scope;
};

TEST_F(AttachmentPreviewMediaViewTest, EachKindsOriginalShowsItsOwnView) {
  struct Case {
    Kind kind;
    const char* view;
    int engines;
  };
  const QList<Case> cases = {
      {Kind::file, "attachment-preview-icon", 0},
      {Kind::image, "attachment-preview-image", 0},
      {Kind::video, "attachment-preview-player", 1},
      {Kind::audio, "attachment-preview-player", 1},
      {Kind::voice, "attachment-preview-player", 1},
  };
  for (const Case& c : cases) {
    // The cases share one fixture, so the records of the previous kind are cleared before the next
    // preview is loaded.
    engines.clear();
    store->reads.clear();
    QQuickItem* media = preview(storedOf(c.kind), false);
    ASSERT_NE(media, nullptr);
    EXPECT_TRUE(velmo::test::processUntil([&] { return shown(media, c.view); })) << c.view;
    EXPECT_FALSE(shown(media, "attachment-preview-status")) << c.view;
    // Only gives a late engine time to appear. The result is ignored because the next line reports
    // a wrong count; for a kind that expects none, the wait ends at once.
    velmo::test::processUntil([&] { return int(engines.size()) == c.engines; });
    EXPECT_EQ(int(engines.size()), c.engines) << c.view;
    if (c.kind == Kind::file) {
      EXPECT_TRUE(store->reads.isEmpty()) << "a file's original reads nothing";
    }
    if (c.engines) {
      // The written files are not cleared between cases, so only the last entry belongs to this
      // one.
      EXPECT_EQ(previews->written.last(), QByteArray("bytes of original")) << "the stored bytes play";
    }
    // The parent is the host item from preview(), so this removes the whole loaded view, and its
    // player with it, before the next kind.
    delete media->parentItem();
    velmo::test::drainEvents();
  }
}

TEST_F(AttachmentPreviewMediaViewTest, TryAgainAfterAFailedReadReadsAgainAndBuildsANewPlayer) {
  // Has to be set before the preview is made, since showing it starts the read.
  store->fail = true;
  QQuickItem* media = preview(storedOf(Kind::audio), false);
  ASSERT_NE(media, nullptr);
  ASSERT_TRUE(velmo::test::processUntil([&] { return shown(media, "attachment-preview-status"); }));
  EXPECT_TRUE(velmo::test::expectAccessibleTree(&window(), QStringLiteral("failed original")));
  // Without bytes there is nothing to play, so no engine is built for a failed read.
  EXPECT_TRUE(engines.empty());

  store->fail = false;
  // Found and pressed through the accessibility tree, so the test also requires the button to be
  // exposed there under this name.
  QAccessibleInterface* retry = velmo::test::findAccessible(&window(), QAccessible::Button, QStringLiteral("Try again"));
  ASSERT_NE(retry, nullptr);
  ASSERT_TRUE(velmo::test::pressAccessible(retry));
  ASSERT_TRUE(velmo::test::processUntil([&] { return shown(media, "attachment-preview-player"); }));
  // One failed read and one after the retry; showing the player costs no further read.
  EXPECT_EQ(store->reads.size(), 2);
  EXPECT_FALSE(shown(media, "attachment-preview-status"));
}

TEST_F(AttachmentPreviewMediaViewTest, ATileWithoutAReadableThumbnailShowsTheKindsIcon) {
  QQuickItem* missing = preview(storedOf(Kind::image), true);
  ASSERT_NE(missing, nullptr);
  EXPECT_TRUE(velmo::test::processUntil([&] { return shown(missing, "attachment-preview-icon"); }));
  EXPECT_FALSE(shown(missing, "attachment-preview-status")) << "a tile shows no failure panel";

  // Set only now, because the first tile has no thumbnail to read and must fall back without a
  // failure. This second tile has one, but reading it fails.
  store->fail = true;
  QQuickItem* unreadable = preview(storedOf(Kind::video, QStringLiteral("thumb")), true);
  EXPECT_TRUE(velmo::test::processUntil([&] { return shown(unreadable, "attachment-preview-icon"); }));
  // The list covers both tiles: the missing thumbnail caused no read, and the unreadable one was
  // tried once with no fallback to the original.
  EXPECT_EQ(store->reads, QStringList{QStringLiteral("thumb")});
}

// A picture sent as a file is a file tile until "Send as files" is turned off again: its view is
// made once, so it must have read the thumbnail already.
TEST_F(AttachmentPreviewMediaViewTest, ATileMadeAsAFileShowsItsThumbnailOnceItIsAPictureAgain) {
  QQuickItem* host = load(R"(
    import Velmo.Chats.Media.Preview
    Item {
      id: host
      property var repository
      property var attachment
      property bool visual: false
      width: 200; height: 160
      function make() { shown.model = 1 }
      Repeater {
        id: shown
        model: 0
        AttachmentPreviewTile {
          objectName: "tile"
          width: 200; height: 160
          itemId: "a"; name: "a.png"; iconName: "image"; count: 1; editable: true
          repository: host.repository
          attachment: host.attachment
          visual: host.visual
        }
      }
    })");
  ASSERT_NE(host, nullptr);
  host->setProperty("repository", QVariant::fromValue(std::static_pointer_cast<AttachmentRepository>(store)));
  host->setProperty("attachment", QVariant::fromValue(storedOf(Kind::image, QStringLiteral("thumb"))));
  // The tile is created here, after repository and attachment are set and while `visual` is still
  // false, so it begins as a file tile.
  QMetaObject::invokeMethod(host, "make");
  ASSERT_TRUE(velmo::test::processUntil([&] { return store->reads == QStringList{QStringLiteral("thumb")}; }))
      << "read while it is a file tile";
  EXPECT_FALSE(shown(host, "attachment-preview-tile-media"));
  // Only the flag changes; the tile is not made again, so the thumbnail shown below comes from the
  // read that already happened.
  host->setProperty("visual", true);
  velmo::test::drainEvents();
  EXPECT_TRUE(shown(host, "attachment-preview-thumbnail"));
}

}  // namespace
}  // namespace velmo::chats::media
