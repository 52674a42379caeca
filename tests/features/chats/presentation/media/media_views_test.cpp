// The media views in a shown offscreen window: the stored image item drawing its frames (thumbnail
// first, fits, rounded corners, failures), the status panel, the round button and the zoomable
// image through its handlers and its accessibility actions. Any QML warning fails a test.
#include "core/platform/platform_providers.h"
#include "core/services/qml_scope.h"
#include "core/state/providers.h"
#include "features/chats/application/media/media_test_images.h"
#include "features/chats/data/media/attachment_repository_provider.h"
#include "features/chats/presentation/media/bounded_media_image_item.h"
#include "features/chats/presentation/media/media_refs.h"
#include "features/chats/presentation/media/stored_media_image_item.h"
#include "support/accessibility_tree.h"
#include "../../../../core/controls/qml_fixture.h"

#include <QAccessible>
#include <QQmlContext>
#include <QQmlProperty>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

// Loads short QML snippets into the fixture's window and checks them through item properties,
// grabbed pixels and the accessibility tree. Stored images go into a memory store first; the view
// then gets an attachment, and processUntil runs the event loop until reading and decoding show a
// result. Checks made without such a wait are deliberate: they pin down what must hold at once.
// Two stores exist, one that snippets name as `store` and one behind the provider, so read counts
// tell which of them served a view.
Q_IMPORT_QML_PLUGIN(Velmo_Chats_MediaPlugin)

namespace velmo::chats::media {
namespace {

using namespace Qt::StringLiterals;
using velmo::test::drainEvents;
using velmo::test::processUntil;

// Adds the media module's surroundings to the QML fixture: a provider scope with fake timers and
// an account store, and a second store as a context property.
class MediaViewsTest : public velmo::test::QmlFixture {
 protected:
  void SetUp() override {
    // An offscreen run has no assistive client to switch accessibility on, and the lookups by role
    // and name depend on it.
    QAccessible::setActive(true);
    QmlFixture::SetUp();
    // Follows the base SetUp because the scope is attached to the fixture's engine. Both overrides
    // have to be in place before a snippet is loaded.
    scope = std::make_unique<state::ProviderScope>(std::vector<state::Override>{
        platform::timerServiceProvider.overrideWithValue(std::shared_ptr<async::TimerService>(timers)),
        attachmentRepositoryProvider.overrideWithValue(std::shared_ptr<AttachmentRepository>(accountStore))});
    services::attachProviderScope(engine(), *scope);
    // Snippets bind this with `repository: store`. The pointer is converted to the interface type
    // so that the QVariant holds that type and not the memory store's.
    engine().rootContext()->setContextProperty(u"store"_s, QVariant::fromValue(
        std::shared_ptr<AttachmentRepository>(repository)));
    // Zooms then reach their target in one step, which lets the tests read the final scale
    // directly after an action.
    setAnimationsDisabled(true);
  }
  // The fixture goes first, while the scope it was attached to still exists; events left over from
  // both are drained last.
  void TearDown() override {
    QmlFixture::TearDown();
    scope.reset();
    drainEvents();
  }

  // An item of the module (imports included) under the window.
  QQuickItem* loadMedia(const QByteArray& body) { return load("import Velmo.Chats.Media\n" + body); }
  // Renders the window anew on each call, so a pixel check inside processUntil sees the current
  // frame.
  QImage grab() { return window().grabWindow(); }
  // The file name is the key plus .png whatever the encoding, and it is the name the accessibility
  // tree shows. Without `size` the attachment carries no dimensions.
  void show(QQuickItem* item, const QString& key, std::optional<QSize> size = std::nullopt,
            std::optional<QString> thumbnail = std::nullopt) {
    item->setProperty("attachment",
                      QVariant::fromValue(test::imageAttachment(key, size, key + u".png"_s, thumbnail)));
  }

