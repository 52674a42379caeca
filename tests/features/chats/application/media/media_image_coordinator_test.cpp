/*
 * Checks how attachments become decoded frames held by leases: sizing, orientation, animation,
 * cancellation, memory and preparation. The coordinator reads bytes from the repository, decodes
 * them with at most two jobs at a time, and returns a lease that owns its frame until disposed.
 * Source bytes are kept apart from frames, so trimming frees the bytes while a lease keeps its
 * picture. Tests hold repository reads to stop jobs midway, then cancel, dispose or release them
 * in a chosen order. Held reads have to be released before the running jobs waiting on them can be
 * awaited.
 */
#include "features/chats/application/media/media_image_coordinator.h"
#include "media_test_images.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace velmo::chats::media {
namespace {

using namespace Qt::StringLiterals;
using test::encodeGif;
using test::encodeImage;
using test::flatImage;
using test::GifFrame;
using test::imageAttachment;
using test::patternImage;
using velmo::test::await;
using velmo::test::failsWith;

const MediaImageDecodeRequest kMessageBox{600, 400, MediaBoxFit::contain, 4096, 4194304};

class MediaImageCoordinatorTest : public ::testing::Test {
 protected:
  std::shared_ptr<test::MemoryAttachmentRepository> repository = std::make_shared<test::MemoryAttachmentRepository>();
  int changes = 0;
  // Declared after the repository and the counter because its initialiser and callback use them;
  // members are built in this order and destroyed in reverse.
  std::shared_ptr<MediaImageCoordinator> coordinator =
      std::make_shared<MediaImageCoordinator>(repository, [this] { ++changes; });

