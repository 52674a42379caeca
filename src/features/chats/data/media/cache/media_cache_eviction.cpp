/*
 * Trims a shared map of cached files by mark, age and total size, deleting each file on disk
 * before its entry leaves the map. Both the pruning pass and the removal of a single file end in
 * the same static helper, which asks the predicate, has the directory delete the file and then
 * drops the entry. The map may change at each co_await, so loops that wait walk a separate list,
 * and an entry's identity is checked before it is dropped.
 */
#include "features/chats/data/media/cache/media_cache_eviction.h"

#include "core/async/worker.h"
#include "features/chats/data/media/cache/media_cache_file_system.h"

#include <algorithm>
#include <vector>

namespace velmo::chats {
namespace {

// Whether the entries still hold this very entry under its key.
bool holds(const CachedMediaFiles& entries, const CachedMediaFilePtr& entry) {
  const CachedMediaFilePtr* current = entries.find(entry->id);
  // Compares the pointers, not the contents: a newer entry under the same key counts as a
  // different one and must stay.
  return current && *current == entry;
}

}  // namespace

MediaCacheEviction::MediaCacheEviction(std::shared_ptr<CachedMediaFiles> entries,
                                       std::shared_ptr<MediaCacheDirectory> directory, CanEvict canEvict,
                                       std::shared_ptr<const Clock> clock, cache::CachePolicy policy)
    : _entries(std::move(entries)),
      _directory(std::move(directory)),
      _canEvict(std::move(canEvict)),
      _clock(std::move(clock)) {
  updatePolicy(policy);
}

void MediaCacheEviction::updatePolicy(cache::CachePolicy policy) {
  // Without a limit prune skips its size pass, and without a retention no file expires by age. A
  // prune that is already running keeps the values it copied.
  _limitBytes = cache::cacheLimitBytes(policy.limit);
  _retention = cache::cacheRetentionDuration(policy.retention);
}

cache::CacheUsage MediaCacheEviction::usage() const {
  const DateTime now = _clock->now();
  cache::CacheUsage usage;
  for (const auto& [id, entry] : *_entries) {
    usage.fileBytes += entry->size;
    if (!_canEvict(*entry, now)) usage.protectedFileBytes += entry->size;
  }
  usage.fileCount = _entries->size();
  return usage;
}

QCoro::Task<bool> MediaCacheEviction::remove(CachedMediaFilePtr entry) {
  return removeEntry(_entries, _directory, _canEvict, _clock, std::move(entry));
}

QCoro::Task<bool> MediaCacheEviction::removeEntry(std::shared_ptr<CachedMediaFiles> entries,
                                                  std::shared_ptr<MediaCacheDirectory> directory, CanEvict canEvict,
                                                  std::shared_ptr<const Clock> clock, CachedMediaFilePtr entry) {
  if (!canEvict(*entry, clock->now())) co_return false;
  const bool gone = co_await directory->deleteFile(entry->path);
  // A file that could not be deleted keeps its entry (and its mark) for a later attempt.
  if (!gone || !holds(*entries, entry)) co_return false;
  entries->remove(entry->id);
  co_return true;
}

QCoro::Task<void> MediaCacheEviction::prune() {
  // Copies: the operation may outlive this object.
  const auto entries = _entries;
  const auto directory = _directory;
  const CanEvict canEvict = _canEvict;
  const auto clock = _clock;
  const std::optional<qint64> limit = _limitBytes;
  const std::optional<std::chrono::seconds> retention = _retention;
  const DateTime now = clock->now();

  for (const CachedMediaFilePtr& entry : snapshotOf(*entries)) {
    // The boundary itself counts as expired: with a retention of 3600 seconds, a file last used at
    // 10:00:00 can go from 11:00:00 on.
    const bool expired =
        entry->clear ||
        (retention && entry->lastUsed.addSeconds(qint64(retention->count())) <= now);
    if (!expired) continue;
    const bool removed = co_await removeEntry(entries, directory, canEvict, clock, entry);
    Q_UNUSED(removed);
  }
  if (!limit) co_return;

  std::vector<CachedMediaFilePtr> evictable;
  qint64 total = 0;
  for (const auto& [id, entry] : *entries) {
    // Files that cannot go still use up the limit. With a limit of 100, a leased file of 60 and
    // evictable ones of 30 (older) and 40, the total is 130; removing the 30 leaves 100, which
    // fits, so the 40 stays.
    total += entry->size;
    if (canEvict(*entry, now)) evictable.push_back(entry);
  }
  std::stable_sort(evictable.begin(), evictable.end(),
                   [](const CachedMediaFilePtr& a, const CachedMediaFilePtr& b) { return a->lastUsed < b->lastUsed; });
  for (const CachedMediaFilePtr& entry : evictable) {
    if (total <= *limit) break;
    const bool removed = co_await removeEntry(entries, directory, canEvict, clock, entry);
    // A refused or failed removal leaves the total as it was, so the loop moves on to the next
    // oldest file.
    if (removed) total -= entry->size;
  }
}

QCoro::Task<void> MediaCacheEviction::refreshFileStats() {
  const auto entries = _entries;
  const std::vector<CachedMediaFilePtr> snapshot = snapshotOf(*entries);
  QStringList paths;
  paths.reserve(qsizetype(snapshot.size()));
  for (const CachedMediaFilePtr& entry : snapshot) paths.append(entry->path);
  auto readSizes = [paths] { return cachefs::regularFileSizes(paths); };
  const std::vector<std::optional<qint64>> sizes = co_await async::runInWorker(std::move(readSizes));
  // The sizes come back in the order of the paths, so index i means the same file in both lists.
  // Entries added during the wait are not in the snapshot and stay untouched.
  for (size_t i = 0; i < snapshot.size(); ++i) {
    const CachedMediaFilePtr& entry = snapshot[i];
    if (sizes[i]) {
      entry->size = *sizes[i];
    } else if (holds(*entries, entry)) {
      // Deleted behind the cache's back.
      entries->remove(entry->id);
    }
  }
}

}  // namespace velmo::chats
