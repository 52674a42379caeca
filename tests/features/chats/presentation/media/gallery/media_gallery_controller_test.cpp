// The gallery's decisions without a window: paging and its refusals, the navigation buttons, the
// controls that may not hide, the caption's room at heights 449 and 450, the hand-over of video
// positions through the session's handle (rapid page changes never attach two players, the
// returned snapshot map), "Show in conversation", and the contexts made from loaded messages.
#include "features/chats/presentation/media/gallery/media_gallery_caption_layout.h"
#include "features/chats/presentation/media/gallery/media_gallery_controller.h"
#include "support/test_support.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace velmo::chats::media {
namespace {

using namespace Qt::StringLiterals;
using velmo::media::MediaPlaybackSnapshot;
using velmo::test::drainEvents;

// Drives one gallery controller through its setters and reads back its getters and signals, with
// no playback engine behind it. A test fills `contexts` and `fallback` first, because open()
// copies them into the opening; changePage() then moves between pages, and result() finishes the
// gallery and takes its map of positions. A FakePlayer on the gallery's playback handle takes the
// place of a video, so the test decides when a close completes. Completions take effect once
// drainEvents() runs, which is why some checks are repeated before and after it.
MessageAttachmentPtr attachment(const QString& id, MessageAttachmentKind kind = MessageAttachmentKind::image) {
  MessageAttachment::Fields fields;
  fields.kind = kind;
  // The same id and kind give the same local id and name, so tests rebuild a key with
  // mediaGalleryKey() from a fresh attachment instead of keeping the first one.
  fields.localId = id;
  fields.name = id + (kind == MessageAttachmentKind::video ? u".mp4"_s : u".jpg"_s);
  return MessageAttachment::create(fields);
}

// A null `open` leaves openInConversation empty, which makes a context that does not offer the
// "source" action.
MediaGalleryContextPtr context(const QString& caption, std::function<void()> open = nullptr) {
  auto made = std::make_shared<MediaGalleryContext>();
  made->caption = caption;
  made->authorName = u"Mira"_s;
  made->openInConversation = std::move(open);
  return made;
}

// A player attached to the gallery's handle, whose close the test completes.
struct FakePlayer {
  int closes = 0;
  async::SharedPromise<MediaPlaybackSnapshot> closing;
  // The callback captures `this`, so the player must stay alive and in place while it is attached.
  // Its close stays pending until the test sets `closing`, or completes straight away if the value
  // was set beforehand.
  void attachTo(MediaPlaybackHandle* handle) {
    handle->attach(this, [this] {
      ++closes;
      return closing.future();
    });
  }
};

class GalleryControllerTest : public ::testing::Test {
 protected:
  // Later changes to `contexts` or `fallback` do not reach a gallery that is already open.
  void open(QList<MessageAttachmentPtr> attachments, int initial = 0, MediaGallerySnapshots snapshots = {}) {
    MediaGalleryOpening opening;
    opening.attachments = std::move(attachments);
    opening.initialIndex = initial;
    opening.snapshots = std::move(snapshots);
    opening.defaultContext = fallback;
    opening.contexts = contexts;
    gallery.setOpening(QVariant::fromValue(MediaGalleryOpeningPtr(std::make_shared<MediaGalleryOpening>(opening))));
  }
  // A player that is still attached needs its `closing` value before this call, because the result
  // waits for the capture and is expected to be ready after a single drain.
  MediaGallerySnapshots result() {
    gallery.finish();
    drainEvents();
    const async::SharedFuture<MediaGallerySnapshots> future = gallery.result();
    EXPECT_TRUE(future.isReady());
    // The future is passed as a parameter and so copied into the coroutine's frame, where it lives
    // as long as the coroutine does.
    return velmo::test::await([](async::SharedFuture<MediaGallerySnapshots> f) -> QCoro::Task<MediaGallerySnapshots> {
      co_return co_await f;
    }(future));
  }

