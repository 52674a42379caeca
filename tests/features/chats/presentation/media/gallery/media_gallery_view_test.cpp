// The gallery in a shown offscreen window, opened through openMediaGallery: the arrow keys page
// (and stop at the ends), the navigation buttons act through their accessibility actions, Escape
// closes it and the opener gets the snapshot map back, one attachment shows no buttons, the
// caption shows the message's text, the menu offers what the context allows and opens the details
// sheet, which lists what is known, and the accessibility tree has no unnamed or dead controls.
// Any QML warning fails a test.
#include "core/errors/errors.h"
#include "core/platform/platform_providers.h"
#include "core/services/qml_scope.h"
#include "core/state/providers.h"
#include "features/chats/application/media/media_test_images.h"
#include "features/chats/application/media/playback/media_playback_providers.h"
#include "features/chats/data/media/attachment_repository_provider.h"
#include "features/chats/presentation/media/gallery/media_gallery_controller.h"
#include "features/chats/presentation/media/gallery/media_gallery_opener.h"
#include "support/accessibility_tree.h"
#include "../../../../../core/controls/qml_fixture.h"

#include <QAccessible>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Velmo_Chats_MediaPlugin)

namespace velmo::chats::media {
namespace {

using namespace Qt::StringLiterals;
using velmo::test::drainEvents;
using velmo::test::processUntil;

class GalleryViewTest : public velmo::test::QmlFixture {
 protected:
  void SetUp() override {
    QAccessible::setActive(true);
    QmlFixture::SetUp();
    scope = std::make_unique<state::ProviderScope>(std::vector<state::Override>{
        platform::timerServiceProvider.overrideWithValue(std::shared_ptr<async::TimerService>(timers)),
        platform::timeZoneProvider.overrideWithValue(std::shared_ptr<const platform::TimeZoneService>(
            std::make_shared<platform::FixedTimeZone>(QTimeZone::utc()))),
        attachmentRepositoryProvider.overrideWithValue(std::shared_ptr<AttachmentRepository>(store)),
        mediaFileAccessProvider.overrideWithValue(std::shared_ptr<MediaFileAccess>())});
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
    scope.reset();
    drainEvents();
  }

  MessageAttachmentPtr image(const QString& key) { return test::imageAttachment(key, QSize(400, 300), key + u".png"_s); }

