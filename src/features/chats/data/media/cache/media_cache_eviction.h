#pragma once

#include "core/cache/cache_policy.h"
#include "core/time/date_time.h"
#include "features/chats/data/media/cache/cached_media_file.h"
#include "features/chats/data/media/cache/media_cache_directory.h"

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace velmo::chats {

// Decides which files of a media cache go: files marked for removal, files unused for longer than
// the retention, and then the least recently used files until the cache fits its size limit. A
// file that the cache says cannot be evicted now (leased, being acquired, open in another
// application) is never touched, but its bytes count towards the limit.
//
// Its operations copy what they need when they start, so they may outlive the object.
class MediaCacheEviction {
 public:
  // Whether a file may be deleted at `now`.
  using CanEvict = std::function<bool(const CachedMediaFile&, DateTime now)>;

  MediaCacheEviction(std::shared_ptr<CachedMediaFiles> entries, std::shared_ptr<MediaCacheDirectory> directory,
                     CanEvict canEvict, std::shared_ptr<const Clock> clock, cache::CachePolicy policy);

  // Total bytes, bytes that cannot be evicted now and the number of files; memory 0. Touches no
  // disk.
  cache::CacheUsage usage() const;

  // Removes the files marked for removal and those past the retention, in entry order, then the
  // evictable files oldest first until the total of all files is within the limit.
  QCoro::Task<void> prune();

  // Deletes one file when it can be evicted now; true when its entry left the cache.
  QCoro::Task<bool> remove(CachedMediaFilePtr entry);

  // Takes every file's size from the disk and drops the entries whose file is gone.
  QCoro::Task<void> refreshFileStats();

  // The limit and the retention of `policy` apply from now on.
  void updatePolicy(cache::CachePolicy policy);

  const std::optional<qint64>& limitBytes() const { return _limitBytes; }
  const std::optional<std::chrono::seconds>& retention() const { return _retention; }

 private:
  static QCoro::Task<bool> removeEntry(std::shared_ptr<CachedMediaFiles> entries,
                                       std::shared_ptr<MediaCacheDirectory> directory, CanEvict canEvict,
                                       std::shared_ptr<const Clock> clock, CachedMediaFilePtr entry);

  std::shared_ptr<CachedMediaFiles> _entries;
  std::shared_ptr<MediaCacheDirectory> _directory;
  CanEvict _canEvict;
  std::shared_ptr<const Clock> _clock;
  std::optional<qint64> _limitBytes;
  std::optional<std::chrono::seconds> _retention;
};

}  // namespace velmo::chats
