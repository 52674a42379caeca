/*
 * Drives the controller of one image view from outside: synchronize() hands it a request, the
 * decodes it starts are answered, and its frame, failure, notifications and leases are read back.
 * The first fixture puts a fake in the decoder's place, so a test picks the order and outcome of
 * the answers by call index. The second runs the real coordinator over generated GIFs held in
 * memory. Both move time by hand. Decodes start and their answers arrive while events are
 * processed, so a step usually needs drainEvents() or processUntil() before its effect can be
 * checked.
 */
#include "features/chats/application/media/media_image_decoder.h"
#include "features/chats/presentation/media/stored_media_image_controller.h"
#include "fake_image_decoding.h"
#include "features/chats/application/media/media_test_images.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImageReader>

namespace velmo::chats::media {
namespace {

using namespace Qt::StringLiterals;
using test::imageAttachment;
using velmo::test::drainEvents;

// The fake records decodes in calls in the order they were asked for; complete() and fail() answer
// one by its index there. The indexes in a test therefore also state the expected order of
// decoding.
class StoredMediaImageControllerTest : public ::testing::Test {
 protected:
  // The controller goes first, so that the decodes abandoned below end with no view left to tell.
  void TearDown() override {
    controller.reset();
    // Unanswered decodes fail as abandoned and their loads end.
    fake->calls.clear();
    // Lets those endings run while the members of the fixture still exist.
    drainEvents();
  }

  // Width and height are physical pixels. The shown callback is left unset, and the view then
  // counts as on screen: the thumbnail is asked for first.
  StoredMediaImageRequest request(MessageAttachmentPtr attachment, int width, int height,
                                  MediaImageResolution resolution = MediaImageResolution::adaptive) {
    StoredMediaImageRequest value;
    value.coordinator = fake;
    value.attachment = std::move(attachment);
    value.decode = {width, height, MediaBoxFit::contain, 4096, 4194304};
    value.resolution = resolution;
    value.accountKey = u"ann@example.com"_s;
    return value;
  }