  // Opens the gallery over a host item; the task completes once it has closed.
  QCoro::Task<MediaGallerySnapshots> open(QList<MessageAttachmentPtr> attachments, int index = 0) {
    host = load("import QtQuick\nItem { anchors.fill: parent }");
    MediaGalleryOpening opening;
    opening.attachments = std::move(attachments);
    opening.initialIndex = index;
    auto context = std::make_shared<MediaGalleryContext>();
    context->caption = u"Sunset over the bay"_s;
    context->authorName = u"Mira"_s;
    context->sentAt = DateTime::fromMicrosecondsSinceEpoch(1'700'000'000'000'000);
    opening.defaultContext = context;
    QCoro::Task<MediaGallerySnapshots> task = openMediaGallery(host, std::move(opening));
    EXPECT_TRUE(processUntil([&] { return controller() != nullptr; }));
    return task;
  }
  // The gallery's popup belongs to the window of the item it opened from.
  MediaGalleryController* controller() { return window().contentItem()->findChild<MediaGalleryController*>(); }
  // An item of the window by objectName, through the visual tree (the popup lives in the overlay
  // and the pages are the list's delegates).
  QQuickItem* find(const char* name) { return findIn(window().contentItem(), QLatin1String(name)); }
  static QQuickItem* findIn(QQuickItem* item, QLatin1String name) {
    if (!item) return nullptr;
    if (item->objectName() == name) return item;
    for (QQuickItem* next : item->childItems()) {
      if (QQuickItem* found = findIn(next, name)) return found;
    }
    return nullptr;
  }
  void key(Qt::Key key) { QTest::keyClick(&window(), key); drainEvents(); }
  QAccessibleInterface* node(QAccessible::Role role, const QString& name) {
    return velmo::test::findAccessible(&window(), role, name);
  }

  std::shared_ptr<test::MemoryAttachmentRepository> store = std::make_shared<test::MemoryAttachmentRepository>();
  std::shared_ptr<async::FakeTimers> timers = std::make_shared<async::FakeTimers>();
  std::unique_ptr<state::ProviderScope> scope;
  QQuickItem* host = nullptr;
};

TEST_F(GalleryViewTest, KeysPageAndEscapeClosesWithTheSnapshots) {
  QCoro::Task<MediaGallerySnapshots> closing = open({image(u"a"_s), image(u"b"_s), image(u"c"_s)}, 1);
  MediaGalleryController* gallery = controller();
  ASSERT_NE(gallery, nullptr);
  EXPECT_EQ(gallery->index(), 1);
  EXPECT_EQ(gallery->positionText(), u"2 / 3"_s);
  EXPECT_FALSE(gallery->keepControlsVisible()) << "the page, not a button of the header, has the keyboard";
  velmo::test::expectAccessibleTree(&window(), u"gallery"_s);

  key(Qt::Key_Right);
  ASSERT_TRUE(processUntil([&] { return gallery->index() == 2; }));
  key(Qt::Key_Right);
  EXPECT_EQ(gallery->index(), 2) << "held on the last page";
  EXPECT_EQ(gallery->positionText(), u"3 / 3"_s);
  key(Qt::Key_Left);
  ASSERT_TRUE(processUntil([&] { return gallery->index() == 1; }));

  gallery->setZoom(1, 2.5);
  key(Qt::Key_Left);
  EXPECT_EQ(gallery->index(), 1) << "keys do nothing while zoomed";
  gallery->setZoom(1, 1);

  key(Qt::Key_Escape);
  const MediaGallerySnapshots snapshots = velmo::test::await(std::move(closing));
  EXPECT_TRUE(snapshots.empty());
  ASSERT_TRUE(processUntil([&] { return controller() == nullptr; })) << "the gallery is removed once closed";
}

// The image's zoom has keys as well as its accessibility actions: + (or Ctrl+=) zooms in from the
// centre, - (or 0) back out; paging waits while zoomed.
TEST_F(GalleryViewTest, ZoomKeysZoomTheImageAsItsActionsDo) {
  QCoro::Task<MediaGallerySnapshots> closing = open({image(u"a"_s), image(u"b"_s)}, 0);
  MediaGalleryController* gallery = controller();
  ASSERT_NE(gallery, nullptr);
  QQuickItem* picture = find("media-gallery-image");
  ASSERT_NE(picture, nullptr);
  QAccessibleInterface* image = QAccessible::queryAccessibleInterface(picture);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->text(QAccessible::Description), u"Zoom in"_s);

