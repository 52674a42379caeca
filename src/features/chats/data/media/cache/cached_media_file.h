#pragma once

#include "core/collections/ordered_map.h"
#include "core/time/date_time.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace velmo::chats {

// One file of the media cache and its book-keeping. The cache, its eviction and the leases on the
// file share one object per file; everything but the key and the path changes as it is used.
struct CachedMediaFile {
  CachedMediaFile(QString id, QString path, qint64 size, DateTime lastUsed,
                  std::optional<DateTime> externalUntil = std::nullopt, bool clear = false)
      : id(std::move(id)),
        path(std::move(path)),
        size(size),
        lastUsed(lastUsed),
        externalUntil(externalUntil),
        clear(clear) {}

  // The entry's key: an asset id, an attachment name, or "orphan:" and a file name.
  const QString id;
  // The file's full path.
  const QString path;
  // Bytes on disk, as last seen.
  qint64 size = 0;
  // Last acquisition or release (UTC).
  DateTime lastUsed;
  // Until when another application may still read the file it was asked to open.
  std::optional<DateTime> externalUntil;
  // Marked for removal.
  bool clear = false;
  // Leases handed out and not yet released.
  int leases = 0;

  // Whether another application may still be reading the file at `now`.
  bool isExternallyUsed(DateTime now) const { return externalUntil && *externalUntil > now; }
};

using CachedMediaFilePtr = std::shared_ptr<CachedMediaFile>;

// The files of a cache by key, in the order they came in.
using CachedMediaFiles = OrderedMap<QString, CachedMediaFilePtr>;

// The entries as they are now, for a walk that may change the map or wait on the way.
inline std::vector<CachedMediaFilePtr> snapshotOf(const CachedMediaFiles& entries) {
  std::vector<CachedMediaFilePtr> snapshot;
  snapshot.reserve(size_t(entries.size()));
  for (const auto& [id, entry] : entries) snapshot.push_back(entry);
  return snapshot;
}

}  // namespace velmo::chats