  // Shown on pages whose key is missing from `contexts`.
  MediaGalleryContextPtr fallback = context(u"default caption"_s);
  MediaGalleryContexts contexts;
  MediaGalleryController gallery;
  // Declared after `gallery` because it connects to it on construction, and is destroyed before
  // it.
  QSignalSpy pages{&gallery, &MediaGalleryController::pageRequested};
};

TEST_F(GalleryControllerTest, NavigationShowsForTwoOrMoreOnDesktopAndStopsAtTheEnds) {
  open({attachment(u"a"_s)});
  EXPECT_FALSE(gallery.showNavigation()) << "one attachment";
  EXPECT_FALSE(gallery.move(1));
  EXPECT_FALSE(gallery.move(-1));

  MediaGalleryController two;
  two.setOpening(QVariant::fromValue(MediaGalleryOpeningPtr(std::make_shared<MediaGalleryOpening>(
      MediaGalleryOpening{{attachment(u"a"_s), attachment(u"b"_s)}, 0, {}, nullptr, {}}))));
  EXPECT_TRUE(two.showNavigation());
  EXPECT_FALSE(two.canGoPrevious());
  EXPECT_TRUE(two.canGoNext());
  // Only the buttons depend on this property, which is true until set: changePage() below still
  // pages with it off.
  two.setProperty("isDesktop", false);
  EXPECT_FALSE(two.showNavigation()) << "touch layouts page by swiping";
  two.changePage(1);
  EXPECT_TRUE(two.canGoPrevious());
  EXPECT_FALSE(two.canGoNext());
  // The text counts from one, so index 1 of two reads "2 / 2".
  EXPECT_EQ(two.positionText(), u"2 / 2"_s);
  two.finish();
  drainEvents();
}

// move() only asks: it returns whether paging is allowed and emits pageRequested with the target
// index. The page itself changes in changePage(), so after move(-1) the current page is still 2
// and setZoom(2, ...) applies to it.
TEST_F(GalleryControllerTest, KeysAndButtonsPageUnlessZoomedOrAtTheEnd) {
  open({attachment(u"a"_s), attachment(u"b"_s), attachment(u"c"_s)}, 2);
  EXPECT_FALSE(gallery.move(1)) << "held on the last page";
  EXPECT_TRUE(gallery.move(-1));
  ASSERT_EQ(pages.size(), 1);
  EXPECT_EQ(pages.takeFirst().at(0).toInt(), 1);

  gallery.setZoom(1, 2.0);
  EXPECT_FALSE(gallery.zoomed()) << "another page's zoom is ignored";
  gallery.setZoom(2, 1.5);
  ASSERT_TRUE(gallery.zoomed());
  EXPECT_FALSE(gallery.move(-1)) << "zoomed";
  EXPECT_TRUE(pages.isEmpty());
  gallery.setZoom(2, 1.01);
  EXPECT_FALSE(gallery.zoomed()) << "1.02 and less is not zoomed";

  // Zoomed again because the step above cleared it; otherwise the check after changePage() would
  // pass even if paging kept the zoom.
  gallery.setZoom(2, 3);
  gallery.changePage(0);
  EXPECT_FALSE(gallery.zoomed()) << "a new page starts unzoomed";
  drainEvents();
}

TEST_F(GalleryControllerTest, ControlsStayWhileTheMenuIsOpenOrAPanelHasFocus) {
  open({attachment(u"a"_s)});
  gallery.toggleControls();
  EXPECT_FALSE(gallery.controlsVisible());
  gallery.setMenuOpen(true);
  EXPECT_TRUE(gallery.controlsVisible()) << "opening the menu shows them";
  gallery.setControlsVisible(false);  // the video player asks to hide them
  EXPECT_TRUE(gallery.controlsVisible());
  EXPECT_TRUE(gallery.keepControlsVisible());
  gallery.setMenuOpen(false);
  gallery.setChromeFocus(u"header"_s, true);
  gallery.toggleControls();
  EXPECT_TRUE(gallery.controlsVisible()) << "focus in the header";
  gallery.setChromeFocus(u"header"_s, false);
  // The toggle refused during the focus left no trace: had it flipped a stored value, this one
  // would show the controls instead of hiding them.
  gallery.toggleControls();
  EXPECT_FALSE(gallery.controlsVisible());
  gallery.setControlsInteraction(true);
  EXPECT_TRUE(gallery.controlsVisible()) << "working a video control shows them";
}

TEST_F(GalleryControllerTest, CaptionsAreCutAfterTwoLinesBelow450AndThreeFrom450) {
  EXPECT_EQ(mediaGalleryCaptionLineCount(449), 2);
  EXPECT_EQ(mediaGalleryCaptionLineCount(450), 3);
  // Comparisons with NaN are false, so `height < 450` leads to 3 lines here, while the same rule
  // turned round to `height >= 450` would lead to 2.
  EXPECT_EQ(mediaGalleryCaptionLineCount(std::nan("")), 3);

  // The text must need more than three lines at a width of 400, or the limits of two and three
  // lines would not decide the height.
  const QString longCaption = u"A caption long enough to wrap over many lines of the narrow gallery. "_s.repeated(8);
  contexts[mediaGalleryKey(*attachment(u"a"_s))] = context(longCaption);
  // A context of blanks still counts as the page's own: page b shows no caption rather than
  // falling back to the default one.
  contexts[mediaGalleryKey(*attachment(u"b"_s))] = context(u"   "_s);
  open({attachment(u"a"_s), attachment(u"b"_s), attachment(u"c"_s)});
  gallery.setProperty("viewportWidth", 400);
  // Caption lines are 14 px and the author 12 px, both times 1.4, plus a fixed 28 px: 39.2 + 16.8
  // + 28 = 84 at height 449, and 58.8 + 16.8 + 28 = 103.6 at 450.
  const double line = 14 * 1.4;
  const double author = 12 * 1.4;
  gallery.setProperty("viewportHeight", 449);
  EXPECT_EQ(gallery.captionLineCount(), 2);
  EXPECT_NEAR(gallery.captionHeight(), 2 * line + author + 28, 0.01);
  gallery.setProperty("viewportHeight", 450);
  EXPECT_EQ(gallery.captionLineCount(), 3);
  EXPECT_NEAR(gallery.captionHeight(), 3 * line + author + 28, 0.01);
  gallery.setProperty("bottomInset", 10);
  // The scale multiplies only the text; the fixed part and the inset are added as they are: 2 ×
  // 75.6 + 28 + 10 = 189.2.
  gallery.setProperty("textScale", 2);
  EXPECT_NEAR(gallery.captionHeight(), 2 * (3 * line + author) + 28 + 10, 0.01);

  gallery.changePage(1);
  EXPECT_FALSE(gallery.hasCaption()) << "blanks only";
  EXPECT_EQ(gallery.captionHeight(), 0);
  gallery.changePage(2);
  EXPECT_TRUE(gallery.hasCaption()) << "no context of its own: the default one";
  EXPECT_EQ(gallery.caption(), u"default caption"_s);
  drainEvents();
}

TEST_F(GalleryControllerTest, RapidPageChangesAttachOnePlayerAfterTheCapture) {
  open({attachment(u"v0"_s, MessageAttachmentKind::video), attachment(u"v1"_s, MessageAttachmentKind::video),
        attachment(u"v2"_s, MessageAttachmentKind::video)});
  // One handle serves the whole gallery: a page change closes it and opens it again under a new
  // generation, so this pointer stays good while players come and go.
  MediaPlaybackHandle* handle = gallery.handle();
  EXPECT_TRUE(gallery.autoplayAt(0)) << "the video opened on, without a position, starts";
  EXPECT_FALSE(gallery.autoplayAt(1));
  FakePlayer first;
  first.attachTo(handle);

  // The first change starts the close; the second finds it pending and only moves the target from
  // page 1 to page 2, so page 1 never gets a player.
  gallery.changePage(1);
  gallery.changePage(2);
  EXPECT_EQ(first.closes, 1) << "the pending capture is shared";
  EXPECT_FALSE(gallery.videoActive()) << "no player before the previous one is captured";
  EXPECT_TRUE(handle->isClosed());
  // Draining without completing `closing` shows that the capture, and not the event loop, holds
  // back the next player.
  drainEvents();
  EXPECT_FALSE(gallery.videoActive());

  // Read while the handle is closed, so the difference counts reopenings: one for each page change
  // would give before + 2.
  const int before = handle->generation();
  // The position is stored for v0, the item that was playing, although page 2 is already current.
  first.closing.setValue(MediaPlaybackSnapshot{7'000'000, true, 1.0, 100.0});
  drainEvents();
  EXPECT_TRUE(gallery.videoActive());
  EXPECT_EQ(gallery.index(), 2);
  EXPECT_FALSE(handle->isClosed());
  EXPECT_EQ(handle->generation(), before + 1) << "reopened once, for the newest page only";
  EXPECT_FALSE(handle->isAttached());
  EXPECT_EQ(gallery.session()->currentKey(), mediaGalleryKey(*attachment(u"v2"_s, MessageAttachmentKind::video)));

  // Back on the first video: it resumes where it was left.
  FakePlayer third;
  third.attachTo(handle);
  gallery.changePage(0);
  // This capture is stored for v2, where the rate of 1.5 is checked at the end.
  third.closing.setValue(MediaPlaybackSnapshot{2'000'000, false, 1.5, 50.0});
  drainEvents();
  EXPECT_EQ(gallery.snapshotAt(0).value<MediaPlaybackSnapshot>().position, 7'000'000);
  EXPECT_FALSE(gallery.autoplayAt(0)) << "it has a position now";

  FakePlayer again;
  again.attachTo(handle);
  // Set before the gallery closes, because result() finishes and waits in one go. The 9 s then
  // replace the 7 s stored earlier for v0.
  again.closing.setValue(MediaPlaybackSnapshot{9'000'000, true, 1.0, 100.0});
  const MediaGallerySnapshots snapshots = result();
  EXPECT_EQ(again.closes, 1);
  // v0 and v2 had players; v1 was passed over and leaves no entry.
  ASSERT_EQ(snapshots.size(), 2u);
  EXPECT_EQ(snapshots.at(mediaGalleryKey(*attachment(u"v0"_s, MessageAttachmentKind::video))).position, 9'000'000)
      << "the video on screen when it closed";
  EXPECT_EQ(snapshots.at(mediaGalleryKey(*attachment(u"v2"_s, MessageAttachmentKind::video))).rate, 1.5);
}

// The result starts from the map passed in and captures add to it, so an item that the gallery
// does not show keeps its entry.
TEST_F(GalleryControllerTest, TheResultKeepsWhatWasHandedOverAndComesOnce) {
  const MediaGalleryKey other{u"elsewhere"_s, u"clip.mp4"_s};
  open({attachment(u"v0"_s, MessageAttachmentKind::video)}, 0, {{other, MediaPlaybackSnapshot{5, false, 1, 100}}});
  EXPECT_TRUE(gallery.autoplayAt(0)) << "another item's position does not hold this one back";
  const MediaGallerySnapshots snapshots = result();
  EXPECT_EQ(snapshots.size(), 1u) << "nothing attached: nothing recorded";
  EXPECT_EQ(snapshots.at(other).position, 5);
  gallery.finish();  // closing twice completes nothing twice
  drainEvents();
}

TEST_F(GalleryControllerTest, ShowInConversationClosesFirstAndOnlyWhereTheContextOffersIt) {
  int shown = 0;
  contexts[mediaGalleryKey(*attachment(u"a"_s))] = context(u"caption"_s, [&] { ++shown; });
  fallback = context(u""_s);
  open({attachment(u"a"_s), attachment(u"b"_s)});
  QSignalSpy closes(&gallery, &MediaGalleryController::closeRequested);
  QSignalSpy details(&gallery, &MediaGalleryController::detailsRequested);
  EXPECT_TRUE(gallery.canOpenSource());
  gallery.selectAction(u"source"_s);
  // Both counts are read after the drain, so they hold whether the callback runs at once or on a
  // later event.
  drainEvents();
  EXPECT_EQ(closes.size(), 1);
  EXPECT_EQ(shown, 1);
  gallery.selectAction(u"details"_s);
  gallery.selectAction(u"unknown"_s);
  EXPECT_EQ(details.size(), 1);
  gallery.changePage(1);
  EXPECT_FALSE(gallery.canOpenSource()) << "the default context has no such action";
  drainEvents();
}

TEST_F(GalleryControllerTest, DetailsShowWhatIsKnown) {
  MessageAttachment::Fields fields;
  fields.kind = MessageAttachmentKind::video;
  fields.name = u"clip.mp4"_s;
  fields.width = 1920;
  fields.durationSeconds = 42.7;
  open({MessageAttachment::create(fields)});
  EXPECT_EQ(gallery.detailsSize(), u"0 B"_s) << "no size: the label of 0 bytes";
  EXPECT_EQ(gallery.detailsDimensions(), QString()) << "a width without a height";
  // The seconds are cut, not rounded: 42.7 would otherwise read 0:43.
  EXPECT_EQ(gallery.detailsDuration(), u"0:42"_s);
  EXPECT_EQ(gallery.detailsDate(u"en"_s), QString()) << "no sending time";
  drainEvents();
}

TEST(GalleryContextTest, LoadedMessagesGiveTheShownMediaWithTheirContexts) {
  auto message = [](const QString& id, MessageAttachmentPtr attached, const QString& text) {
    ChatMessage::Fields fields;
    fields.id = id;
    fields.chatId = u"chat"_s;
    fields.text = text;
    fields.senderName = u"Mira"_s;
    fields.createdAt = DateTime::fromMicrosecondsSinceEpoch(1'700'000'000'000'000);
    fields.attachment = std::move(attached);
    return ChatMessage::create(fields);
  };
  MessageAttachment::Fields asFile;
  asFile.kind = MessageAttachmentKind::image;
  asFile.name = u"scan.png"_s;
  asFile.localId = u"scan"_s;
  // This flag alone keeps the image out of the gallery, since its kind is the same as that of a
  // shown one.
  asFile.asFile = true;
  const QList<ChatMessagePtr> loaded{
      message(u"m1"_s, attachment(u"a"_s), u"first"_s),
      message(u"m2"_s, nullptr, u"text only"_s),
      message(u"m3"_s, MessageAttachment::create(asFile), u"a file"_s),
      message(u"m4"_s, attachment(u"v"_s, MessageAttachmentKind::video), u"second"_s),
  };
  QStringList opened;
  const MediaGalleryOpening opening = mediaGalleryFromMessages(
      loaded, u"m4"_s, [&](const QString& chat, const QString& id) { opened << chat + u'/' + id; });
  ASSERT_EQ(opening.attachments.size(), 2);
  // The index counts pages, not messages: m4 is the fourth message but the second page, because m2
  // has no attachment and m3 is sent as a file.
  EXPECT_EQ(opening.initialIndex, 1);
  const MediaGalleryContextPtr second = opening.contextOf(*opening.attachments.at(1));
  ASSERT_TRUE(second);
  EXPECT_EQ(second->caption, u"second"_s);
  EXPECT_EQ(second->authorName, u"Mira"_s);
  ASSERT_TRUE(second->openInConversation);
  // Each context's action is bound to its own message, so calling it without arguments reports the
  // chat and id of m4.
  second->openInConversation();
  EXPECT_EQ(opened, QStringList{u"chat/m4"_s});

  EXPECT_EQ(mediaGalleryFromMessages(loaded, u"m3"_s, nullptr).initialIndex, 0) << "not shown: the first page";
  // A null callback leaves the action empty rather than wrapping it, so a caller can test the
  // action itself before offering it.
  EXPECT_FALSE(mediaGalleryFromMessages(loaded, u"m1"_s, nullptr).contextOf(*attachment(u"a"_s))->openInConversation);
}

}  // namespace
}  // namespace velmo::chats::media