  struct Step {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    bool zoomed;
  };
  for (const Step step : {Step{Qt::Key_Plus, Qt::ShiftModifier, true}, Step{Qt::Key_Minus, {}, false},
                          Step{Qt::Key_Equal, Qt::ControlModifier, true}, Step{Qt::Key_0, {}, false},
                          Step{Qt::Key_Plus, Qt::KeypadModifier, true}}) {
    SCOPED_TRACE(QKeySequence(step.key | step.modifiers).toString().toStdString());
    QTest::keyClick(&window(), step.key, step.modifiers);
    ASSERT_TRUE(processUntil([&] { return gallery->zoomed() == step.zoomed; }));
    EXPECT_EQ(image->text(QAccessible::Description), step.zoomed ? u"Zoom out"_s : u"Zoom in"_s);
    if (step.zoomed) {
      key(Qt::Key_Right);
      EXPECT_EQ(gallery->index(), 0) << "no paging while zoomed";
    }
  }
  QTest::keyClick(&window(), Qt::Key_Minus, Qt::AltModifier);
  EXPECT_TRUE(gallery->zoomed()) << "Alt+- is no zoom key";
  key(Qt::Key_Minus);
  ASSERT_TRUE(processUntil([&] { return !gallery->zoomed(); }));
  key(Qt::Key_Right);
  EXPECT_TRUE(processUntil([&] { return gallery->index() == 1; }));
  key(Qt::Key_Escape);
  velmo::test::await(std::move(closing));
  EXPECT_TRUE(processUntil([&] { return controller() == nullptr; }));
}

TEST_F(GalleryViewTest, NavigationButtonsActThroughAccessibilityAndStopAtTheEnds) {
  QCoro::Task<MediaGallerySnapshots> closing = open({image(u"a"_s), image(u"b"_s)});
  MediaGalleryController* gallery = controller();
  ASSERT_NE(gallery, nullptr);
  QQuickItem* previous = find("media-gallery-previous");
  QQuickItem* next = find("media-gallery-next");
  ASSERT_NE(previous, nullptr);
  ASSERT_NE(next, nullptr);
  EXPECT_TRUE(previous->isVisible());
  EXPECT_FALSE(previous->isEnabled()) << "the first page";
  EXPECT_TRUE(next->isEnabled());

  QAccessibleInterface* nextNode = node(QAccessible::Button, u"Next attachment"_s);
  ASSERT_NE(nextNode, nullptr);
  velmo::test::pressAccessible(nextNode);
  ASSERT_TRUE(processUntil([&] { return gallery->index() == 1; }));
  EXPECT_TRUE(previous->isEnabled());
  EXPECT_FALSE(next->isEnabled()) << "the last page";

  QAccessibleInterface* close = node(QAccessible::Button, u"Close"_s);
  ASSERT_NE(close, nullptr);
  velmo::test::pressAccessible(close);
  velmo::test::await(std::move(closing));
}

// "Save a copy" in the header exports the page shown. While the export runs a turning ring named
// "Preparing file…" stands in its place and another press starts nothing; a failure shows its
// notice over the gallery, whose "Try again" exports again.
TEST_F(GalleryViewTest, TheHeaderSavesACopyOfThePageShowingItsProgress) {
  QCoro::Task<MediaGallerySnapshots> closing = open({image(u"a"_s), image(u"b"_s)});
  MediaGalleryController* gallery = controller();
  ASSERT_NE(gallery, nullptr);
  key(Qt::Key_Right);
  ASSERT_TRUE(processUntil([&] { return gallery->index() == 1; }));

  store->holdExports();
  QAccessibleInterface* save = node(QAccessible::Button, u"Save a copy"_s);
  ASSERT_NE(save, nullptr);
  velmo::test::pressAccessible(save);
  ASSERT_TRUE(processUntil([&] { return store->exported() == QStringList{u"b.png"_s}; }));
  EXPECT_EQ(node(QAccessible::Button, u"Save a copy"_s), nullptr) << "the ring stands in its place";
  EXPECT_NE(node(QAccessible::ProgressBar, u"Preparing file…"_s), nullptr) << velmo::test::dumpAccessibleTree(&window()).toStdString();
  velmo::test::pressAccessible(save);
  store->releaseExports();
  ASSERT_TRUE(processUntil([&] { return node(QAccessible::Button, u"Save a copy"_s) != nullptr; }));
  EXPECT_EQ(store->exported().size(), 1) << "one export per press while it ran";
  EXPECT_EQ(node(QAccessible::ProgressBar, u"Preparing file…"_s), nullptr);

  const ScopedErrorCapture reports;
  store->holdExports();
  velmo::test::pressAccessible(node(QAccessible::Button, u"Save a copy"_s));
  ASSERT_TRUE(processUntil([&] { return store->exported().size() == 2; }));
  store->releaseExports(std::make_exception_ptr(FileSystemError(u"Disk full"_s)));
  ASSERT_TRUE(processUntil([&] {
    return node(QAccessible::Button, u"Try again"_s) != nullptr;
  })) << velmo::test::dumpAccessibleTree(&window()).toStdString();
  EXPECT_NE(node(QAccessible::AlertMessage, u"Could not export the attachment. Try again."_s), nullptr)
      << velmo::test::dumpAccessibleTree(&window()).toStdString();
  velmo::test::pressAccessible(node(QAccessible::Button, u"Try again"_s));
  ASSERT_TRUE(processUntil([&] { return store->exported().size() == 3; }));
  EXPECT_EQ(store->exported().last(), u"b.png"_s);
  EXPECT_EQ(reports.reports().size(), 1u) << "the failure is reported";

  key(Qt::Key_Escape);
  velmo::test::await(std::move(closing));
}

TEST_F(GalleryViewTest, OneAttachmentHasNoButtonsAndShowsItsCaptionAndDetails) {
  setRussian(true);
  QCoro::Task<MediaGallerySnapshots> closing = open({image(u"a"_s)});
  MediaGalleryController* gallery = controller();
  ASSERT_NE(gallery, nullptr);
  QQuickItem* navigation = find("media-gallery-navigation");
  ASSERT_NE(navigation, nullptr);
  EXPECT_FALSE(navigation->isVisible());
  QQuickItem* caption = find("media-gallery-caption-text");
  ASSERT_NE(caption, nullptr);
  EXPECT_EQ(caption->property("text").toString(), u"Sunset over the bay"_s);
  EXPECT_TRUE(caption->isVisible());
  EXPECT_NE(node(QAccessible::Button, u"Закрыть"_s), nullptr);

  // Hiding the controls (or anything but "Try again") keeps the image view and its decoded frame.
  const QPointer<QQuickItem> image = find("media-gallery-image");
  ASSERT_NE(image, nullptr);
  gallery->toggleControls();
  drainEvents();
  EXPECT_FALSE(gallery->controlsVisible());
  EXPECT_EQ(find("media-gallery-image"), image.data());
  gallery->retryMedia();
  drainEvents();
  EXPECT_NE(find("media-gallery-image"), image.data()) << "a retry makes the image view anew";
  gallery->toggleControls();

  // The menu: no "Show in conversation" without the action; it keeps the controls while open.
  QAccessibleInterface* menuButton = node(QAccessible::Button, u"Сведения о файле"_s);
  ASSERT_NE(menuButton, nullptr);
  velmo::test::pressAccessible(menuButton);
  QAccessibleInterface* detailsEntry = nullptr;
  ASSERT_TRUE(processUntil([&] { return (detailsEntry = node(QAccessible::MenuItem, u"Сведения о файле"_s)); }));
  EXPECT_EQ(node(QAccessible::MenuItem, u"Показать в переписке"_s), nullptr);
  EXPECT_TRUE(gallery->menuOpen());
  gallery->setControlsVisible(false);
  EXPECT_TRUE(gallery->controlsVisible()) << "refused while the menu is open";
  velmo::test::pressAccessible(detailsEntry);
  ASSERT_TRUE(processUntil([&] { return !gallery->menuOpen(); }));
  QQuickItem* details = nullptr;
  ASSERT_TRUE(processUntil([&] {
    details = find("media-gallery-details-date");
    return details && details->isVisible();
  }));
  // ICU puts a no-break space before the year's abbreviation.
  EXPECT_TRUE(details->property("text").toString().startsWith(u"вторник, 14 ноября 2023"_s))
      << details->property("text").toString().toStdString();
  velmo::test::expectAccessibleTree(&window(), u"details"_s);
  key(Qt::Key_Escape);  // the sheet
  drainEvents();
  key(Qt::Key_Escape);  // the gallery
  velmo::test::await(std::move(closing));
}

}  // namespace
}  // namespace velmo::chats::media
