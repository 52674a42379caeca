// The attachment views of an open conversation in the whole main window: every media tile is a
// named button whose accessibility press does what a tap does, in English and in Russian.
#include "core/async/timers.h"
#include "core/platform/platform_providers.h"
#include "features/chats/application/media/media_test_images.h"
#include "features/chats/data/mock_chat_repository.h"
#include "features/chats/presentation/chats_fixture.h"
#include "features/chats/presentation/conversation_media_fixture.h"
#include "features/chats/presentation/media_fixture.h"
#include "features/chats/application/media/media_test_images.h"
#include "features/chats/presentation/conversation/conversation_gallery.h"
#include "features/chats/presentation/media/gallery/media_gallery_controller.h"
#include "features/chats/presentation/media/message_attachment_view_model.h"
#include "features/chats/presentation/media/stored_media_image_item.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QAccessible>
#include <QElapsedTimer>
#include <QQuickWindow>
#include <QStyleHints>
#include <QTest>

#include "support/accessibility_tree.h"
#include "support/test_support.h"

namespace velmo::test {
namespace {

using chats::ConversationGallery;
using chats::ConversationHistoryModel;
namespace media = chats::media;

std::string warningsOf(ShellHarness& shell) { return shell.warnings().join('\n').toStdString(); }

// The shown window with the media conversation open and its newest attachment drawn; the
// pictures and the video's poster are in the account's store.
ChatsFixtureOptions mediaOptions(std::shared_ptr<chats::AttachmentRepository> store = mediaFixtureStore()) {
  ChatsFixtureOptions options;
  options.shell.size = QSize(1280, 1200);
  options.shell.overrides.push_back(mediaStoreOverride(std::move(store)));
  return options;
}

// The account's store of the fixture's pictures, as the store type that records exports.
std::shared_ptr<chats::media::test::MemoryAttachmentRepository> memoryStore() {
  return std::static_pointer_cast<chats::media::test::MemoryAttachmentRepository>(mediaFixtureStore());
}

bool openMediaConversation(ChatsFixture& fixture) {
  ShellHarness& shell = fixture.shell();
  seedConversationMedia(fixture.repository(), QStringLiteral("tarvin"));
  shell.openSession();
  shell.go(QStringLiteral("/chats/tarvin"));
  return waitVisible(shell, "message-attachment-itinerary.pdf", 10000) && waitVisible(shell, "album-tile-1", 10000);
}

TEST(ConversationMediaTest, EveryMediaTileIsANamedButtonInBothLanguages) {
  struct Case {
    theme::LanguagePreference language;
    QStringList names;
  };
  const QList<Case> cases{
      {theme::LanguagePreference::english, {"Photo", "Video, 0:42", "morning-song.mp3", "Voice message, 0:04", "itinerary.pdf"}},
      {theme::LanguagePreference::russian, {"Фото", "Видео, 0:42", "morning-song.mp3", "Голосовое сообщение, 0:04", "itinerary.pdf"}},
  };
  for (const Case& entry : cases) {
    SCOPED_TRACE(static_cast<int>(entry.language));
    ChatsFixtureOptions options = mediaOptions();
    options.shell.language = entry.language;
    ChatsFixture fixture(std::move(options));
    ShellHarness& shell = fixture.shell();
    ASSERT_TRUE(openMediaConversation(fixture)) << warningsOf(shell);
    for (const QString& name : entry.names) {
      EXPECT_NE(findAccessible(shell.window(), QAccessible::Button, name), nullptr)
          << name.toStdString() << "\n" << dumpAccessibleTree(shell.window()).toStdString();
    }
    expectAccessibleTree(shell.window(), QStringLiteral("conversation with media"));
    EXPECT_TRUE(shell.warnings().isEmpty()) << warningsOf(shell);
  }
}

// The press of a file tile opens the file as a tap does; without stored bytes the open fails and
// the tile says so in its row and in its description.
TEST(ConversationMediaTest, TheAccessibilityPressOfAFileOpensItLikeATap) {
  ChatsFixture fixture(mediaOptions());
  ShellHarness& shell = fixture.shell();
  ASSERT_TRUE(openMediaConversation(fixture)) << warningsOf(shell);
  QAccessibleInterface* file = findAccessible(shell.window(), QAccessible::Button, QStringLiteral("itinerary.pdf"));
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->text(QAccessible::Description), QStringLiteral("94.2 KiB"));
  ASSERT_TRUE(pressAccessible(file));
  const QString failure = QStringLiteral("Couldn't read or save the attachment. Check access and try again.");
  ASSERT_TRUE(processUntil([&] { return file->text(QAccessible::Description) == failure; }, 10000));
  EXPECT_EQ(shell.visibleItem("message-attachment-file-size")->property("text").toString(), failure);
}

// A short file name sits on one line, whole, even where its last letter reaches past its advance
// (the "f" of "itinerary.pdf"): the row is as wide as the name is drawn, not as wide as its advance.
TEST(ConversationMediaTest, AShortFileNameIsShownWholeOnOneLine) {
  ChatsFixture fixture(mediaOptions());
  ShellHarness& shell = fixture.shell();
  ASSERT_TRUE(openMediaConversation(fixture)) << warningsOf(shell);
  QQuickItem* name = shell.visibleItem(QStringLiteral("message-attachment-file-name"));
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->property("text").toString(), QStringLiteral("itinerary.pdf"));
  EXPECT_EQ(name->property("lineCount").toInt(), 1);
  EXPECT_FALSE(name->property("truncated").toBool());
  EXPECT_GE(name->width(), name->implicitWidth());
}

