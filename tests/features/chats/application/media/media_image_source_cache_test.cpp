/*
 * Checks how encoded image bytes are shared, kept and dropped by the source cache. A test puts
 * bytes into an in-memory repository, acquires a lease, awaits its data and releases it; the
 * repository's read counts then tell a reused source from one that was read again. Sources with a
 * holder are not part of retainedBytes(), which counts only idle ones. The fixture's change
 * counter records the cache's notifications.
 */
#include "features/chats/application/media/media_image_cancellation.h"
#include "features/chats/application/media/media_image_source_cache.h"
#include "media_test_images.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace velmo::chats::media {
namespace {

using namespace Qt::StringLiterals;
using test::imageAttachment;
using velmo::test::await;

constexpr qint64 kMiB = 1024 * 1024;

QCoro::Task<QByteArray> bytesOf(const MediaImageSourceLease& lease) {
  // The future is copied into the coroutine frame, so the wait itself no longer goes through the
  // lease.
  const async::SharedFuture<QByteArray> data = lease.data();
  co_return co_await data;
}

class MediaImageSourceCacheTest : public ::testing::Test {
 protected:
  // The order of these members matters: the cache is built from the repository and its callback
  // writes to changes, so both must be constructed before it and destroyed after it.
  std::shared_ptr<test::MemoryAttachmentRepository> repository = std::make_shared<test::MemoryAttachmentRepository>();
  int changes = 0;
  MediaImageSourceCache cache{repository, [this] { ++changes; }};