  // One fake serves all requests of a test. The coordinator is part of what makes two requests the
  // same source, so a new one for each request would start the image over every time.
  std::shared_ptr<test::FakeImageDecoding> fake = std::make_shared<test::FakeImageDecoding>();
  async::FakeTimers timers;
  int notifications = 0;
  // Declared after timers and notifications because members are initialized in that order and this
  // initializer uses timers.
  std::unique_ptr<StoredMediaImageController> controller =
      std::make_unique<StoredMediaImageController>(timers, [this] { ++notifications; });
};

TEST_F(StoredMediaImageControllerTest, ShowsTheThumbnailFirstThenTheOriginal) {
  const auto photo = imageAttachment(u"photo"_s, QSize(1600, 1200), u"photo.jpg"_s, u"photo-thumb"_s);
  controller->synchronize(request(photo, 600, 450));
  // Nothing starts, and nothing is told, while the layout pass runs.
  EXPECT_TRUE(fake->calls.empty());
  EXPECT_EQ(notifications, 0);
  drainEvents();
  ASSERT_EQ(fake->calls.size(), 1u);
  // The thumbnail is decoded as an attachment of its own, with its own id and a fixed name, not as
  // a variant of the photo.
  EXPECT_EQ(fake->calls[0]->attachment->localId(), test::assetId(u"photo-thumb"_s));
  EXPECT_EQ(fake->calls[0]->attachment->name(), u"thumbnail.png"_s);
  fake->complete(0, QSize(256, 192));
  drainEvents();
  EXPECT_EQ(controller->image().size(), QSize(256, 192));
  EXPECT_EQ(notifications, 1);
  // The original follows, since 600 physical pixels need more than the thumbnail.
  ASSERT_EQ(fake->calls.size(), 2u);
  EXPECT_EQ(fake->calls[1]->attachment, photo);
  // The original is asked for with the box and limits of the request unchanged.
  EXPECT_EQ(fake->calls[1]->request, (MediaImageDecodeRequest{600, 450, MediaBoxFit::contain, 4096, 4194304}));
  fake->complete(1, QSize(600, 450));
  drainEvents();
  EXPECT_EQ(controller->image().size(), QSize(600, 450));
  // One lease at a time: the thumbnail's was disposed.
  EXPECT_EQ(fake->liveLeases(), 1);
}

// A view out of sight (a history row in the list's cache) that needs its original decodes only
// that. Coming on screen before the original is ready, it shows the thumbnail meanwhile; an
// original that fails still leaves the thumbnail shown.
TEST_F(StoredMediaImageControllerTest, AViewOutOfSightDecodesOnlyItsOriginal) {
  const auto photo = imageAttachment(u"photo"_s, QSize(1600, 1200), u"photo.jpg"_s, u"photo-thumb"_s);
  const auto thumb = test::assetId(u"photo-thumb"_s);
  bool onScreen = false;
  const auto unseen = [&] {
    StoredMediaImageRequest value = request(photo, 600, 450);
    // Captured by reference, so a request the controller already holds sees the view come on
    // screen later.
    value.shown = [&onScreen] { return onScreen; };
    return value;
  };
  const auto decodedIds = [&] {
    std::vector<std::optional<QString>> ids;
    for (const auto& call : fake->calls) ids.push_back(call->attachment->localId());
    return ids;
  };

  {
    SCOPED_TRACE("never seen before its original came");
    controller->synchronize(unseen());
    drainEvents();
    EXPECT_EQ(decodedIds(), std::vector<std::optional<QString>>{photo->localId()});
    // True while a view out of sight has only its original under way; once that frame is there,
    // coming on screen has nothing left to add.
    EXPECT_TRUE(controller->waitsToBeShown());
    fake->complete(0, QSize(600, 450));
    drainEvents();
    EXPECT_EQ(controller->image().size(), QSize(600, 450));
    EXPECT_FALSE(controller->waitsToBeShown());
    onScreen = true;
    controller->shown();
    drainEvents();
    EXPECT_EQ(fake->calls.size(), 1u) << "nothing more to show";
  }

  // originalFirst picks which of the two decodes is answered first, and originalFails is read only
  // when the thumbnail is. The last two fields are the state expected at the end.
  struct Case {
    const char* name;
    bool originalFirst;
    bool originalFails;
    QSize shown;
    bool failed;
  };
  const Case cases[] = {
      {"the thumbnail, then the original", false, false, QSize(600, 450), false},
      {"the original before the thumbnail, which goes", true, false, QSize(600, 450), false},
      {"a failed original leaves the thumbnail", false, true, QSize(256, 192), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Replacing the controller also ends its hold on the previous lease, which lets each case
    // expect exactly one live lease.
    controller = std::make_unique<StoredMediaImageController>(timers, [this] { ++notifications; });
    // Starts the call indexes at 0 again; the drain lets whatever the old controller left behind
    // finish before the new one begins.
    fake->calls.clear();
    drainEvents();
    onScreen = false;
    controller->synchronize(unseen());
    drainEvents();
    ASSERT_EQ(fake->calls.size(), 1u);
    // Set before shown() is called, so that a controller asking the callback finds the view on
    // screen.
    onScreen = true;
    controller->shown();
    drainEvents();
    // The reverse of the usual order: here call 0 is the original and call 1 the thumbnail.
    ASSERT_EQ(decodedIds(), (std::vector<std::optional<QString>>{photo->localId(), thumb}));
    EXPECT_EQ(fake->calls[1]->attachment->name(), u"thumbnail.png"_s);
    controller->shown();
    drainEvents();
    EXPECT_EQ(fake->calls.size(), 2u) << "the thumbnail once";
    if (c.originalFirst) {
      fake->complete(0, QSize(600, 450));
      drainEvents();
      // The thumbnail comes after the better frame, so it must not replace it and its lease has to
      // be disposed.
      fake->complete(1, QSize(256, 192));
    } else {
      fake->complete(1, QSize(256, 192));
      drainEvents();
      EXPECT_EQ(controller->image().size(), QSize(256, 192));
      if (c.originalFails) {
        fake->fail(0, std::make_exception_ptr(FormatError(u"Image cannot be decoded"_s)));
      } else {
        fake->complete(0, QSize(600, 450));
      }
    }
    drainEvents();
    EXPECT_EQ(controller->image().size(), c.shown);
    // A failure and a frame can stand together: after a failed original the thumbnail stays in
    // view and the failure is still reported.
    EXPECT_EQ(controller->hasFailed(), c.failed);
    EXPECT_EQ(fake->calls.size(), 2u);
    EXPECT_EQ(fake->liveLeases(), 1);
  }

  {
    SCOPED_TRACE("an original that fails out of sight falls back to the thumbnail");
    controller = std::make_unique<StoredMediaImageController>(timers, [this] { ++notifications; });
    fake->calls.clear();
    drainEvents();
    onScreen = false;
    controller->synchronize(unseen());
    drainEvents();
    // The view is still out of sight here, so it is the failure, not a call of shown(), that
    // starts the thumbnail.
    fake->fail(0, std::make_exception_ptr(FormatError(u"Image cannot be decoded"_s)));
    drainEvents();
    ASSERT_EQ(decodedIds(), (std::vector<std::optional<QString>>{photo->localId(), thumb}));
    EXPECT_FALSE(controller->hasFailed()) << "not before the thumbnail is there";
    fake->complete(1, QSize(256, 192));
    drainEvents();
    EXPECT_EQ(controller->image().size(), QSize(256, 192));
    EXPECT_TRUE(controller->hasFailed());
  }
}

TEST_F(StoredMediaImageControllerTest, ASmallImageWithAThumbnailNeverDecodesItsOriginal) {
  const auto small = imageAttachment(u"small"_s, QSize(200, 100), u"small.jpg"_s, u"small-thumb"_s);
  // However large the box, 200 × 100 never fills more than its own 200 pixels, which is within the
  // 256 that a thumbnail covers.
  controller->synchronize(request(small, 800, 800));
  drainEvents();
  fake->complete(0, QSize(200, 100));
  drainEvents();
  // A larger box: still the thumbnail, decoded anew at the new size.
  controller->synchronize(request(small, 1600, 1600));
  drainEvents();
  for (const auto& call : fake->calls) EXPECT_NE(call->attachment->localId(), small->localId());
  // The decode for the larger box is not answered, so this is the first frame, kept meanwhile.
  EXPECT_FALSE(controller->image().isNull());
}

TEST_F(StoredMediaImageControllerTest, LayingOutAgainAtTheSameSizeDecodesNothing) {
  const auto photo = imageAttachment(u"photo"_s, QSize(400, 300));
  controller->synchronize(request(photo, 400, 300));
  drainEvents();
  fake->complete(0, QSize(400, 300));
  drainEvents();
  for (int i = 0; i < 3; ++i) {
    // A new attachment object with equal contents: sources are compared by value, so it must not
    // count as another image.
    controller->synchronize(request(imageAttachment(u"photo"_s, QSize(400, 300)), 400, 300));
    drainEvents();
  }
  EXPECT_EQ(fake->calls.size(), 1u);
  EXPECT_EQ(notifications, 1);
}

TEST_F(StoredMediaImageControllerTest, ANewSizeKeepsTheFrameUntilItsReplacementAndRetriesAFailure) {
  const auto photo = imageAttachment(u"photo"_s, QSize(1600, 1200));
  controller->synchronize(request(photo, 400, 300));
  drainEvents();
  // The photo has no thumbnail to fall back on, so a failure leaves the view without a frame.
  fake->fail(0, std::make_exception_ptr(FormatError(u"Image could not be decoded"_s)));
  drainEvents();
  EXPECT_TRUE(controller->hasFailed());
  EXPECT_EQ(controller->errorMessage(), u"Image could not be decoded"_s);

  // Laid out at a new size: the failure is cleared and the image tried again.
  controller->synchronize(request(photo, 800, 600));
  // Checked before the queue is drained: synchronize() itself clears the failure, and the new
  // decode only starts afterwards.
  EXPECT_FALSE(controller->hasFailed());
  drainEvents();
  ASSERT_EQ(fake->calls.size(), 2u);
  fake->complete(1, QSize(800, 600));
  drainEvents();

  controller->synchronize(request(photo, 1200, 900));
  drainEvents();
  EXPECT_EQ(controller->image().size(), QSize(800, 600));  // the old frame stays meanwhile
  fake->complete(2, QSize(1200, 900));
  drainEvents();
  EXPECT_EQ(controller->image().size(), QSize(1200, 900));
  // The lease of the old frame is disposed when the new one takes over, not kept beside it.
  EXPECT_EQ(fake->liveLeases(), 1);
}

TEST_F(StoredMediaImageControllerTest, AnotherSourceOrAccountStartsOverWithoutAFrame) {
  const auto photo = imageAttachment(u"photo"_s, QSize(400, 300));
  controller->synchronize(request(photo, 400, 300));
  drainEvents();
  fake->complete(0, QSize(400, 300));
  drainEvents();
  StoredMediaImageRequest otherAccount = request(photo, 400, 300);
  otherAccount.accountKey = u"bob@example.com"_s;
  controller->synchronize(otherAccount);
  // Again before the drain: the frame and its lease go within synchronize(), so the picture of one
  // account is not left up under another.
  EXPECT_TRUE(controller->image().isNull());
  EXPECT_EQ(fake->liveLeases(), 0);
  drainEvents();
  // The same attachment is decoded a second time, since the account is part of the source.
  EXPECT_EQ(fake->calls.size(), 2u);
}

TEST_F(StoredMediaImageControllerTest, LeasesThatArriveTooLateAreDisposed) {
  const auto first = imageAttachment(u"first"_s, QSize(400, 300));
  const auto second = imageAttachment(u"second"_s, QSize(400, 300));
  controller->synchronize(request(first, 400, 300));
  drainEvents();
  // Another image before the first one's lease came: that load is cancelled.
  controller->synchronize(request(second, 400, 300));
  EXPECT_TRUE(fake->calls[0]->cancellation->isCancelled());
  drainEvents();
  // Cancelling does not stop this decode from answering. The lease still arrives, belongs to no
  // load any more and would leak if it were merely ignored.
  fake->complete(0, QSize(400, 300));
  drainEvents();
  EXPECT_EQ(fake->liveLeases(), 0);
  EXPECT_TRUE(controller->image().isNull());
  fake->complete(1, QSize(400, 300), Qt::red);
  drainEvents();
  EXPECT_EQ(fake->liveLeases(), 1);
  EXPECT_EQ(QColor(controller->image().pixel(0, 0)), QColor(Qt::red));

  // The view goes away with a load under way: its lease is disposed when it comes.
  controller->synchronize(request(second, 800, 600));
  drainEvents();
  controller->dispose();
  EXPECT_EQ(fake->liveLeases(), 0);
  // Taken after dispose(), so that the last check covers only what the late lease might tell.
  const int told = notifications;
  fake->complete(2, QSize(800, 600));
  drainEvents();
  EXPECT_EQ(fake->liveLeases(), 0);
  EXPECT_EQ(notifications, told);
}

TEST_F(StoredMediaImageControllerTest, TheThumbnailResolutionNeedsAThumbnail) {
  // No thumbnail id: the load fails without decoding anything.
  controller->synchronize(request(imageAttachment(u"bare"_s, QSize(400, 300)), 100, 100, MediaImageResolution::thumbnail));
  drainEvents();
  EXPECT_TRUE(fake->calls.empty());
  EXPECT_EQ(controller->errorMessage(), u"Image thumbnail is unavailable"_s);

  // A thumbnail that fails to decode: the same failure, and the original is never decoded.
  const auto poster = imageAttachment(u"video"_s, QSize(400, 300), u"clip.mp4"_s, u"video-thumb"_s);
  controller->synchronize(request(poster, 100, 100, MediaImageResolution::thumbnail));
  drainEvents();
  // The decoder's own message is replaced: the view reports the missing thumbnail, whatever the
  // cause.
  fake->fail(0, std::make_exception_ptr(FileSystemError(u"Attachment is unavailable"_s)));
  drainEvents();
  EXPECT_EQ(fake->calls.size(), 1u);
  EXPECT_EQ(controller->errorMessage(), u"Image thumbnail is unavailable"_s);

  // With the adaptive resolution a failed thumbnail is passed over for the original.
  controller->synchronize(request(poster, 100, 100, MediaImageResolution::adaptive));
  drainEvents();
  fake->fail(1, std::make_exception_ptr(FileSystemError(u"Attachment is unavailable"_s)));
  drainEvents();
  ASSERT_EQ(fake->calls.size(), 3u);
  EXPECT_EQ(fake->calls[2]->attachment, poster);
  // The failed thumbnail is not reported while the original is still under way.
  EXPECT_FALSE(controller->hasFailed());
}

TEST_F(StoredMediaImageControllerTest, CancelledWorkIsSilent) {
  controller->synchronize(request(imageAttachment(u"photo"_s, QSize(400, 300)), 400, 300));
  drainEvents();
  // Cancellation arrives as an exception like a failure does, but must be told apart from one: no
  // error is shown and the view is not notified.
  fake->fail(0, std::make_exception_ptr(MediaImageCancelled()));
  drainEvents();
  EXPECT_FALSE(controller->hasFailed());
  EXPECT_EQ(notifications, 0);
}

// Animations, with the real pipeline over generated GIFs.
class StoredMediaImageAnimationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // One flat colour for each frame, so a single pixel tells which frame is on show.
    const QColor colours[] = {Qt::red, Qt::green, Qt::blue};
    QList<test::GifFrame> frames;
    for (const QColor& colour : colours) frames.push_back({test::flatImage(QSize(30, 20), colour), 0});
    // Without a loop count the GIF plays once; a count of 0 repeats it for ever. The frames' own
    // delay is 0 in both.
    repository->put(u"once"_s, test::encodeGif(frames, std::nullopt));
    repository->put(u"forever"_s, test::encodeGif(frames, 0));
  }
  void TearDown() override {
    // The controller lets go of its lease before the coordinator behind it is disposed, and the
    // drain then ends what is still queued.
    controller.reset();
    coordinator->dispose();
    drainEvents();
  }