  // Passed to views explicitly; tests that do so expect no help from the account store.
  std::shared_ptr<test::MemoryAttachmentRepository> repository = std::make_shared<test::MemoryAttachmentRepository>();
  // The signed-in account's store, for views given no store of their own.
  std::shared_ptr<test::MemoryAttachmentRepository> accountStore = std::make_shared<test::MemoryAttachmentRepository>();
  // No test here advances these, so whatever waits on this timer service stays pending.
  std::shared_ptr<async::FakeTimers> timers = std::make_shared<async::FakeTimers>();
  std::unique_ptr<state::ProviderScope> scope;
};

TEST_F(MediaViewsTest, AStoredImageShowsItsThumbnailThenItsOriginal) {
  // One flat colour per image: a single pixel then tells which of the two is drawn.
  repository->put(u"thumb"_s, test::encodeImage(test::flatImage(QSize(64, 48), Qt::red), "png"));
  repository->put(u"photo"_s, test::encodeImage(test::flatImage(QSize(1600, 1200), Qt::blue), "png"));
  // Without the hold the original could arrive first and the thumbnail stage would be missed.
  repository->hold(u"photo"_s);
  QQuickItem* image = loadMedia("StoredMediaImage { width: 400; height: 300; repository: store }");
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->property("status").toInt(), StoredMediaImageItem::Loading);
  show(image, u"photo"_s, QSize(1600, 1200), u"thumb"_s);
  ASSERT_TRUE(processUntil([&] { return image->property("status").toInt() == StoredMediaImageItem::Ready; }));
  // The thumbnail keeps its own 64 × 48 pixels; only drawing stretches it over the box.
  EXPECT_EQ(image->property("frameSize").toSize(), QSize(64, 48));
  EXPECT_EQ(QColor(grab().pixel(200, 150)), QColor(Qt::red));
  repository->release(u"photo"_s);
  // Ready was already reported for the thumbnail, so the wait is for the size. The 1600 × 1200
  // original is decoded down to the 400 × 300 box.
  ASSERT_TRUE(processUntil([&] { return image->property("frameSize").toSize() == QSize(400, 300); }));
  // Polled as well, since a new frame size need not mean that the window has been redrawn.
  ASSERT_TRUE(processUntil([&] { return QColor(grab().pixel(200, 150)) == QColor(Qt::blue); }));
}

TEST_F(MediaViewsTest, FitsAndRoundedCornersAreDrawnByTheItem) {
  repository->put(u"wide"_s, test::encodeImage(test::flatImage(QSize(300, 100), Qt::blue), "png"));
  QQuickItem* contain = loadMedia("StoredMediaImage { width: 200; height: 200; repository: store }");
  show(contain, u"wide"_s, QSize(300, 100));
  ASSERT_TRUE(processUntil([&] { return contain->property("status").toInt() == StoredMediaImageItem::Ready; }));
  QImage shot = grab();
  // Taken outside the 200 × 200 item, so the test need not know the window's colour.
  const QColor background = shot.pixel(300, 300);
  // Contain scales 300 × 100 to about 200 × 67, which covers y from 67 to 133. Row 100 is inside
  // the image and row 20 above it.
  EXPECT_EQ(QColor(shot.pixel(100, 100)), QColor(Qt::blue));
  EXPECT_EQ(QColor(shot.pixel(100, 20)), background);  // letterboxed above and below

  contain->setProperty("fit", StoredMediaImageItem::Cover);
  contain->setProperty("radius", 40);
  // Cover scales the image to 600 × 200 and crops the sides, so row 20 turns blue.
  ASSERT_TRUE(processUntil([&] { return QColor(grab().pixel(100, 20)) == QColor(Qt::blue); }));
  shot = grab();
  // With radius 40 the corner's arc is centred on (40, 40). Pixel (2, 2) lies about 53 from there
  // and is cut; (40, 2) lies about 38 away and stays.
  EXPECT_EQ(QColor(shot.pixel(2, 2)), background);  // the corner is cut away
  EXPECT_EQ(QColor(shot.pixel(40, 2)), QColor(Qt::blue));
}

TEST_F(MediaViewsTest, WithoutAStoreOfItsOwnTheSignedInAccountsIsRead) {
  accountStore->put(u"mine"_s, test::encodeImage(test::flatImage(QSize(80, 60), Qt::green), "png"));
  QQuickItem* image = loadMedia("StoredMediaImage { width: 80; height: 60 }");
  show(image, u"mine"_s, QSize(80, 60));
  ASSERT_TRUE(processUntil([&] { return image->property("status").toInt() == StoredMediaImageItem::Ready; }));
  // The counts prove where the bytes came from; the pixels alone would not.
  EXPECT_EQ(accountStore->reads(u"mine"_s), 1);
  EXPECT_EQ(repository->totalReads(), 0);
}

TEST_F(MediaViewsTest, AStoredImageThatCannotBeReadFails) {
  QQuickItem* image = loadMedia("StoredMediaImage { width: 100; height: 100; repository: store }");
  // Nothing was put under this key, so the read itself fails, not the decoding.
  show(image, u"absent"_s);
  ASSERT_TRUE(processUntil([&] { return image->property("status").toInt() == StoredMediaImageItem::Failed; }));
  EXPECT_EQ(image->property("errorMessage").toString(), u"Attachment is unavailable"_s);
  // No attachment: nothing to show, nothing failed.
  image->setProperty("attachment", QVariant());
  // Clearing the attachment has to clear the failure too: the item returns to the state it has
  // before any attachment is set.
  ASSERT_TRUE(processUntil([&] { return image->property("status").toInt() == StoredMediaImageItem::Loading; }));
}

// Taken out of its window (a page the gallery let go, a closed gallery) the item lets its frame go
// at once, not when the item itself is collected; back in a window it loads again.
TEST_F(MediaViewsTest, AStoredImageOutOfItsWindowLetsItsFrameGo) {
  repository->put(u"photo"_s, test::encodeImage(test::flatImage(QSize(400, 300), Qt::blue), "png"));
  // The C++ type is needed to reach the controller and its frame lease.
  auto* image = qobject_cast<StoredMediaImageItem*>(
      loadMedia("StoredMediaImage { width: 400; height: 300; repository: store }"));
  ASSERT_NE(image, nullptr);
  show(image, u"photo"_s, QSize(400, 300));
  ASSERT_TRUE(processUntil([&] { return image->status() == StoredMediaImageItem::Ready; }));
  // A weak pointer watches the lease without keeping it alive; a shared one would defeat the check
  // below.
  const std::weak_ptr<MediaImageLease> shown = image->controller()->frame();
  ASSERT_FALSE(shown.expired());

  QQuickItem* parent = image->parentItem();
  // Leaves the window but keeps the item alive, so a release seen now cannot come from its
  // destructor.
  image->setParentItem(nullptr);
  // Someone else may still hold the lease object for a moment; a disposed lease has given its
  // frame up all the same. No events run in between, so this must happen inside setParentItem.
  EXPECT_TRUE(shown.expired() || shown.lock()->isDisposed()) << "the decoded frame goes with the window";
  EXPECT_EQ(image->controller()->frame(), nullptr);
  EXPECT_EQ(image->status(), StoredMediaImageItem::Loading);

  image->setParentItem(parent);
  ASSERT_TRUE(processUntil([&] { return image->status() == StoredMediaImageItem::Ready; }));
  EXPECT_EQ(image->frameSize(), QSize(400, 300));
  // Still one read after two loads: the second frame was decoded again from kept bytes.
  EXPECT_EQ(repository->reads(u"photo"_s), 1) << "its bytes were kept";
}

TEST_F(MediaViewsTest, ImageBytesInMemoryAreDecodedNoLargerThanTheirBox) {
  QQuickItem* image = loadMedia("BoundedMediaImage { width: 300; height: 200 }");
  ASSERT_NE(image, nullptr);
  image->setProperty("bytes", test::encodeImage(test::flatImage(QSize(1200, 800), Qt::blue), "png"));
  ASSERT_TRUE(processUntil([&] { return image->property("status").toInt() == BoundedMediaImageItem::Ready; }));
  // 1200 × 800 and the box share the ratio 3:2, so the decode fits the box exactly.
  EXPECT_EQ(image->property("frameSize").toSize(), QSize(300, 200));
  EXPECT_EQ(QColor(grab().pixel(150, 100)), QColor(Qt::blue));
  // A larger box: the old frame stays until the larger one is ready.
  image->setSize(QSizeF(600, 400));
  // Checked before the event loop runs again, while the larger decode cannot have been delivered.
  EXPECT_EQ(image->property("frameSize").toSize(), QSize(300, 200));
  ASSERT_TRUE(processUntil([&] { return image->property("frameSize").toSize() == QSize(600, 400); }));

  // Known source sizes bound the decode before it is read: cover shows 1000 × 1000 of a
  // 4000 × 1000 image in a 100 × 100 box, so 400 × 100.
  auto* bounded = qobject_cast<BoundedMediaImageItem*>(image);
  bounded->setSourceWidth(4000);
  bounded->setSourceHeight(1000);
  EXPECT_EQ(bounded->decodeBounds(QSizeF(100, 100)), QSize(400, 100));
  bounded->setFit(BoundedMediaImageItem::Contain);
  // Contain takes the smaller factor, 100 / 4000 = 0.025, for both sides: 100 × 25.
  EXPECT_EQ(bounded->decodeBounds(QSizeF(100, 100)), QSize(100, 25));

  image->setProperty("bytes", QByteArray("no image here"));
  ASSERT_TRUE(processUntil([&] { return image->property("status").toInt() == BoundedMediaImageItem::Failed; }));
  // A failure also drops the frame of the earlier bytes; no stale image stays behind the failed
  // state.
  EXPECT_FALSE(image->property("frameSize").toSize().isValid());
}

TEST_F(MediaViewsTest, TheStatusPanelShowsLoadingOrTheFailureWithItsRetry) {
  // The two panels differ in what they are given: the first has neither `dark` nor a retry action
  // and must show neither backdrop nor button.
  QQuickItem* root = loadMedia(
      "Item { width: 300; height: 300; property int retries: 0\n"
      "  MediaStatusPanel { objectName: 'plain'; width: 300; height: 150; failed: true }\n"
      "  MediaStatusPanel { objectName: 'retry'; y: 150; width: 300; height: 150; failed: true; dark: true;\n"
      "                     retryAction: function () { parent.retries++ } } }");
  ASSERT_NE(root, nullptr);
  QQuickItem* plain = child(root, "plain");
  EXPECT_TRUE(child(plain, "media-status-warning")->isVisible());
  EXPECT_FALSE(child(plain, "media-status-retry")->isVisible());
  EXPECT_FALSE(child(plain, "media-status-backdrop")->isVisible());
  EXPECT_EQ(child(plain, "media-status-text")->property("text").toString(),
            u"Couldn't read or save the attachment. Check access and try again."_s);
  QQuickItem* retry = child(root, "retry");
  EXPECT_TRUE(child(retry, "media-status-backdrop")->isVisible());
  // The first panel's button is hidden, so the one found by this name belongs to the second panel,
  // and the press must raise the count on the root.
  QAccessibleInterface* button = velmo::test::findAccessible(&window(), QAccessible::Button, u"Try again"_s);
  ASSERT_NE(button, nullptr) << velmo::test::dumpAccessibleTree(&window()).toStdString();
  ASSERT_TRUE(velmo::test::pressAccessible(button));
  EXPECT_EQ(root->property("retries").toInt(), 1);
  velmo::test::expectAccessibleTree(&window(), u"status panels"_s);

  // The panels are not reloaded: their texts have to follow the language while they are shown.
  setRussian(true);
  EXPECT_EQ(child(plain, "media-status-text")->property("text").toString(),
            u"Не удалось прочитать или сохранить вложение. Проверьте доступ и повторите попытку."_s);
  plain->setProperty("failed", false);
  EXPECT_EQ(child(plain, "media-status-text")->property("text").toString(), u"Загрузка"_s);
  EXPECT_TRUE(child(plain, "media-status-progress")->isVisible());
  setRussian(false);
}

TEST_F(MediaViewsTest, RoundButtonsKeepTheirTapAreaAndIgnoreTapsWhileBusy) {
  // The tap area follows the size between 48 and 64: 44 grows to 48, 52 stays, 80 is cut to 64.
  // The icon is 22 up to size 48 and 26 for the two larger sizes.
  const struct {
    int size;
    int tapArea;
    int icon;
  } cases[] = {{44, 48, 22}, {48, 48, 22}, {52, 52, 26}, {80, 64, 26}};
  for (const auto& c : cases) {
    QQuickItem* button = loadMedia(QByteArray("MediaRoundButton { iconName: 'play'; tooltip: 'Play'; size: ") +
                                   QByteArray::number(c.size) + " }");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->width(), c.tapArea) << c.size;
    EXPECT_EQ(button->height(), c.tapArea) << c.size;
    EXPECT_EQ(child(button, "media-round-button-icon")->property("size").toInt(), c.icon) << c.size;
    // Removes the button before the next size is loaded into the same window.
    delete button;
  }