  // Reads a source of `bytes` bytes under `key` and releases it.
  void readAndRelease(const QString& key, qint64 bytes) {
    repository->put(key, QByteArray(bytes, 'x'));
    MediaImageSourceLease lease = cache.acquire(imageAttachment(key));
    // Awaiting the data first makes sure that the read has finished before the release.
    EXPECT_EQ(await(bytesOf(lease)).size(), bytes);
    lease.release();
  }
};

TEST_F(MediaImageSourceCacheTest, HoldersShareOneReadAndAReleasedSourceIsKept) {
  repository->put(u"a"_s, QByteArray(1000, 'a'));
  MediaImageSourceLease first = cache.acquire(imageAttachment(u"a"_s));
  MediaImageSourceLease second = cache.acquire(imageAttachment(u"a"_s));
  EXPECT_EQ(await(bytesOf(first)), await(bytesOf(second)));
  EXPECT_EQ(repository->reads(u"a"_s), 1);
  first.release();
  first.release();  // once only
  // The second lease still holds the source. If the repeated release counted, the source would be
  // idle here and 1000 bytes would show.
  EXPECT_EQ(cache.retainedBytes(), 0);
  second.release();
  EXPECT_EQ(cache.retainedBytes(), 1000);
  EXPECT_GT(changes, 0);

  // A third view takes it from the idle sources and reads nothing.
  MediaImageSourceLease third = cache.acquire(imageAttachment(u"a"_s));
  EXPECT_EQ(cache.retainedBytes(), 0);
  EXPECT_EQ(await(bytesOf(third)).size(), 1000);
  EXPECT_EQ(repository->reads(u"a"_s), 1);
}

TEST_F(MediaImageSourceCacheTest, OldestIdleSourcesMakeRoomWithinTheBudget) {
  readAndRelease(u"twenty"_s, 20 * kMiB);
  EXPECT_EQ(cache.retainedBytes(), 20 * kMiB);
  readAndRelease(u"fifteen"_s, 15 * kMiB);
  // 20 + 15 = 35 MiB is over the default budget, so the older source leaves and 15 MiB remain.
  EXPECT_EQ(cache.retainedBytes(), 15 * kMiB);
  EXPECT_EQ(cache.idleCount(), 1);
  // The evicted one is read again; the kept one is not.
  readAndRelease(u"fifteen"_s, 15 * kMiB);
  // The second round put new bytes under the key, yet the count stays at 1 because the idle source
  // was used.
  EXPECT_EQ(repository->reads(u"fifteen"_s), 1);

  // One source over the budget is never kept.
  MediaImageSourceCache small(repository, {}, 10);
  repository->put(u"big"_s, QByteArray(11, 'b'));
  MediaImageSourceLease lease = small.acquire(imageAttachment(u"big"_s));
  await(bytesOf(lease));
  lease.release();
  // The limit of this cache is 10 bytes and the source has 11, so it is dropped on release.
  EXPECT_EQ(small.retainedBytes(), 0);
}

TEST_F(MediaImageSourceCacheTest, FailedOrInvalidatedSourcesAreReadAgain) {
  // Bytes outside 1..25 MiB.
  repository->put(u"empty"_s, QByteArray());
  MediaImageSourceLease empty = cache.acquire(imageAttachment(u"empty"_s));
  // acquire() has accepted the empty source; the size error arrives only with the awaited data.
  try {
    await(bytesOf(empty));
    ADD_FAILURE() << "empty bytes were accepted";
  } catch (const FormatError& error) {
    EXPECT_EQ(error.message(), u"Invalid image storage size"_s);
  }
  empty.release();
  EXPECT_EQ(cache.retainedBytes(), 0);

  // A store failure passes through and is not remembered.
  MediaImageSourceLease missing = cache.acquire(imageAttachment(u"missing"_s));
  EXPECT_TRUE(velmo::test::failsWith<FileSystemError>(bytesOf(missing)));
  missing.release();
  // The same key now has bytes, so the next acquire succeeds only if the failure was forgotten.
  repository->put(u"missing"_s, QByteArray(10, 'm'));
  MediaImageSourceLease found = cache.acquire(imageAttachment(u"missing"_s));
  EXPECT_EQ(await(bytesOf(found)).size(), 10);
  found.release();

  // Bytes that a decode could not use are not kept.
  repository->put(u"bad"_s, QByteArray(10, 'b'));
  MediaImageSourceLease bad = cache.acquire(imageAttachment(u"bad"_s));
  await(bytesOf(bad));
  bad.invalidate();
  bad.release();
  // Without invalidate() the bad source would be idle as well and the count would be 2.
  EXPECT_EQ(cache.idleCount(), 1);  // only "missing"
  MediaImageSourceLease again = cache.acquire(imageAttachment(u"bad"_s));
  EXPECT_EQ(repository->reads(u"bad"_s), 2);
}

TEST_F(MediaImageSourceCacheTest, TrimDropsIdleSourcesAndKeepsNoLiveOne) {
  readAndRelease(u"idle"_s, 100);
  repository->put(u"live"_s, QByteArray(200, 'l'));
  MediaImageSourceLease live = cache.acquire(imageAttachment(u"live"_s));
  await(bytesOf(live));
  const int before = changes;
  cache.trimMemory();
  EXPECT_EQ(cache.retainedBytes(), 0);
  EXPECT_EQ(cache.idleCount(), 0);
  EXPECT_GT(changes, before);
  // This source was in use during the trim, so its 200 bytes are dropped on release instead of
  // becoming idle.
  live.release();
  EXPECT_EQ(cache.retainedBytes(), 0);
  // A later source is kept again.
  readAndRelease(u"later"_s, 50);
  EXPECT_EQ(cache.retainedBytes(), 50);
}

TEST_F(MediaImageSourceCacheTest, RefusesAttachmentsWithoutAnIdAndEverythingOnceDisposed) {
  // No localId is set. Unlike the size error, this one is thrown by acquire() itself.
  MessageAttachment::Fields fields;
  fields.kind = MessageAttachmentKind::image;
  try {
    cache.acquire(MessageAttachment::create(fields));
    ADD_FAILURE() << "an attachment without an id was read";
  } catch (const FormatError& error) {
    EXPECT_EQ(error.message(), u"Image has no storage identifier"_s);
  }
  readAndRelease(u"kept"_s, 10);
  cache.dispose();
  EXPECT_EQ(cache.retainedBytes(), 0);
  EXPECT_THROW(cache.acquire(imageAttachment(u"kept"_s)), MediaImageCancelled);
}

}  // namespace
}  // namespace velmo::chats::media