// A file row follows its bubble to the narrow width and back, its name too long for one line,
// without a layout that feeds on itself.
TEST(ConversationMediaTest, AFileRowFollowsTheWindowsWidthWithoutALoop) {
  ChatsFixture fixture(mediaOptions());
  ShellHarness& shell = fixture.shell();
  const QString longName = QStringLiteral("minutes-of-the-northern-harbour-authority-board-meeting-on-the-new-"
                                          "ferry-timetable-final-reviewed-version.pdf");
  await(fixture.repository().sendText(QStringLiteral("tarvin"), QStringLiteral("the minutes"), {}, {},
                                      fixtureFile(chats::MessageAttachmentKind::file, longName, 250'000)));
  shell.openSession();
  shell.go(QStringLiteral("/chats/tarvin"));
  ASSERT_TRUE(waitVisible(shell, QStringLiteral("message-attachment-") + longName, 10000)) << warningsOf(shell);
  for (const int width : {700, 1280, 700, 1280}) {
    shell.resize(width, 1200);
    shell.settle();
  }
  QQuickItem* row = shell.visibleItem(QStringLiteral("message-attachment-file-row"));
  ASSERT_NE(row, nullptr);
  EXPECT_GT(row->width(), 200);
  EXPECT_TRUE(shell.warnings().isEmpty()) << warningsOf(shell);
}

media::MediaGalleryController* galleryOf(ShellHarness& shell) {
  return shell.window()->contentItem()->findChild<media::MediaGalleryController*>();
}

ConversationGallery* conversationGallery(ShellHarness& shell) {
  QQuickItem* history = shell.visibleItem("conversation-history");
  return history ? qvariant_cast<ConversationGallery*>(history->property("mediaGallery")) : nullptr;
}

// A tap on the second picture of the album opens the gallery there, over every picture and video
// of the loaded history, oldest first; a second tap while it shows opens nothing more; Escape
// closes it and gives the keyboard back to the tile.
TEST(ConversationMediaTest, ATapOnAnAlbumPictureOpensTheGalleryThereOnce) {
  const std::shared_ptr<chats::media::test::MemoryAttachmentRepository> store = memoryStore();
  ChatsFixture fixture(mediaOptions(store));
  ShellHarness& shell = fixture.shell();
  ASSERT_TRUE(openMediaConversation(fixture)) << warningsOf(shell);
  ConversationGallery* link = conversationGallery(shell);
  ASSERT_NE(link, nullptr);
  QQuickItem* second = shell.visibleItem("album-tile-1");
  ASSERT_NE(second, nullptr);
  const QPoint centre = second->mapToScene(QPointF(second->width() / 2, second->height() / 2)).toPoint();
  QTest::mouseClick(shell.window(), Qt::LeftButton, {}, centre);
  ASSERT_TRUE(processUntil([&] { return galleryOf(shell) != nullptr; }, 10000)) << warningsOf(shell);
  media::MediaGalleryController* gallery = galleryOf(shell);
  EXPECT_EQ(gallery->count(), 3) << "two pictures and the video";
  EXPECT_EQ(gallery->index(), 1);
  EXPECT_EQ(gallery->fileName(), QStringLiteral("pier.jpg"));
  EXPECT_TRUE(link->isOpen());
  // Its header saves a copy of the picture shown.
  QQuickItem* save = itemsNamed(shell.visibleItem("media-gallery-save"), QStringLiteral("attachment-export")).value(0);
  ASSERT_NE(save, nullptr);
  EXPECT_TRUE(save->isEnabled());
  ASSERT_TRUE(pressAccessible(QAccessible::queryAccessibleInterface(save)));
  EXPECT_TRUE(processUntil([&] { return store->exported() == QStringList{QStringLiteral("pier.jpg")}; }, 10000));

  // The accessibility press of the first picture while the gallery shows opens no second one.
  EXPECT_FALSE(link->open(shell.visibleItem("album-tile-0"), QStringLiteral("media-tarvin-1")));
  EXPECT_EQ(shell.window()->contentItem()->findChildren<media::MediaGalleryController*>().size(), 1);

  QTest::keyClick(shell.window(), Qt::Key_Escape);
  ASSERT_TRUE(processUntil([&] { return !link->isOpen(); }, 10000));
  EXPECT_TRUE(second->hasActiveFocus());
  EXPECT_TRUE(shell.warnings().isEmpty()) << warningsOf(shell);
}

// What tells the media tiles apart for a screen reader: an album member's place and file name in
// its description (the name stays "Photo"), a lone video's file name, in both languages.
TEST(ConversationMediaTest, MediaTilesTellTheirPlaceAndFileInTheirDescription) {
  struct Case {
    theme::LanguagePreference language;
    QString tile;
    QString name;
    QString description;
  };
  const QList<Case> cases{
      {theme::LanguagePreference::english, "album-tile-0", "Photo", "1 of 2, harbour.jpg"},
      {theme::LanguagePreference::english, "album-tile-1", "Photo", "2 of 2, pier.jpg"},
      {theme::LanguagePreference::english, "message-attachment-waves.mp4", "Video, 0:42", "waves.mp4"},
      {theme::LanguagePreference::russian, "album-tile-1", "Фото", "2 из 2, pier.jpg"},
  };
  for (const theme::LanguagePreference language : {theme::LanguagePreference::english, theme::LanguagePreference::russian}) {
    ChatsFixtureOptions options = mediaOptions();
    options.shell.language = language;
    ChatsFixture fixture(std::move(options));
    ShellHarness& shell = fixture.shell();
    ASSERT_TRUE(openMediaConversation(fixture)) << warningsOf(shell);
    for (const Case& entry : cases) {
      if (entry.language != language) continue;
      SCOPED_TRACE(entry.tile.toStdString());
      QQuickItem* tile = shell.visibleItem(entry.tile);
      ASSERT_NE(tile, nullptr);
      QAccessibleInterface* node = QAccessible::queryAccessibleInterface(tile);
      ASSERT_NE(node, nullptr);
      EXPECT_EQ(node->text(QAccessible::Name), entry.name);
      EXPECT_EQ(node->text(QAccessible::Description), entry.description);
    }
  }
}

// Return or Space on a focused picture opens the gallery there, as a tap does; Escape gives the
// keyboard back to the tile. Return on a lone video plays it in place, as a tap does. The tiles
// are stops of the Tab chain.
TEST(ConversationMediaTest, ReturnOrSpaceOnAFocusedTileOpensItLikeATap) {
  ChatsFixture fixture(mediaOptions());
  ShellHarness& shell = fixture.shell();
  ASSERT_TRUE(openMediaConversation(fixture)) << warningsOf(shell);
  ASSERT_TRUE(shell.activate());
  ConversationGallery* link = conversationGallery(shell);
  ASSERT_NE(link, nullptr);
  struct Case {
    const char* tile;
    Qt::Key key;
    int index;
  };
  for (const Case entry : {Case{"album-tile-1", Qt::Key_Return, 1}, Case{"album-tile-0", Qt::Key_Space, 0}}) {
    SCOPED_TRACE(entry.tile);
    QQuickItem* tile = shell.visibleItem(entry.tile);
    ASSERT_NE(tile, nullptr);
    EXPECT_TRUE(tile->activeFocusOnTab());
    tile->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(shell.window(), entry.key);
    ASSERT_TRUE(processUntil([&] { return galleryOf(shell) != nullptr; }, 10000)) << warningsOf(shell);
    EXPECT_EQ(galleryOf(shell)->index(), entry.index);
    QTest::keyClick(shell.window(), Qt::Key_Escape);
    ASSERT_TRUE(processUntil([&] { return !link->isOpen() && galleryOf(shell) == nullptr; }, 10000));
    EXPECT_TRUE(processUntil([&] { return tile->hasActiveFocus(); }));
  }

  QQuickItem* video = shell.visibleItem("message-attachment-waves.mp4");
  ASSERT_NE(video, nullptr);
  auto* view = qobject_cast<media::MessageAttachmentViewModel*>(video->property("model").value<QObject*>());
  ASSERT_NE(view, nullptr);
  video->forceActiveFocus(Qt::TabFocusReason);
  QTest::keyClick(shell.window(), Qt::Key_Return);
  EXPECT_TRUE(processUntil([&] { return view->inlinePlaying(); }));
  EXPECT_FALSE(link->isOpen());
  EXPECT_TRUE(shell.warnings().isEmpty()) << warningsOf(shell);
}

// Opening from a video that plays inline shows its poster while the gallery plays it; closing the
// gallery brings the inline player back, its handle open again. (The fixture's video bytes are its
// poster's picture; what the players show is not looked at here.)
TEST(ConversationMediaTest, AnInlineVideoGivesWayToTheGalleryAndComesBackWhenItCloses) {
  ChatsFixture fixture(mediaOptions());
  ShellHarness& shell = fixture.shell();
  ASSERT_TRUE(openMediaConversation(fixture)) << warningsOf(shell);
  ConversationGallery* link = conversationGallery(shell);
  ASSERT_NE(link, nullptr);
  QQuickItem* tile = shell.visibleItem("message-attachment-waves.mp4");
  ASSERT_NE(tile, nullptr);
  auto* view = qobject_cast<media::MessageAttachmentViewModel*>(tile->property("model").value<QObject*>());
  ASSERT_NE(view, nullptr);
  view->playInline();
  ASSERT_TRUE(view->inlinePlaying());

  ASSERT_TRUE(link->open(tile, QStringLiteral("media-tarvin-3")));
  EXPECT_TRUE(link->isOpen());
  EXPECT_FALSE(link->open(tile, QStringLiteral("media-tarvin-3"))) << "a second tap during the hand-over";
  ASSERT_TRUE(processUntil([&] { return galleryOf(shell) != nullptr; }, 10000)) << warningsOf(shell);
  EXPECT_EQ(galleryOf(shell)->fileName(), QStringLiteral("waves.mp4"));
  EXPECT_FALSE(view->inlinePlaying()) << "the poster shows while the gallery plays";
  EXPECT_TRUE(view->playback()->isClosed());

  QTest::keyClick(shell.window(), Qt::Key_Escape);
  ASSERT_TRUE(processUntil([&] { return !link->isOpen(); }, 10000));
  EXPECT_TRUE(view->inlinePlaying());
  EXPECT_FALSE(view->playback()->isClosed());
  EXPECT_FALSE(view->isHandedOver());
}

// The opening follows the loaded history: a message without a picture or video opens the first
// page, and "Show in conversation" of a page jumps the history to its message.
TEST(ConversationMediaTest, TheOpeningComesFromTheLoadedMessages) {
  ChatsFixture fixture(mediaOptions());
  ShellHarness& shell = fixture.shell();
  ASSERT_TRUE(openMediaConversation(fixture)) << warningsOf(shell);
  ConversationGallery* link = conversationGallery(shell);
  ASSERT_NE(link, nullptr);
  const media::MediaGalleryOpening atVideo = link->openingFor(QStringLiteral("media-tarvin-3"));
  ASSERT_EQ(atVideo.attachments.size(), 3);
  EXPECT_EQ(atVideo.initialIndex, 2);
  EXPECT_EQ(atVideo.attachments[0]->name(), QStringLiteral("harbour.jpg"));
  const media::MediaGalleryOpening atFile = link->openingFor(QStringLiteral("media-tarvin-6"));
  EXPECT_EQ(atFile.initialIndex, 0) << "the file is no page";
  const media::MediaGalleryContextPtr context = atFile.contextOf(*atFile.attachments[0]);
  ASSERT_TRUE(context && context->openInConversation);
  context->openInConversation();
  ASSERT_TRUE(processUntil([&] {
    QQuickItem* history = shell.visibleItem("conversation-history");
    auto* model = history ? qvariant_cast<ConversationHistoryModel*>(history->property("history")) : nullptr;
    return model && model->controller() && model->controller()->highlightedId() == QStringLiteral("media-tarvin-1");
  }, 10000));
}


// The history's shown view of the attachment of that name (the chat list shows one too).
QQuickItem* inHistory(ShellHarness& shell, const QString& name) {
  for (QQuickItem* item : itemsNamed(shell.visibleItem(QStringLiteral("history-list")), name)) {
    if (item->isVisible()) return item;
  }
  return nullptr;
}

// Whether that view lies in the history's viewport (not merely in its list).
bool inHistoryView(ShellHarness& shell, const QString& name) {
  QQuickItem* item = inHistory(shell, name);
  QQuickItem* list = shell.visibleItem(QStringLiteral("history-list"));
  if (!item || !list) return false;
  const QRectF shown = list->mapRectToScene(QRectF(QPointF(0, 0), list->size()));
  return shown.intersects(item->mapRectToScene(QRectF(QPointF(0, 0), item->size())));
}

// The frames an animated picture of the history draws and decodes while the test moves the fake
// clock on, with the event loop run between the steps as the application's would.
struct AnimationCount {
  int frames = 0;
  int decoded = 0;
};

// An animated picture plays only while it is seen. Scrolled far out of the history, under the
// gallery or in a minimised window it draws no frame and decodes none; seen again, it goes on.
TEST(ConversationMediaTest, AnAnimatedPictureDrawsNothingWhileItIsNotSeen) {
  auto timers = std::make_shared<async::FakeTimers>();
  auto store = std::dynamic_pointer_cast<chats::media::test::MemoryAttachmentRepository>(mediaFixtureStore());
  ASSERT_NE(store, nullptr);
  QList<chats::media::test::GifFrame> frames;
  for (const QColor colour : {QColor(Qt::red), QColor(Qt::green), QColor(Qt::blue)}) {
    QImage frame(QSize(160, 120), QImage::Format_RGB32);
    frame.fill(colour);
    frames.append({frame, 100});
  }
  store->put(QStringLiteral("dance"), chats::media::test::encodeGif(frames));
  ChatsFixtureOptions options;
  options.shell.size = QSize(1280, 1200);
  options.shell.overrides.push_back(mediaStoreOverride(store));
  options.shell.overrides.push_back(
      platform::timerServiceProvider.overrideWithValue(std::shared_ptr<async::TimerService>(timers)));
  ChatsFixture fixture(std::move(options));
  ShellHarness& shell = fixture.shell();
  // A blinking cursor draws frames of its own.
  const int flashTime = QGuiApplication::styleHints()->cursorFlashTime();
  QGuiApplication::styleHints()->setCursorFlashTime(0);
  const auto restoreFlash = qScopeGuard([flashTime] { QGuiApplication::styleHints()->setCursorFlashTime(flashTime); });

  // Older messages to scroll to, the media, and the animated picture as the newest message (sent
  // at one time on the fixture's clock, they are ordered by their ids).
  for (int i = 0; i < 40; ++i) {
    const QString id = QStringLiteral("a-older-%1").arg(i, 2, 10, QLatin1Char('0'));
    await(fixture.repository().sendText(QStringLiteral("tarvin"), id,
                                        QStringLiteral("An older message, number %1").arg(i), {}, nullptr));
  }
  seedConversationMedia(fixture.repository(), QStringLiteral("tarvin"));
  await(fixture.repository().sendText(
      QStringLiteral("tarvin"), QStringLiteral("z-animated"), {}, {},
      chats::media::test::imageAttachment(QStringLiteral("dance"), QSize(160, 120), QStringLiteral("dance.gif"),
                                          std::nullopt, QStringLiteral("image/gif"))));
  shell.openSession();
  shell.go(QStringLiteral("/chats/tarvin"));
  const QString gif = QStringLiteral("message-attachment-dance.gif");
  ASSERT_TRUE(processUntil([&] { return inHistoryView(shell, gif); }, 10000)) << warningsOf(shell);
  ASSERT_TRUE(waitVisible(shell, "album-tile-1", 10000)) << warningsOf(shell);
  QQuickWindow* window = shell.window();

  chats::media::StoredMediaImageItem* picture = nullptr;
  ASSERT_TRUE(processUntil([&] {
    const QList<chats::media::StoredMediaImageItem*> shown =
        shownStoredImages(inHistory(shell, gif));
    picture = shown.isEmpty() ? nullptr : shown.first();
    return picture && picture->controller() && picture->controller()->frame() &&
           picture->controller()->frame()->holdsFrameDecoder();
  }, 10000));
  const auto shownSoFar = [&] {
    const auto& frame = picture->controller()->frame();
    return frame ? frame->framesShown() : 0;
  };
  int swapped = 0;
  QObject::connect(window, &QQuickWindow::frameSwapped, window, [&swapped] { ++swapped; });
  // Once the window has drawn nothing for a while (what the test did has settled): two seconds
  // of the fake clock, a tenth at a time, with the real event loop run in between so that a
  // decoded frame comes back and a requested frame is drawn.
  const auto idle = [&] {
    QElapsedTimer quiet;
    quiet.start();
    int seenFrames = swapped;
    processUntil([&] {
      if (swapped != seenFrames) {
        seenFrames = swapped;
        quiet.restart();
      }
      return quiet.elapsed() > 300;
    }, 10000);
    const int framesBefore = swapped;
    const int decodedBefore = shownSoFar();
    for (int step = 0; step < 20; ++step) {
      timers->advance(100);
      processUntil([] { return false; }, 20);
    }
    return AnimationCount{swapped - framesBefore, shownSoFar() - decodedBefore};
  };
  QQuickItem* list = shell.visibleItem("history-list");
  ASSERT_NE(list, nullptr);

  const AnimationCount seen = idle();
  EXPECT_GE(seen.decoded, 5) << "it plays while it is seen";
  EXPECT_GE(seen.frames, 5);

  // Scrolled to the oldest messages: the picture is far out of view.
  list->setProperty("contentY", list->property("originY").toReal());
  ASSERT_TRUE(processUntil([&] { return !inHistoryView(shell, gif); }, 5000));
  const AnimationCount scrolledAway = idle();
  EXPECT_EQ(scrolledAway.frames, 0);
  EXPECT_EQ(scrolledAway.decoded, 0);

  // Back at the newest messages it plays again, from where it stood.
  list->setProperty("contentY", list->property("originY").toReal() + list->property("contentHeight").toReal() +
                                    list->property("bottomMargin").toReal() - list->height());
  ASSERT_TRUE(processUntil([&] { return inHistoryView(shell, gif); }, 5000));
  ASSERT_TRUE(processUntil([&] {
    const QList<chats::media::StoredMediaImageItem*> shown =
        shownStoredImages(inHistory(shell, gif));
    picture = shown.isEmpty() ? nullptr : shown.first();
    return picture && picture->controller() && picture->controller()->frame();
  }, 5000));
  EXPECT_GT(idle().decoded, 0) << "seen again";

  // Under the gallery, opened on a still picture of the album.
  ConversationGallery* link = conversationGallery(shell);
  ASSERT_NE(link, nullptr);
  ASSERT_TRUE(link->open(shell.visibleItem("album-tile-0"), QStringLiteral("media-tarvin-1")));
  ASSERT_TRUE(processUntil([&] {
    // The popup around the gallery, fully open.
    QObject* popup = galleryOf(shell);
    while (popup && !popup->inherits("QQuickPopup")) popup = popup->parent();
    return popup && popup->property("opened").toBool();
  }, 10000)) << warningsOf(shell);
  const AnimationCount covered = idle();
  EXPECT_EQ(covered.frames, 0);
  EXPECT_EQ(covered.decoded, 0);
  QTest::keyClick(window, Qt::Key_Escape);
  ASSERT_TRUE(processUntil([&] { return !link->isOpen(); }, 10000));
  EXPECT_GT(idle().decoded, 0) << "the gallery closed";

  // In a minimised window.
  window->showMinimized();
  ASSERT_TRUE(processUntil([&] { return window->visibility() == QWindow::Minimized; }, 5000));
  const AnimationCount minimised = idle();
  EXPECT_EQ(minimised.frames, 0);
  EXPECT_EQ(minimised.decoded, 0);
  window->showNormal();
  ASSERT_TRUE(processUntil([&] { return window->visibility() != QWindow::Minimized; }, 5000));
  EXPECT_GT(idle().decoded, 0) << "restored";
  EXPECT_TRUE(shell.warnings().isEmpty()) << warningsOf(shell);
}


// Scrolling a history of photos reads each photo's rendition once, and a row that came into the
// list out of sight reads only the full photo it shows, not the thumbnail that would stand in
// while it loads: only the rows seen at the opening read their thumbnail first.
TEST(ConversationMediaTest, AScrolledHistoryOfPhotosReadsOnlyWhatEachRowShows) {
  auto store = std::make_shared<chats::media::test::MemoryAttachmentRepository>();
  const QImage picture = chats::media::test::patternImage(QSize(1600, 1200), QColor(70, 120, 200));
  const QByteArray photo = chats::media::test::encodeImage(picture, "jpeg");
  const QByteArray thumbnail = chats::media::test::encodeImage(
      picture.scaled(256, 192, Qt::IgnoreAspectRatio, Qt::SmoothTransformation), "png");
  ChatsFixtureOptions options;
  options.shell.size = QSize(1280, 800);
  options.shell.overrides.push_back(mediaStoreOverride(store));
  ChatsFixture fixture(std::move(options));
  ShellHarness& shell = fixture.shell();
  constexpr int kPhotos = 16;
  const auto photoKey = [](int i) { return QStringLiteral("photo-%1").arg(i, 2, 10, QLatin1Char('0')); };
  const auto thumbnailKey = [](int i) { return QStringLiteral("thumb-%1").arg(i, 2, 10, QLatin1Char('0')); };
  for (int i = 0; i < kPhotos; ++i) {
    store->put(photoKey(i), photo);
    store->put(thumbnailKey(i), thumbnail);
    await(fixture.repository().sendText(
        QStringLiteral("tarvin"), QStringLiteral("p-%1").arg(i, 2, 10, QLatin1Char('0')),
        QStringLiteral("Photo number %1").arg(i), {},
        chats::media::test::imageAttachment(photoKey(i), QSize(1600, 1200), photoKey(i) + QStringLiteral(".jpg"),
                                            thumbnailKey(i), QStringLiteral("image/jpeg"))));
  }
  shell.openSession();
  shell.go(QStringLiteral("/chats/tarvin"));
  QQuickItem* list = nullptr;
  ASSERT_TRUE(processUntil([&] { return (list = shell.visibleItem("history-list")) != nullptr; }, 10000));
  // Every photo view the list holds, in view or not, shows its full photo (the thumbnail is 256
  // pixels wide, the rows show more).
  const auto allDrawn = [&] {
    const QList<chats::media::StoredMediaImageItem*> views = shownStoredImages(list);
    return !views.isEmpty() &&
           std::all_of(views.begin(), views.end(), [](auto* view) { return view->frameSize().width() > 256; });
  };
  ASSERT_TRUE(processUntil(allDrawn, 10000)) << warningsOf(shell);
  // What the opening showed read its thumbnail first. The history opens at the chat's first unread
  // message, older than the photos, or at the newest end once the chat reads as read: from there
  // the list is scrolled to its other end, so that every other row comes into the list out of
  // sight first.
  int thumbnailsAtOpening = 0;
  int readAtOpening = 0;
  for (int i = 0; i < kPhotos; ++i) {
    thumbnailsAtOpening += store->reads(thumbnailKey(i));
    readAtOpening += store->reads(photoKey(i)) > 0;
  }
  ASSERT_GT(thumbnailsAtOpening, 0);
  ASSERT_LT(readAtOpening, kPhotos / 2) << "the history must have rows to scroll to";

  // A step at a time, each step drawn before the next.
  const auto contentY = [&] { return list->property("contentY").toReal(); };
  const auto top = [&] { return list->property("originY").toReal() - list->property("topMargin").toReal(); };
  const auto bottom = [&] {
    return list->property("originY").toReal() + list->property("contentHeight").toReal() +
           list->property("bottomMargin").toReal() - list->height();
  };
  const bool fromNewest = contentY() >= bottom() - 1;
  const QString farEnd = fromNewest ? QStringLiteral("message-attachment-photo-00.jpg")
                                    : QStringLiteral("message-attachment-photo-15.jpg");
  for (int step = 0; step < 200 && !inHistoryView(shell, farEnd); ++step) {
    if (fromNewest ? contentY() <= top() + 1 : contentY() >= bottom() - 1) break;
    const qreal next = fromNewest ? std::max(top(), contentY() - 120) : std::min(bottom(), contentY() + 120);
    list->setProperty("contentY", next);
    ASSERT_TRUE(processUntil(allDrawn, 10000)) << "step " << step;
  }
  ASSERT_TRUE(processUntil([&] { return inHistoryView(shell, farEnd); }, 5000));

  int thumbnailReads = 0;
  for (int i = 0; i < kPhotos; ++i) {
    SCOPED_TRACE(photoKey(i).toStdString());
    EXPECT_EQ(store->reads(photoKey(i)), 1) << "the full photo, once";
    EXPECT_LE(store->reads(thumbnailKey(i)), 1);
    thumbnailReads += store->reads(thumbnailKey(i));
  }
  // Toward the older end a row can show before its photo is decoded, and then rightly reads its
  // thumbnail first; rows brought in out of sight are counted on the way toward the newest end.
  if (!fromNewest) EXPECT_EQ(thumbnailReads, thumbnailsAtOpening) << "rows that came out of sight read no thumbnail";
  EXPECT_TRUE(shell.warnings().isEmpty()) << warningsOf(shell);
}

// An album with anything but pictures and videos shown as such is a column of its members, each
// in its own presentation: pictures in their aspect ratio, a document and a picture sent as a
// file as file rows; no mosaic tile shows.
TEST(ConversationMediaTest, AnAlbumWithAFileOrAPictureSentAsAFileIsAColumn) {
  using Kind = chats::MessageAttachmentKind;
  using Presentation = media::MessageAttachmentViewModel::Presentation;
  ChatsFixture fixture(mediaOptions());
  ShellHarness& shell = fixture.shell();
  int next = 0;
  const auto send = [&](chats::MessageAttachmentPtr attachment) {
    await(fixture.repository().sendText(QStringLiteral("tarvin"), QStringLiteral("column-%1").arg(++next), {}, {},
                                        std::move(attachment)));
  };
  const QString withFile = QStringLiteral("album-with-file");
  send(fixturePicture(QStringLiteral("harbour"), withFile, 0));
  send(fixturePicture(QStringLiteral("pier"), withFile, 1));
  send(fixtureFile(Kind::file, QStringLiteral("plan.pdf"), 96'500, false, withFile, 2));
  const QString asFile = QStringLiteral("album-as-file");
  send(fixturePicture(QStringLiteral("garden"), asFile, 0));
  send(fixtureFile(Kind::image, QStringLiteral("floor-plan.png"), 2'048'000, true, asFile, 1));
  shell.openSession();
  shell.go(QStringLiteral("/chats/tarvin"));
  ASSERT_TRUE(waitVisible(shell, "message-attachment-floor-plan.png", 4000)) << warningsOf(shell);
  ASSERT_TRUE(waitVisible(shell, "message-attachment-plan.pdf", 4000)) << warningsOf(shell);
  EXPECT_EQ(shell.visibleItem("album-tile-0"), nullptr) << "no mosaic";

  struct Case {
    const char* name;
    Presentation presentation;
    double ratio;  // height / width of a picture; 0 for a row
  };
  for (const Case& entry : {Case{"harbour.jpg", Presentation::Image, 1200.0 / 1600},
                            Case{"pier.jpg", Presentation::Image, 1500.0 / 1200},
                            Case{"plan.pdf", Presentation::File, 0},
                            Case{"garden.jpg", Presentation::Image, 1000.0 / 1600},
                            Case{"floor-plan.png", Presentation::File, 0}}) {
    SCOPED_TRACE(entry.name);
    QQuickItem* view = shell.visibleItem(QStringLiteral("message-attachment-") + QLatin1String(entry.name));
    ASSERT_NE(view, nullptr);
    auto* model = qobject_cast<media::MessageAttachmentViewModel*>(view->property("model").value<QObject*>());
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->presentation(), entry.presentation);
    if (entry.ratio > 0) {
      EXPECT_NEAR(view->height(), view->width() * entry.ratio, 1.0);
    }
    EXPECT_FALSE(view->property("inAlbum").toBool());
  }
  // The rows stand one under another in their bubble.
  EXPECT_GT(shell.visibleItem("message-attachment-plan.pdf")->mapToScene(QPointF()).y(),
            shell.visibleItem("message-attachment-pier.jpg")->mapToScene(QPointF()).y());
  EXPECT_TRUE(shell.warnings().isEmpty()) << warningsOf(shell);
}

}  // namespace
}  // namespace velmo::test