  QQuickItem* root = loadMedia(
      "Item { width: 200; height: 100; property int presses: 0\n"
      "  MediaRoundButton { objectName: 'button'; iconName: 'play'; tooltip: 'Play'; dark: true;\n"
      "                     pressAction: function () { parent.presses++ } } }");
  QQuickItem* button = child(root, "button");
  QAccessibleInterface* node = velmo::test::findAccessible(&window(), QAccessible::Button, u"Play"_s);
  ASSERT_NE(node, nullptr);
  ASSERT_TRUE(velmo::test::pressAccessible(node));
  // (24, 24) in the button's own coordinates lies inside even the smallest tap area of 48, and
  // mapToScene turns it into a window position.
  QTest::mouseClick(&window(), Qt::LeftButton, {}, button->mapToScene(QPointF(24, 24)).toPoint());
  // One press through accessibility and one by mouse. The same two ways are tried again below
  // while the button is busy, and the count must stay at 2.
  EXPECT_EQ(root->property("presses").toInt(), 2);
  button->setProperty("busy", true);
  EXPECT_TRUE(child(button, "media-round-button-progress")->isVisible());
  EXPECT_FALSE(child(button, "media-round-button-icon")->isVisible());
  QTest::mouseClick(&window(), Qt::LeftButton, {}, button->mapToScene(QPointF(24, 24)).toPoint());
  // The result is left unchecked because a busy button may refuse the action; only the press count
  // matters.
  velmo::test::pressAccessible(node);
  EXPECT_EQ(root->property("presses").toInt(), 2);
  velmo::test::expectAccessibleTree(&window(), u"round button"_s);
}