  // The default argument is evaluated at each call, so calls do not share a cancellation. Errors
  // thrown by the decode pass through await to the test.
  MediaImageLeasePtr decode(const QString& key, MediaImageDecodeRequest request = kMessageBox,
                            MediaImageCancellationPtr cancellation = std::make_shared<MediaImageCancellation>()) {
    return await(coordinator->decode(imageAttachment(key), request, std::move(cancellation)));
  }
  bool advance(const MediaImageLeasePtr& lease) {
    return await(coordinator->advance(lease, std::make_shared<MediaImageCancellation>()));
  }
};

TEST_F(MediaImageCoordinatorTest, DecodesStillImagesAtTheShownSize) {
  // Contain takes the smaller of the two side ratios and cover the larger. For 1200 × 800, a 600 ×
  // 400 box gives one half, while covering 100 × 100 takes 100/800 and gives 150 × 100. For 120 ×
  // 80 the message box would give a factor of 5, so the source size stays.
  const struct {
    const char* format;
    QSize source;
    MediaImageDecodeRequest request;
    QSize expected;
  } cases[] = {
      {"jpeg", QSize(1200, 800), kMessageBox, QSize(600, 400)},
      {"png", QSize(1200, 800), {100, 100, MediaBoxFit::cover, 4096, 4194304}, QSize(150, 100)},
      // Never above the source.
      {"png", QSize(120, 80), kMessageBox, QSize(120, 80)},
      {"webp", QSize(900, 300), {300, 300, MediaBoxFit::contain, 4096, 4194304}, QSize(300, 100)},
      {"bmp", QSize(64, 64), {32, 32, MediaBoxFit::contain, 4096, 4194304}, QSize(32, 32)},
      {"tiff", QSize(64, 48), {32, 32, MediaBoxFit::contain, 4096, 4194304}, QSize(32, 24)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    // The width keeps the two png cases apart. With one key, the second could be served from the
    // bytes kept for the first.
    const QString key = QString::fromLatin1(c.format) + QString::number(c.source.width());
    repository->put(key, encodeImage(patternImage(c.source), c.format));
    const MediaImageLeasePtr lease = decode(key, c.request);
    EXPECT_EQ(lease->image().size(), c.expected);
    // A still image needs no decoder after its only frame, so advancing has nothing to show and
    // returns false.
    EXPECT_FALSE(lease->holdsFrameDecoder());
    EXPECT_EQ(lease->frameCount(), 1);
    EXPECT_EQ(lease->framesShown(), 1);
    EXPECT_FALSE(advance(lease));
    lease->dispose();
    // Disposing twice is allowed; the second call changes nothing.
    lease->dispose();
    EXPECT_TRUE(lease->isDisposed());
    EXPECT_TRUE(lease->image().isNull());
  }
}

TEST_F(MediaImageCoordinatorTest, AppliesTheFileOrientationWithSidesSwapped) {
  // Stored 400 × 200 and turned a quarter: shown 200 × 400, so a 100 × 200 box takes all of it.
  repository->put(u"turned"_s, encodeImage(patternImage(QSize(400, 200)), "jpeg", QImageIOHandler::TransformationRotate90));
  const MediaImageLeasePtr lease = decode(u"turned"_s, {100, 200, MediaBoxFit::contain, 4096, 4194304});
  // Fitting the stored 400 × 200 instead would give 100 × 50, shown as 50 × 100 after the turn, so
  // the sides must be swapped before the scale is chosen.
  EXPECT_EQ(lease->image().size(), QSize(100, 200));
}

TEST_F(MediaImageCoordinatorTest, AnimatedImagesBeyondTheBudgetAreRefusedStillOnesAreNot) {
  const QList<GifFrame> frames{{flatImage(QSize(5000, 100), Qt::red), 100}, {flatImage(QSize(5000, 100), Qt::blue), 100}};
  repository->put(u"animated"_s, encodeGif(frames));
  repository->put(u"still"_s, encodeGif({frames.first()}));
  // The box itself asks for the full 5000 pixels, so what limits the result is the request's 4096
  // and not the box.
  const MediaImageDecodeRequest wide{5000, 100, MediaBoxFit::contain, 4096, 4194304};
  EXPECT_TRUE(failsWith<MediaImageAnimationLimit>(coordinator->decode(
      imageAttachment(u"animated"_s), wide, std::make_shared<MediaImageCancellation>())));
  const MediaImageLeasePtr still = decode(u"still"_s, wide);
  // The width is cut from 5000 to 4096, and the height follows: 100 × 4096 / 5000 is 81.92,
  // rounded down to 81.
  EXPECT_EQ(still->image().size(), QSize(4096, 81));
  // The refused source stays valid: kept once released, like any other.
  EXPECT_EQ(coordinator->sources().idleCount(), 2);
}

TEST_F(MediaImageCoordinatorTest, AnAnimationWithoutASizeShowsItsFirstFrameOnlyWithinTheBudget) {
  // Two frames whose scanned size is empty (a frame of zero height) though the frames decode to
  // pixels: the file gives no size to read its frames at, so it may not animate, or its later
  // frames would come at whatever size they claim, past the budget.
  repository->put(u"sizeless"_s, QByteArray::fromBase64("R0lGODlhAgAECgAEACwAgAAAAAAAAAAEACwAgAAAAAAAAAAA19csAAIAAACAAA=="));
  const MediaImageLeasePtr lease = decode(u"sizeless"_s, {300, 200, MediaBoxFit::contain, 512, 131072});
  EXPECT_FALSE(lease->holdsFrameDecoder());
  EXPECT_EQ(lease->frameCount(), 1);
  // With no size given by the file, the exact result is not fixed here; what must hold is that the
  // frame fits the box.
  EXPECT_LE(lease->image().width(), 300);
  EXPECT_LE(lease->image().height(), 200);
  EXPECT_FALSE(advance(lease));
}

TEST_F(MediaImageCoordinatorTest, AnimationsLoopAsOftenAsTheFileSays) {
  const QColor colours[] = {Qt::red, Qt::green, Qt::blue};
  QList<GifFrame> frames;
  for (const QColor& colour : colours) frames.push_back({flatImage(QSize(40, 30), colour), 70});
  repository->put(u"once-more"_s, encodeGif(frames, 1));
  const MediaImageLeasePtr lease = decode(u"once-more"_s);
  ASSERT_TRUE(lease->holdsFrameDecoder());
  EXPECT_EQ(lease->frameCount(), 3);
  // The count is of repeats after the first showing, so 1 means the three frames play twice.
  EXPECT_EQ(lease->repetitionCount(), 1);
  EXPECT_EQ(lease->durationMs(), 70);
  // Samples the middle of the 40 × 30 frame, which is a single flat colour.
  const auto shown = [&] { return QColor(lease->image().pixel(20, 15)); };
  EXPECT_EQ(shown(), QColor(Qt::red));
  // Frames 2, 3, 1, 2, 3, then the end of the one repetition.
  const QColor expected[] = {Qt::green, Qt::blue, Qt::red, Qt::green, Qt::blue};
  for (const QColor& colour : expected) {
    ASSERT_TRUE(advance(lease));
    EXPECT_EQ(shown(), colour);
  }
  // The decode itself shows the first frame and the five advances show the rest: 1 + 5 = 6, two
  // rounds of three.
  EXPECT_EQ(lease->framesShown(), 6);
  EXPECT_FALSE(advance(lease));

  // No loop extension: once; a zero loop count: for ever.
  repository->put(u"once"_s, encodeGif(frames, std::nullopt));
  repository->put(u"forever"_s, encodeGif(frames, 0));
  // Zero repeats means one showing, and -1 stands for no end, so the value must not be used as a
  // plain number of rounds.
  EXPECT_EQ(decode(u"once"_s)->repetitionCount(), 0);
  const MediaImageLeasePtr forever = decode(u"forever"_s);
  EXPECT_EQ(forever->repetitionCount(), -1);
  // Seven advances after the first frame pass the end of the three frames twice without being
  // refused.
  for (int i = 0; i < 7; ++i) ASSERT_TRUE(advance(forever));
  EXPECT_EQ(shown(), QColor(Qt::blue));
}

TEST_F(MediaImageCoordinatorTest, DisposingDuringAnAdvanceDropsTheNewFrame) {
  QList<GifFrame> frames{{flatImage(QSize(40, 30), Qt::red), 0}, {flatImage(QSize(40, 30), Qt::green), 0}};
  repository->put(u"gif"_s, encodeGif(frames));
  const MediaImageLeasePtr lease = decode(u"gif"_s);
  // Keeps the worker pool busy so that the next frame cannot be decoded before the lease is
  // disposed.
  test::WorkerPoolBlock block;
  QCoro::Task<bool> advancing = coordinator->advance(lease, std::make_shared<MediaImageCancellation>());
  // A second call while one runs shares it.
  QCoro::Task<bool> again = lease->advance();
  // The advance is still pending here. When its frame arrives it must be thrown away, as a
  // disposed lease has no owner left to free it.
  lease->dispose();
  block.release();
  // Both callers share the one outcome: false, since no new frame was shown.
  EXPECT_FALSE(await(std::move(advancing)));
  EXPECT_FALSE(await(std::move(again)));
  EXPECT_TRUE(lease->image().isNull());
  EXPECT_EQ(lease->framesShown(), 1);
}

TEST_F(MediaImageCoordinatorTest, AtMostTwoDecodesRunAndACancelledWaitingOneReadsNothing) {
  for (const QString& key : {u"a"_s, u"b"_s, u"c"_s}) {
    repository->put(key, encodeImage(patternImage(QSize(60, 40)), "png"));
    // Held reads keep the first two jobs running for as long as the test needs, so the third has
    // to queue.
    repository->hold(key);
  }
  auto own = std::make_shared<MediaImageCancellation>();
  QCoro::Task<MediaImageLeasePtr> a = coordinator->decode(imageAttachment(u"a"_s), kMessageBox, std::make_shared<MediaImageCancellation>());
  QCoro::Task<MediaImageLeasePtr> b = coordinator->decode(imageAttachment(u"b"_s), kMessageBox, std::make_shared<MediaImageCancellation>());
  QCoro::Task<MediaImageLeasePtr> c = coordinator->decode(imageAttachment(u"c"_s), kMessageBox, own);
  velmo::test::drainEvents();
  EXPECT_EQ(coordinator->runningJobs(), 2);
  EXPECT_EQ(coordinator->waitingJobs(), 1);
  // Waiting happens before the read: two reads for three requests shows that a queued job has not
  // fetched its bytes.
  EXPECT_EQ(repository->totalReads(), 2);
  own->cancel();
  // The queued request fails while the other two are still held, so its cancellation does not wait
  // for a free slot.
  EXPECT_TRUE(failsWith<MediaImageCancelled>(std::move(c)));
  EXPECT_EQ(repository->reads(u"c"_s), 0);
  repository->release(u"a"_s);
  repository->release(u"b"_s);
  EXPECT_EQ(await(std::move(a))->image().size(), QSize(60, 40));
  EXPECT_EQ(await(std::move(b))->image().size(), QSize(60, 40));
  repository->release(u"c"_s);
}

TEST_F(MediaImageCoordinatorTest, ACancelledRunningDecodeKeepsNoFrameButItsBytes) {
  repository->put(u"slow"_s, encodeImage(patternImage(QSize(60, 40)), "png"));
  repository->hold(u"slow"_s);
  auto cancellation = std::make_shared<MediaImageCancellation>();
  QCoro::Task<MediaImageLeasePtr> running = coordinator->decode(imageAttachment(u"slow"_s), kMessageBox, cancellation);
  // Lets the decode reach its read before it is cancelled; otherwise this would test a job that
  // had not begun.
  velmo::test::drainEvents();
  cancellation->cancel();
  repository->release(u"slow"_s);
  // A read under way is not cut short. The job ends when its bytes arrive, and it then gives up
  // instead of returning a lease.
  EXPECT_TRUE(failsWith<MediaImageCancelled>(std::move(running)));
  // The bytes arrived and stay usable.
  EXPECT_GT(coordinator->retainedBytes(), 0);
  decode(u"slow"_s);
  // The second decode uses the bytes kept from the cancelled one, so the total stays at one read.
  EXPECT_EQ(repository->reads(u"slow"_s), 1);
}

TEST_F(MediaImageCoordinatorTest, UndecodableBytesFailAndAreReadAgainNextTime) {
  repository->put(u"junk"_s, QByteArray("not an image at all"));
  try {
    decode(u"junk"_s);
    ADD_FAILURE() << "junk decoded";
  } catch (const FormatError& error) {
    EXPECT_EQ(error.message(), u"Image could not be decoded"_s);
  }
  // Bytes that fail to decode are not kept. A damaged copy would otherwise be served again, and
  // the next attempt could not pick up a corrected file.
  EXPECT_EQ(coordinator->retainedBytes(), 0);
  EXPECT_THROW(decode(u"junk"_s), FormatError);
  EXPECT_EQ(repository->reads(u"junk"_s), 2);
  // The store's own errors pass through unchanged.
  EXPECT_THROW(decode(u"absent"_s), FileSystemError);
}

TEST_F(MediaImageCoordinatorTest, TrimAndDisposal) {
  repository->put(u"a"_s, encodeImage(patternImage(QSize(60, 40)), "png"));
  const MediaImageLeasePtr lease = decode(u"a"_s);
  EXPECT_GT(coordinator->retainedBytes(), 0);
  // The decode may already have reported changes, so the trim is measured against a snapshot.
  const int before = changes;
  coordinator->trimMemory();
  EXPECT_EQ(coordinator->retainedBytes(), 0);
  EXPECT_GT(changes, before);
  // Decoded frames are not the cache's: the lease keeps its frame.
  EXPECT_FALSE(lease->image().isNull());

  repository->put(u"b"_s, encodeImage(patternImage(QSize(60, 40)), "png"));
  repository->hold(u"b"_s);
  // Holding this key works because the trim dropped its bytes, so decoding it again has to read
  // the repository.
  repository->hold(u"a"_s);
  QCoro::Task<MediaImageLeasePtr> running = coordinator->decode(imageAttachment(u"b"_s), kMessageBox, std::make_shared<MediaImageCancellation>());
  QCoro::Task<MediaImageLeasePtr> other = coordinator->decode(imageAttachment(u"a"_s), kMessageBox, std::make_shared<MediaImageCancellation>());
  // The two decodes above take both slots, which leaves this one queued when the coordinator is
  // disposed.
  QCoro::Task<MediaImageLeasePtr> waiting = coordinator->decode(imageAttachment(u"a"_s), kMessageBox, std::make_shared<MediaImageCancellation>());
  velmo::test::drainEvents();
  coordinator->dispose();
  // The queued request can be awaited before any release. The two running ones are stuck in their
  // reads and end after those return.
  EXPECT_TRUE(failsWith<MediaImageCancelled>(std::move(waiting)));
  repository->release(u"b"_s);
  repository->release(u"a"_s);
  EXPECT_TRUE(failsWith<MediaImageCancelled>(std::move(running)));
  EXPECT_TRUE(failsWith<MediaImageCancelled>(std::move(other)));
  // Requests made after disposal fail with the same error as those it interrupted, so callers need
  // one handler for both.
  EXPECT_TRUE(failsWith<MediaImageCancelled>(
      coordinator->decode(imageAttachment(u"a"_s), kMessageBox, std::make_shared<MediaImageCancellation>())));
  // The two reads returned after disposal, and their bytes must not be kept by a cache that nobody
  // will trim again.
  EXPECT_EQ(coordinator->retainedBytes(), 0);
}

// A decode prepared before any view asked: the first decode of the same attachment and request
// takes it over (its bytes read once, its frame its own), another request does not, and one that
// nobody takes is dropped with its frame by the next preparation, forgetPrepared or a trim.
TEST_F(MediaImageCoordinatorTest, APreparedDecodeIsTakenOverByTheSameRequestOnly) {
  repository->put(u"first"_s, encodeImage(patternImage(QSize(1200, 800)), "png"));
  repository->hold(u"first"_s);
  coordinator->prepare(imageAttachment(u"first"_s), kMessageBox);
  // The held read keeps the prepared job running, so the checks below see it before it has a
  // frame.
  velmo::test::drainEvents();
  EXPECT_EQ(coordinator->runningJobs(), 1) << "it decodes before anyone asks";
  EXPECT_TRUE(coordinator->hasPrepared());

  const MediaImageDecodeRequest other{300, 200, MediaBoxFit::contain, 4096, 4194304};
  QCoro::Task<MediaImageLeasePtr> elsewhere =
      coordinator->decode(imageAttachment(u"first"_s), other, std::make_shared<MediaImageCancellation>());
  EXPECT_TRUE(coordinator->hasPrepared()) << "another size is another decode";
  QCoro::Task<MediaImageLeasePtr> taker =
      coordinator->decode(imageAttachment(u"first"_s), kMessageBox, std::make_shared<MediaImageCancellation>());
  // The claim is made when decode is called, not when the frame arrives, so a second identical
  // request could not take the same frame.
  EXPECT_FALSE(coordinator->hasPrepared());
  repository->release(u"first"_s);
  const MediaImageLeasePtr taken = await(std::move(taker));
  EXPECT_EQ(taken->image().size(), QSize(600, 400));
  EXPECT_EQ(await(std::move(elsewhere))->image().size(), QSize(300, 200));
  // Three calls asked for this attachment, yet the decode at the other size shared the read that
  // the preparation had started.
  EXPECT_EQ(repository->reads(u"first"_s), 1);

  // Taken over and cancelled by the taker: the decode gives up.
  repository->put(u"second"_s, encodeImage(patternImage(QSize(1200, 800)), "png"));
  repository->hold(u"second"_s);
  coordinator->prepare(imageAttachment(u"second"_s), kMessageBox);
  auto cancellation = std::make_shared<MediaImageCancellation>();
  QCoro::Task<MediaImageLeasePtr> cancelled = coordinator->decode(imageAttachment(u"second"_s), kMessageBox, cancellation);
  // After the takeover the taker's cancellation governs the prepared job, although the job was
  // started without it.
  cancellation->cancel();
  repository->release(u"second"_s);
  EXPECT_TRUE(failsWith<MediaImageCancelled>(std::move(cancelled)));

  // Not taken: dropped (its decode cancelled, a frame that arrives disposed); the same request
  // afterwards decodes anew.
  struct Drop {
    const char* what;
    std::function<void()> drop;
  };
  for (const Drop& drop : {Drop{"another preparation", [&] { coordinator->prepare(imageAttachment(u"first"_s), other); }},
                           Drop{"forgetPrepared", [&] { coordinator->forgetPrepared(); }},
                           Drop{"a memory trim", [&] { coordinator->trimMemory(); }}}) {
    SCOPED_TRACE(drop.what);
    coordinator->prepare(imageAttachment(u"second"_s), kMessageBox);
    // Waits for the preparation to finish, so what gets dropped is a completed frame that nobody
    // has claimed.
    EXPECT_TRUE(velmo::test::processUntil([&] { return coordinator->runningJobs() == 0; }));
    drop.drop();
    // Dropping by another preparation leaves that new one in place, so it is cleared here. In the
    // other two cases nothing is prepared and the call must do nothing.
    coordinator->forgetPrepared();
    EXPECT_FALSE(coordinator->hasPrepared());
    // A job of the replacing preparation may still be running. It has to end first, or it would be
    // counted with the new decode below.
    EXPECT_TRUE(velmo::test::processUntil([&] { return coordinator->runningJobs() == 0; }));
    repository->hold(u"second"_s);
    QCoro::Task<MediaImageLeasePtr> again =
        coordinator->decode(imageAttachment(u"second"_s), kMessageBox, std::make_shared<MediaImageCancellation>());
    velmo::test::drainEvents();
    // A frame reused from the dropped preparation would need no job, so one running job shows that
    // the request started over.
    EXPECT_EQ(coordinator->runningJobs(), 1) << "decoded anew";
    repository->release(u"second"_s);
    EXPECT_EQ(await(std::move(again))->image().size(), QSize(600, 400));
  }
}

}  // namespace
}  // namespace velmo::chats::media