  StoredMediaImageRequest request(const QString& key) {
    StoredMediaImageRequest value;
    value.coordinator = coordinator;
    // The .gif name marks the image as one that may animate, which makes the request decode the
    // full image.
    value.attachment = imageAttachment(key, QSize(30, 20), u"loop.gif"_s);
    value.decode = {30, 20, MediaBoxFit::contain, 4096, 4194304};
    return value;
  }
  // Reads the middle of the 30 × 20 frame, so an image must already be there.
  QColor shown() const { return QColor(controller->image().pixel(15, 10)); }
  // Waits for the decode of the next frame that a timer started.
  void nextFrame(qint64 ms = 100) {
    // The timer only starts the decode, and the real one finishes later through the event loop. If
    // no timer is due, nothing is advancing and the wait ends at once on the old frame.
    timers.advance(ms);
    ASSERT_TRUE(velmo::test::processUntil([&] { return !controller->animation().isAdvancing(); }));
  }

  std::shared_ptr<test::MemoryAttachmentRepository> repository = std::make_shared<test::MemoryAttachmentRepository>();
  // Built from the repository declared above it, so the two must keep this order.
  std::shared_ptr<MediaImageCoordinator> coordinator = std::make_shared<MediaImageCoordinator>(repository, nullptr);
  async::FakeTimers timers;
  std::unique_ptr<StoredMediaImageController> controller =
      std::make_unique<StoredMediaImageController>(timers, [] {});
};

TEST_F(StoredMediaImageAnimationTest, FramesWithoutADurationAdvanceEvery100msAndStopAtTheEnd) {
  controller->synchronize(request(u"once"_s));
  ASSERT_TRUE(velmo::test::processUntil([&] { return !controller->image().isNull(); }));
  EXPECT_EQ(shown(), QColor(Qt::red));
  ASSERT_TRUE(controller->animation().isScheduled());
  // 99 ms is one short of the default; the 1 ms added next completes the 100.
  timers.advance(99);
  EXPECT_FALSE(controller->animation().isAdvancing());
  nextFrame(1);
  EXPECT_EQ(shown(), QColor(Qt::green));
  nextFrame();
  EXPECT_EQ(shown(), QColor(Qt::blue));
  // Played once: it stays on the last frame.
  EXPECT_FALSE(controller->animation().isScheduled());
  EXPECT_EQ(timers.pendingCount(), 0);
}

TEST_F(StoredMediaImageAnimationTest, AHiddenViewHoldsItsFrameAndGoesOnFromIt) {
  controller->synchronize(request(u"forever"_s));
  ASSERT_TRUE(velmo::test::processUntil([&] { return !controller->image().isNull(); }));
  nextFrame();
  EXPECT_EQ(shown(), QColor(Qt::green));
  controller->setAnimationsEnabled(false);
  // Ten frame times pass while the view is hidden, and none of them counts.
  timers.advance(1000);
  EXPECT_EQ(shown(), QColor(Qt::green));
  controller->setAnimationsEnabled(true);
  // One step on from green is blue. Had the ten missed steps counted, this would be frame (1 + 10
  // + 1) mod 3 = 0, red.
  nextFrame();
  EXPECT_EQ(shown(), QColor(Qt::blue));
  nextFrame();
  EXPECT_EQ(shown(), QColor(Qt::red));  // for ever: round again
  // The loop would go on for ever, so its next timer has to be cancelled here.
  controller->dispose();
  EXPECT_EQ(timers.pendingCount(), 0);
}

TEST_F(StoredMediaImageControllerTest, AFailedNextFrameTurnsIntoTheFailure) {
  controller->synchronize(request(imageAttachment(u"gif"_s, QSize(30, 20), u"loop.gif"_s), 30, 20));
  drainEvents();
  // An animated lease (three frames, for ever) whose next frame the pipeline cannot decode.
  QImage image(30, 20, QImage::Format_RGB32);
  image.fill(Qt::red);
  auto frames = std::make_shared<MediaImageFrameReader>(QByteArray("GIF89a"), QSize(30, 20), 3, nullptr, nullptr, 1);
  // The 40 is how long the first frame stays in milliseconds, which is the time advanced below.
  auto lease = std::make_shared<MediaImageLease>(image, 40, 3, -1, frames);
  // The lease is answered by hand rather than through complete(), so it is also added to the
  // fake's list by hand for liveLeases() to count it.
  fake->leases.push_back(lease);
  fake->calls[0]->result.setValue(lease);
  drainEvents();
  ASSERT_TRUE(controller->animation().isScheduled());
  // Set before time moves, because the decode of the next frame starts when the timer fires.
  fake->advanceError = std::make_exception_ptr(FormatError(u"Image could not be decoded"_s));
  timers.advance(40);
  drainEvents();
  // One attempt and no retry: the failure ends the animation.
  EXPECT_EQ(fake->advances, 1);
  // Unlike a failed original over a thumbnail, a failed next frame takes the picture away and
  // releases its lease.
  EXPECT_TRUE(controller->image().isNull());
  EXPECT_EQ(controller->errorMessage(), u"Image could not be decoded"_s);
  EXPECT_EQ(fake->liveLeases(), 0);
  EXPECT_EQ(timers.pendingCount(), 0);
}

}  // namespace
}  // namespace velmo::chats::media