TEST_F(MediaViewsTest, TheZoomableImageZoomsByWheelDoubleTapAndAccessibility) {
  repository->put(u"photo"_s, test::encodeImage(test::patternImage(QSize(800, 600)), "jpeg"));
  // The outer WheelHandler stands for a scrolling page behind the image and counts the wheel
  // events that get through to it.
  QQuickItem* root = loadMedia(
      "Item { width: 800; height: 600; property int taps: 0; property real reported: 1; property int outerWheels: 0\n"
      "  WheelHandler { onWheel: parent.outerWheels++ }\n"
      "  ZoomableStoredMediaImage { objectName: 'zoomable'; anchors.fill: parent; repository: store\n"
      "    onTapped: parent.taps++\n"
      "    onZoomScaleChanged: (scale) => parent.reported = scale } }");
  QQuickItem* zoomable = child(root, "zoomable");
  show(zoomable, u"photo"_s, QSize(800, 600));
  ASSERT_TRUE(processUntil([&] { return zoomable->property("imageStatus").toInt() == StoredMediaImageItem::Ready; }));
  // The zoom controller takes size changes in after the layout pass, so pending events must run
  // before the first zoom.
  drainEvents();

  // Named by its file, with the zoom as increase and decrease.
  QAccessibleInterface* node = velmo::test::findAccessible(&window(), QAccessible::Graphic, u"photo.png"_s);
  ASSERT_NE(node, nullptr) << velmo::test::dumpAccessibleTree(&window()).toStdString();
  EXPECT_EQ(node->text(QAccessible::Description), u"Zoom in"_s);
  QAccessibleActionInterface* actions = node->actionInterface();
  ASSERT_NE(actions, nullptr);
  EXPECT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::increaseAction()))
      << actions->actionNames().join(u',').toStdString();
  actions->doAction(QAccessibleActionInterface::increaseAction());
  EXPECT_TRUE(zoomable->property("zoomed").toBool());
  EXPECT_DOUBLE_EQ(root->property("reported").toDouble(), 2.5);
  EXPECT_EQ(node->text(QAccessible::Description), u"Zoom out"_s);
  // A double tap toggles the zoom, but increase must not: repeated, it leaves the image zoomed in.
  actions->doAction(QAccessibleActionInterface::increaseAction());  // already zoomed in
  EXPECT_TRUE(zoomable->property("zoomed").toBool());
  actions->doAction(QAccessibleActionInterface::decreaseAction());
  EXPECT_FALSE(zoomable->property("zoomed").toBool());
  actions->doAction(QAccessibleActionInterface::pressAction());
  // The tap is counted at once. A pointer tap first waits out the double-click interval, which
  // could not pass here as the fake timers stand still.
  EXPECT_EQ(root->property("taps").toInt(), 1);
  velmo::test::expectAccessibleTree(&window(), u"zoomable image"_s);

  // The wheel zooms around the pointer; every wheel event is taken, also one that cannot change the
  // scale any more, so nothing behind the image scrolls.
  const auto wheel = [&](int angle) {
    // Sent straight to the window at the centre of the 800 × 600 view; `angle` is the vertical
    // delta, 120 for one notch.
    QWheelEvent event(QPointF(400, 300), QPointF(400, 300), QPoint(), QPoint(0, angle), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&window(), &event);
  };
  wheel(120);
  // One notch counts as 50 pixels and the scale grows by exp(pixels / 200), so exp(0.25), about
  // 1.28.
  EXPECT_NEAR(root->property("reported").toDouble(), std::exp(0.25), 1e-6);
  wheel(-1200);
  // Ten notches down would give 1.28 × exp(-2.5), about 0.11; the scale stops at 1.
  EXPECT_DOUBLE_EQ(root->property("reported").toDouble(), 1);
  // Already at the lower limit, this changes nothing, yet the outer handler must not see it.
  wheel(-120);
  EXPECT_EQ(root->property("outerWheels").toInt(), 0);

  // A double click zooms 2.5 times around the point.
  QTest::mouseDClick(&window(), Qt::LeftButton, {}, QPoint(100, 200));
  EXPECT_DOUBLE_EQ(root->property("reported").toDouble(), 2.5);
  QQuickItem* content = child(zoomable, "zoomable-content");
  // At scale 2.5 the content moves by (-150, -300): 100 × 2.5 - 150 = 100 and 200 × 2.5 - 300 =
  // 200.
  EXPECT_EQ(content->mapToScene(QPointF(100, 200)), QPointF(100, 200));  // the tapped point stays put

  // Without a name or a file: "Photo".
  zoomable->setProperty("attachment", QVariant());
  EXPECT_NE(velmo::test::findAccessible(&window(), QAccessible::Graphic, u"Photo"_s), nullptr);
  zoomable->setProperty("semanticLabel", u"Sunset over the bay"_s);
  // A label of its own replaces the fallback name.
  EXPECT_NE(velmo::test::findAccessible(&window(), QAccessible::Graphic, u"Sunset over the bay"_s), nullptr);
}

}  // namespace
}  // namespace velmo::chats::media
