#include "features/chats/data/media/cache/media_cache_eviction.h"

#include "media_cache_test_support.h"

namespace velmo::chats::test {
namespace {

constexpr qint64 kMiB = qint64(1) << 20;

// Eviction over entries whose sizes the test sets (their files are small or absent: only the
// recorded sizes count).
class MediaCacheEvictionTest : public OpenMediaCacheDirectory {
 protected:
  MediaCacheEviction make(cache::CachePolicy policy) {
    return MediaCacheEviction(
        entries, directory, [](const CachedMediaFile& entry, DateTime now) {
          return entry.leases == 0 && !entry.isExternallyUsed(now);
        },
        clock, policy);
  }
  // An entry with a real file, last used `minutesAgo` minutes before now.
  CachedMediaFilePtr add(const QString& id, qint64 size, qint64 minutesAgo, int leases = 0) {
    const QString file = path + QLatin1Char('/') + QStringLiteral("%1-%2").arg(QString(24, QLatin1Char('a')), id);
    QFile(file).open(QIODevice::WriteOnly);
    auto entry = std::make_shared<CachedMediaFile>(id, file, size, clock->now().addSeconds(-minutesAgo * 60));
    entry->leases = leases;
    entries->insert(id, entry);
    return entry;
  }
  QStringList ids() const {
    QStringList out;
    for (const auto& [id, entry] : *entries) out.append(id);
    return out;
  }

  std::shared_ptr<CachedMediaFiles> entries = std::make_shared<CachedMediaFiles>();
};

TEST_F(MediaCacheEvictionTest, SizeLimitRemovesTheOldestIdleFilesUntilEverythingFits) {
  // 150 MiB of idle files and a leased one of 30 MiB, against the small limit of 128 MiB.
  add(QStringLiteral("leased"), 30 * kMiB, 1000, 1);
  for (int i = 0; i < 15; ++i) add(QStringLiteral("idle%1").arg(i), 10 * kMiB, 100 - i);
  MediaCacheEviction eviction = make({cache::CacheLimit::small, cache::CacheRetention::forever});
  EXPECT_EQ(eviction.usage(), (cache::CacheUsage{180 * kMiB, 30 * kMiB, 16, 0}));

  await(eviction.prune());
  // Six of the oldest go (180 - 60 = 120 MiB); the leased one, though oldest, stays.
  QStringList expected{QStringLiteral("leased")};
  for (int i = 6; i < 15; ++i) expected.append(QStringLiteral("idle%1").arg(i));
  EXPECT_EQ(ids(), expected);
  EXPECT_EQ(eviction.usage(), (cache::CacheUsage{120 * kMiB, 30 * kMiB, 10, 0}));
  EXPECT_EQ(cacheFiles(path).size(), 10);

  // When the files in use alone exceed the limit, every idle file goes and no more.
  entries->find(QStringLiteral("leased"))->get()->size = 140 * kMiB;
  await(eviction.prune());
  EXPECT_EQ(ids(), QStringList{QStringLiteral("leased")});
}

TEST_F(MediaCacheEvictionTest, RetentionRemovesIdleFilesFromExactlyItsAge) {
  const DateTime now = clock->now();
  const auto at = [&](const QString& id, qint64 microsAgo, int leases = 0) {
    auto entry = add(id, 1, 0, leases);
    entry->lastUsed = now.addMicroseconds(-microsAgo);
    return entry;
  };
  constexpr qint64 kDay = 86'400'000'000;
  at(QStringLiteral("day"), kDay);
  at(QStringLiteral("almost"), kDay - 1);
  at(QStringLiteral("leased"), 30 * kDay, 1);
  auto opened = at(QStringLiteral("opened"), 30 * kDay);
  opened->externalUntil = now.addSeconds(1);
  auto marked = at(QStringLiteral("marked"), 0);
  marked->clear = true;

  MediaCacheEviction eviction = make({cache::CacheLimit::unlimited, cache::CacheRetention::day});
  await(eviction.prune());
  EXPECT_EQ(ids(), (QStringList{QStringLiteral("almost"), QStringLiteral("leased"), QStringLiteral("opened")}));

  // Kept for ever: only the marked files go.
  eviction.updatePolicy({cache::CacheLimit::unlimited, cache::CacheRetention::forever});
  clock->advanceMicroseconds(365 * kDay);
  entries->find(QStringLiteral("almost"))->get()->clear = true;
  await(eviction.prune());
  EXPECT_EQ(ids(), (QStringList{QStringLiteral("leased"), QStringLiteral("opened")}));
}

TEST_F(MediaCacheEvictionTest, RefreshTakesSizesFromDiskAndDropsVanishedFiles) {
  auto kept = add(QStringLiteral("kept"), 999, 0);
  {
    QFile file(kept->path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("12345");
  }
  auto gone = add(QStringLiteral("gone"), 5, 0);
  QFile::remove(gone->path);
  MediaCacheEviction eviction = make({cache::CacheLimit::unlimited, cache::CacheRetention::forever});
  await(eviction.refreshFileStats());
  EXPECT_EQ(ids(), QStringList{QStringLiteral("kept")});
  EXPECT_EQ(kept->size, 5);
}

}  // namespace
}  // namespace velmo::chats::test
