#pragma once

#include "features/chats/data/media/cache/cached_media_file.h"
#include "features/chats/data/media/cache/media_cache_directory.h"
#include "features/chats/data/media/cache/media_cache_file_system.h"
#include "features/chats/data/media/cache/media_cache_index_codec.h"

#include <QCoroTask>

#include <memory>
#include <vector>

namespace velmo::chats {

// The book-keeping of an account's media cache across runs: "index.json" in its directory. A cache
// without an account keeps none.
class MediaCacheIndex {
 public:
  static inline const QString kFileName = QStringLiteral("index.json");
  static inline const QString kNextFileName = QStringLiteral("index.json.next");
  // A larger index is not read (its files are restored as if it were damaged).
  static constexpr qint64 kMaxBytes = qint64(64) << 20;
  // How long a file found without a valid record stays protected after it was last written.
  static constexpr qint64 kOrphanProtectionSeconds = 86'400;

  explicit MediaCacheIndex(std::shared_ptr<MediaCacheDirectory> directory);

  // The files of the directory with what the index says about them, in name order. A file named
  // like a cache file without a valid record becomes "orphan:<name>", last used and protected
  // from its modification time; of two files with one id the second becomes such an orphan,
  // marked for removal. Links, directories and other names are left alone. A damaged index only
  // drops the records; something other than a file at "index.json" fails with "Unsafe media
  // cache index".
  QCoro::Task<std::vector<CachedMediaFilePtr>> load();

  // Replaces "index.json" with the entries in this order (write, sync, rename). The entries are
  // read when the call is made. When they are what the last save wrote and the file is still the
  // one it left (same size and modification time), nothing is written: a refresh that changed
  // nothing costs no encoding and no sync.
  QCoro::Task<void> save(const std::vector<CachedMediaFilePtr>& entries);

  // What the last completed save wrote, and the file's status after it.
  struct Written {
    std::shared_ptr<const std::vector<MediaCacheIndexEntry>> records;
    cachefs::EntryStatus file;
  };

 private:
  std::shared_ptr<MediaCacheDirectory> _directory;
  std::shared_ptr<std::optional<Written>> _written = std::make_shared<std::optional<Written>>();
};

}  // namespace velmo::chats
