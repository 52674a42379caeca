/*
 * Tests the cache through its public calls and checks the result on disk, in the usage figures and
 * in the number of asset reads. An acquisition reads the asset, writes a private copy, records it
 * in the index and hands out a lease; while leases are out, clear, pruning and disposal leave the
 * file alone. Usage is written as total bytes, protected bytes and file count, followed by a field
 * that stays 0 here. The read count tells a reused copy from a new one. Tasks that depend on a
 * lease or gate held by the test are started and polled, since awaiting them would block for good.
 */
#include "features/chats/data/media/cache/media_file_cache.h"
#include "features/chats/data/media/cache/media_cache_names.h"

#include "media_cache_test_support.h"

namespace velmo::chats::test {
namespace {

// 24 x 60 x 60 seconds in microseconds, the unit in which the fake clock is advanced.
constexpr qint64 kDayMicros = 86'400'000'000;

class MediaFileCacheTest : public MediaCacheFixture {
 protected:
  QString accountDirectory() const {
    return cacheRoot() + QLatin1Char('/') + mediaCacheAccountDirectoryName(kAccount);
  }
  QString indexPath() const { return accountDirectory() + QStringLiteral("/index.json"); }
};

TEST_F(MediaFileCacheTest, ConcurrentAcquisitionsShareOneCopy) {
  const auto cache = makeCache();
  const auto photo = attachment(1, 100);
  // Holding the read keeps the first acquisition unfinished while the second arrives; otherwise
  // the second could simply find a finished copy.
  repository->holdReads();
  const auto first = start(cache->acquire(photo));
  const auto second = start(cache->acquire(photo));
  ASSERT_TRUE(processUntil([&] { return repository->reads == 1; }));
  repository->openGate();
  ASSERT_TRUE(first->finished());
  ASSERT_TRUE(second->finished());
  ASSERT_FALSE(first->error);
  ASSERT_FALSE(second->error);

  const MediaFileLeasePtr& a = *first->value;
  const MediaFileLeasePtr& b = *second->value;
  EXPECT_EQ(a->path(), b->path());
  EXPECT_EQ(repository->reads, 1);
  EXPECT_EQ(readFile(a->path()), repository->assets.value(*photo->localId()));
  EXPECT_EQ(modeOf(a->path()), 0600);
  EXPECT_EQ(cacheFiles(accountDirectory()).size(), 1);
  // Two leases on one file count its 100 bytes once, not twice.
  EXPECT_EQ(cache->usage(), (cache::CacheUsage{100, 100, 1, 0}));

  // Releasing one lease twice releases it once.
  await(a->release());
  await(a->release());
  // The second release of the same lease must not use up the other's hold: if it did, the
  // protected bytes would already be 0 here.
  EXPECT_EQ(cache->usage(), (cache::CacheUsage{100, 100, 1, 0}));
  await(b->release());
  EXPECT_EQ(cache->usage(), (cache::CacheUsage{100, 0, 1, 0}));

  // A later acquisition reuses the file.
  const MediaFileLeasePtr again = await(cache->acquire(photo));
  EXPECT_EQ(again->path(), a->path());
  EXPECT_EQ(repository->reads, 1);
}

TEST_F(MediaFileCacheTest, ALeaseGivesItsFileBackWhenDestroyed) {
  const auto cache = makeCache();
  const auto photo = attachment(1, 10);
  {
    const MediaFileLeasePtr lease = await(cache->acquire(photo));
    EXPECT_EQ(cache->usage().protectedFileBytes, 10);
  }
  // A destructor cannot await, so the release it starts completes on the event loop and has to be
  // polled for.
  ASSERT_TRUE(processUntil([&] { return cache->usage().protectedFileBytes == 0; }));
  // An acquisition whose task nobody awaits: the lease it makes dies with the task.
  { auto dropped = cache->acquire(attachment(2, 20)); }
  // The file count is awaited first: the protected bytes are still 0 from the step before, so
  // checking them alone would pass before the second copy exists.
  ASSERT_TRUE(processUntil([&] { return cache->usage().fileCount == 2; }));
  ASSERT_TRUE(processUntil([&] { return cache->usage().protectedFileBytes == 0; }));
  // A lease dropped while the cache is being disposed lets the disposal finish.
  MediaFileLeasePtr late = await(cache->acquire(photo));
  const auto disposal = start(cache->dispose());
  velmo::test::drainEvents();
  EXPECT_FALSE(disposal->done);
  late.reset();
  EXPECT_TRUE(disposal->finished());
}

TEST_F(MediaFileCacheTest, FailedReadsCreateNothingAndReleaseTheAcquisition) {
  const auto cache = makeCache();
  // One attachment has a well-formed id with no asset behind it, the other no id at all, so both
  // failures of the repository pass through the cache.
  MessageAttachment::Fields missing;
  missing.name = QStringLiteral("gone.bin");
  missing.localId = QString(24, QLatin1Char('f'));
  MessageAttachment::Fields unnamed;
  unnamed.name = QStringLiteral("no id.bin");
  EXPECT_EQ(failureOf(cache->acquire(MessageAttachment::create(missing))), QStringLiteral("Attachment is unavailable"));
  EXPECT_EQ(failureOf(cache->acquire(MessageAttachment::create(unnamed))), QStringLiteral("Invalid local attachment"));
  EXPECT_EQ(cache->usage(), cache::CacheUsage{});
  EXPECT_TRUE(cacheFiles(accountDirectory()).isEmpty());
  // Nothing is left pending: disposal does not wait.
  EXPECT_TRUE(start(cache->dispose())->finished());
}

TEST_F(MediaFileCacheTest, AFileDeletedByHandIsWrittenAgain) {
  const auto cache = makeCache();
  const auto photo = attachment(1, 10);
  QString firstPath;
  {
    const MediaFileLeasePtr lease = await(cache->acquire(photo));
    firstPath = lease->path();
    // Released explicitly and awaited, so no hold is left when the file is removed below.
    await(lease->release());
  }
  ASSERT_TRUE(QFile::remove(firstPath));
  const MediaFileLeasePtr lease = await(cache->acquire(photo));
  // Names start with a fresh random part, so a rewritten copy gets a new path. The count of 1
  // below shows that its record replaced the stale one.
  EXPECT_NE(lease->path(), firstPath);
  EXPECT_EQ(repository->reads, 2);
  EXPECT_EQ(cache->usage().fileCount, 1);
  EXPECT_EQ(readFile(lease->path()), repository->assets.value(*photo->localId()));
  await(lease->release());

  // Without an acquisition, the next refresh forgets the file.
  ASSERT_TRUE(QFile::remove(lease->path()));
  // Usage comes from the records, not from the disk, so a file removed from outside still counts
  // until the cache looks again.
  EXPECT_EQ(cache->usage().fileCount, 1);
  await(cache->refresh());
  EXPECT_EQ(cache->usage(), cache::CacheUsage{});
  // The record must also leave the saved index, or a restart would bring it back.
  EXPECT_FALSE(readFile(indexPath()).contains(photo->localId()->toUtf8()));
}

TEST_F(MediaFileCacheTest, ClearDuringAMaterialisationRemovesTheNewFileOnceFree) {
  const auto cache = makeCache();
  const auto idle = attachment(1, 10);
  // Gives clear an idle file to delete. It also costs the first read, which is why the next wait
  // is for a count of 2.
  await(await(cache->acquire(idle))->release());
  const auto photo = attachment(2, 20);
  repository->holdReads();
  const auto acquiring = start(cache->acquire(photo));
  ASSERT_TRUE(processUntil([&] { return repository->reads == 2; }));
  // Clear does not wait for the acquisition under way. Its copy has no record yet, so usage is
  // empty, but clear still applies to it.
  await(cache->clear());
  EXPECT_EQ(cache->usage(), cache::CacheUsage{});

  repository->openGate();
  ASSERT_TRUE(acquiring->finished());
  const MediaFileLeasePtr& lease = *acquiring->value;
  EXPECT_TRUE(QFileInfo::exists(lease->path()));
  EXPECT_EQ(cache->usage(), (cache::CacheUsage{20, 20, 1, 0}));
  // The lease was honoured despite the clear, and its end deletes the file. Without the mark left
  // by clear, usage would now be 20 bytes, unprotected.
  await(lease->release());
  EXPECT_EQ(cache->usage(), cache::CacheUsage{});
  EXPECT_FALSE(QFileInfo::exists(lease->path()));
}

TEST_F(MediaFileCacheTest, ClearKeepsFilesInUseMarkedAndFailsOnlyForFilesItCouldNotDelete) {
  const auto cache = makeCache();
  const MediaFileLeasePtr leased = await(cache->acquire(attachment(1, 10)));
  const MediaFileLeasePtr stuck = await(cache->acquire(attachment(2, 20)));
  await(stuck->release());
  // A directory where the file was: not a regular file, so it cannot be deleted.
  ASSERT_TRUE(QFile::remove(stuck->path()));
  ASSERT_TRUE(QDir().mkdir(stuck->path()));
  EXPECT_EQ(failureOf(cache->clear()), QStringLiteral("Some cache files could not be removed"));
  // Both records stay: one file is leased, the other could not be deleted and has to be known for
  // the next try.
  EXPECT_EQ(cache->usage().fileCount, 2);

  // With the directory gone nothing stands at the path, so the second clear can drop the record.
  // It succeeds although the leased file stays, so a file in use is no failure.
  ASSERT_TRUE(QDir().rmdir(stuck->path()));
  await(cache->clear());
  EXPECT_EQ(cache->usage(), (cache::CacheUsage{10, 10, 1, 0}));
  // The leased file stays marked and goes with its release.
  await(leased->release());
  EXPECT_EQ(cache->usage(), cache::CacheUsage{});
}

TEST_F(MediaFileCacheTest, OpeningHandsTheFileToTheDesktopAndKeepsItADay) {
  const auto cache = makeCache();
  const auto document = attachment(1, 10, QStringLiteral("report.pdf"));
  await(cache->open(document));
  ASSERT_EQ(launched.size(), 1);
  EXPECT_TRUE(launched[0].isLocalFile());
  EXPECT_EQ(QFileInfo(launched[0].toLocalFile()).path(), accountDirectory());
  EXPECT_TRUE(launched[0].toLocalFile().endsWith(QStringLiteral("-report.pdf")));
  // Released, but protected: neither clear nor pruning takes it, and clear does not fail for it.
  EXPECT_EQ(cache->usage(), (cache::CacheUsage{10, 10, 1, 0}));
  await(cache->clear());
  EXPECT_EQ(cache->usage().fileCount, 1);
  // One microsecond short of a day the file is still protected; at exactly one day it is not.
  clock->advanceMicroseconds(kDayMicros - 1);
  await(cache->refresh());
  EXPECT_EQ(cache->usage().fileCount, 1);
  clock->advanceMicroseconds(1);
  // The fixture's policy removes nothing for its age, so it is the earlier clear that takes effect
  // once the protection ends.
  await(cache->refresh());
  EXPECT_EQ(cache->usage().fileCount, 0);

  // Nothing handled it: the failure is passed on and the file is not protected.
  refuseLaunch = true;
  EXPECT_EQ(failureOf(cache->open(document)), QStringLiteral("No file handler"));
  // The first copy was removed above, so this is a new one, written before the launch was refused.
  EXPECT_EQ(cache->usage(), (cache::CacheUsage{10, 0, 1, 0}));
}

TEST(MediaFileOpener, HandsOnOnlyRegularFilesOfTheCacheDirectory) {
  QTemporaryDir root;
  const QString directory = root.path() + QStringLiteral("/cache");
  QDir().mkpath(directory + QStringLiteral("/sub"));
  // Opening for writing creates an empty file, and the temporary QFile closes it at the end of the
  // statement.
  QFile(directory + QStringLiteral("/file")).open(QIODevice::WriteOnly);
  QFile(root.path() + QStringLiteral("/outside")).open(QIODevice::WriteOnly);
  QFile::link(root.path() + QStringLiteral("/outside"), directory + QStringLiteral("/link"));
  QList<QUrl> launched;
  MediaFileOpener opener([&](const QUrl& url) {
    launched.append(url);
    return true;
  });
  // Paths are normalised before they are compared, so "sub/../file" passes and "../outside" does
  // not. A file must lie directly in the directory: "sub/file" is refused for its place even
  // though it does not exist, so that check comes before the one for a regular file.
  const struct {
    QString path;
    QString failure;
  } cases[] = {
      {directory + QStringLiteral("/file"), QString()},
      {directory + QStringLiteral("/sub/../file"), QString()},
      {root.path() + QStringLiteral("/outside"), QStringLiteral("Media cache file is outside its directory")},
      {directory + QStringLiteral("/../outside"), QStringLiteral("Media cache file is outside its directory")},
      {directory + QStringLiteral("/sub/file"), QStringLiteral("Media cache file is outside its directory")},
      {directory + QStringLiteral("/link"), QStringLiteral("Media cache file is unavailable")},
      {directory + QStringLiteral("/sub"), QStringLiteral("Media cache file is unavailable")},
      {directory + QStringLiteral("/missing"), QStringLiteral("Media cache file is unavailable")},
  };
  for (const auto& c : cases) EXPECT_EQ(failureOf(opener.open(directory, c.path)), c.failure) << c.path.toStdString();
  // Two of the cases reach the launcher, both with the normalised path; the refused ones launch
  // nothing.
  EXPECT_EQ(launched, (QList<QUrl>{QUrl::fromLocalFile(directory + QStringLiteral("/file")),
                                   QUrl::fromLocalFile(directory + QStringLiteral("/file"))}));
}

TEST_F(MediaFileCacheTest, DisposeWaitsForEveryLeaseAndHandsTheDirectoryOn) {
  const auto cache = makeCache();
  const auto photo = attachment(1, 10);
  MediaFileLeasePtr lease = await(cache->acquire(photo));
  const auto disposal = start(cache->dispose());
  velmo::test::drainEvents();
  EXPECT_FALSE(disposal->done);
  // New work is refused as soon as disposal begins, not when it ends, while usage still answers
  // for the file that is leased.
  EXPECT_EQ(failureOf(cache->acquire(photo)), QStringLiteral("Media cache is disposed"));
  EXPECT_EQ(failureOf(cache->refresh()), QStringLiteral("Media cache is disposed"));
  EXPECT_EQ(failureOf(cache->clear()), QStringLiteral("Media cache is disposed"));
  EXPECT_EQ(cache->usage().fileCount, 1);

  // The next cache of the account waits for the directory.
  const auto next = makeCache();
  // Started, because it can complete only after the first cache has finished with the directory.
  const auto waiting = start(next->acquire(photo));
  velmo::test::drainEvents();
  EXPECT_FALSE(waiting->done);

  // This one release sets off the whole chain: the disposal ends, the directory becomes free and
  // the waiting acquisition goes on.
  await(lease->release());
  ASSERT_TRUE(disposal->finished());
  EXPECT_FALSE(disposal->error);
  EXPECT_TRUE(start(cache->dispose())->finished());
  ASSERT_TRUE(waiting->finished());
  // It took over the file that the first cache recorded.
  EXPECT_EQ((*waiting->value)->path(), lease->path());
  // Still one read across both caches: the second found the copy through the index instead of
  // writing its own.
  EXPECT_EQ(repository->reads, 1);
}

TEST_F(MediaFileCacheTest, AnAcquisitionUnderWayWhenDisposedFailsAtActivation) {
  const auto cache = makeCache();
  repository->holdReads();
  const auto acquiring = start(cache->acquire(attachment(1, 10)));
  ASSERT_TRUE(processUntil([&] { return repository->reads == 1; }));
  const auto disposal = start(cache->dispose());
  velmo::test::drainEvents();
  // Disposal counts acquisitions under way as well as leases already handed out.
  EXPECT_FALSE(disposal->done);
  repository->openGate();
  ASSERT_TRUE(acquiring->finished());
  // The read is left to finish, but no lease is given out afterwards, so the caller gets an error
  // and the disposal has nothing more to wait for.
  EXPECT_EQ(acquiring->errorMessage(), QStringLiteral("Media cache is disposed"));
  EXPECT_TRUE(disposal->finished());
}

TEST_F(MediaFileCacheTest, AnIndexThatCannotBeSavedTakesTheLeaseBack) {
  const auto cache = makeCache();
  // Makes sure an index file exists, so that the next lines can put a directory in its place and
  // saving fails.
  await(cache->refresh());
  ASSERT_TRUE(QFile::remove(indexPath()));
  ASSERT_TRUE(QDir().mkdir(indexPath()));
  EXPECT_EQ(failureOf(cache->acquire(attachment(1, 10))), QStringLiteral("Unsafe media cache index"));
  // The copy exists but nobody holds it: it may go.
  EXPECT_EQ(cache->usage(), (cache::CacheUsage{10, 0, 1, 0}));
  ASSERT_TRUE(QDir().rmdir(indexPath()));
  await(await(cache->acquire(attachment(1, 10)))->release());
  // The retry asks for the same asset id and reuses the copy from the failed attempt, hence no
  // second read.
  EXPECT_EQ(repository->reads, 1);
}

TEST_F(MediaFileCacheTest, AnAccountCacheComesBackAfterARestart) {
  const auto photo = attachment(1, 10);
  const auto clip = attachment(2, 30);
  QString path;
  {
    const auto cache = makeCache();
    // The lease dies with this statement; dispose() below waits for its release, so the index is
    // complete before the next cache starts.
    path = await(cache->acquire(photo))->path();
    await(await(cache->acquire(clip))->release());
    await(cache->dispose());
  }
  EXPECT_EQ(modeOf(indexPath()), 0600);
  const auto cache = makeCache();
  const MediaFileLeasePtr lease = await(cache->acquire(photo));
  EXPECT_EQ(lease->path(), path);
  // Both reads were made by the first cache. The second took 10 + 30 bytes from the index and
  // protects the 10 it has leased.
  EXPECT_EQ(repository->reads, 2);
  EXPECT_EQ(cache->usage(), (cache::CacheUsage{40, 10, 2, 0}));
}

TEST_F(MediaFileCacheTest, AnUndecodableIndexOnlyDropsTheRecords) {
  const auto photo = attachment(1, 10);
  {
    const auto cache = makeCache();
    await(await(cache->acquire(photo))->release());
    await(cache->dispose());
  }
  QFile index(indexPath());
  ASSERT_TRUE(index.open(QIODevice::WriteOnly | QIODevice::Truncate));
  // The two bytes are not valid UTF-8, so the index cannot be decoded although its beginning looks
  // right.
  index.write("{\"version\":1,\"files\":[\xff\xfe]}");
  index.close();

  // A short retention is chosen so that an orphan without protection would have a chance to be
  // pruned at the first refresh.
  const auto cache = makeCache(kAccount, {cache::CacheLimit::small, cache::CacheRetention::day});
  await(cache->refresh());
  // Restored as an orphan, protected for a day: usable cache, nothing lost yet.
  EXPECT_EQ(cache->usage(), (cache::CacheUsage{10, 10, 1, 0}));
  const MediaFileLeasePtr lease = await(cache->acquire(photo));
  // The orphan's record no longer says which asset it holds, so the acquisition writes a second
  // copy beside it.
  EXPECT_EQ(cache->usage().fileCount, 2);
  EXPECT_TRUE(readFile(indexPath()).startsWith("{\"version\":1,\"files\":[{\"id\":\"orphan:"));
}

TEST_F(MediaFileCacheTest, ARefusedDirectoryFailsEveryUseUntilItIsSound) {
  QTemporaryDir elsewhere;
  // The temporary directory has to exist before a link can be placed where the cache root belongs.
  ASSERT_TRUE(QDir().mkpath(temporary()));
  ASSERT_TRUE(QFile::link(elsewhere.path(), cacheRoot()));
  const auto cache = makeCache();
  const auto photo = attachment(1, 10);
  EXPECT_EQ(failureOf(cache->acquire(photo)), QStringLiteral("Unsafe media cache directory"));
  EXPECT_EQ(failureOf(cache->refresh()), QStringLiteral("Unsafe media cache directory"));
  // Nothing was written through the link into the directory it points to.
  EXPECT_TRUE(QDir(elsewhere.path()).isEmpty());
  // Removes the link, not its target. The same cache object then works, so the earlier refusal was
  // not remembered.
  ASSERT_TRUE(QFile::remove(cacheRoot()));
  EXPECT_TRUE(QFileInfo::exists(await(cache->acquire(photo))->path()));
}

TEST_F(MediaFileCacheTest, WithoutAnAccountNothingOutlivesTheSession) {
  const auto cache = makeCache(std::nullopt);
  const MediaFileLeasePtr lease = await(cache->acquire(attachment(1, 10)));
  const QString directory = cache->directoryPath();
  EXPECT_TRUE(QFileInfo(directory).fileName().startsWith(QStringLiteral("velmo-media-")));
  EXPECT_EQ(QFileInfo(directory).path(), temporary());
  await(lease->release());
  // An anonymous cache saves no index and starts no refresh timer, and the shared cache root is
  // not even created.
  EXPECT_FALSE(QFileInfo::exists(directory + QStringLiteral("/index.json")));
  EXPECT_EQ(timers->pendingCount(), 0);
  EXPECT_FALSE(QFileInfo::exists(cacheRoot()));
  await(cache->dispose());
  // Disposal deletes the whole directory, where an account cache leaves its files for the next
  // session.
  EXPECT_FALSE(QFileInfo::exists(directory));
}

TEST_F(MediaFileCacheTest, AnAccountCacheRefreshesItselfEveryMinute) {
  const auto cache = makeCache();
  const MediaFileLeasePtr lease = await(cache->acquire(attachment(1, 10)));
  await(lease->release());
  ASSERT_EQ(timers->pendingCount(), 1);
  const int before = changes;
  ASSERT_TRUE(QFile::remove(lease->path()));
  // One millisecond short of a minute nothing has run: the file is gone from disk but still
  // counted.
  timers->advance(59'999);
  velmo::test::drainEvents();
  EXPECT_EQ(cache->usage().fileCount, 1);
  timers->advance(1);
  // The timer only starts the refresh, whose file work ends later, so the change callback is
  // awaited rather than checked at once.
  ASSERT_TRUE(processUntil([&] { return changes > before; }));
  EXPECT_EQ(cache->usage().fileCount, 0);
  // A timer is pending again after the refresh, and disposal must cancel it.
  EXPECT_EQ(timers->pendingCount(), 1);
  await(cache->dispose());
  EXPECT_EQ(timers->pendingCount(), 0);
}

TEST_F(MediaFileCacheTest, APolicyAppliesAtOnce) {
  const auto cache = makeCache();
  // The clock moves half a day after each release, the last included, so the files end up 1.5, 1
  // and 0.5 days old.
  for (int i = 1; i <= 3; ++i) {
    await(await(cache->acquire(attachment(i, 10)))->release());
    clock->advanceMicroseconds(kDayMicros / 2);
  }
  EXPECT_EQ(cache->usage().fileCount, 3);
  // No refresh is called for: applying the policy prunes by itself. A file exactly one day old
  // already counts as expired.
  await(cache->applyPolicy({cache::CacheLimit::unlimited, cache::CacheRetention::day}));
  // Last used 1.5 and 1 days ago go; half a day ago stays.
  EXPECT_EQ(cache->usage(), (cache::CacheUsage{10, 0, 1, 0}));
}

}  // namespace
}  // namespace velmo::chats::test
