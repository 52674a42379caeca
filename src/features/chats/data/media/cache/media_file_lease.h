#pragma once

#include "core/async/shared_future.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace velmo::chats {

// The right to read one cache file: while a lease lives, the cache neither deletes nor replaces
// its file. A lease has exactly one owner (it is neither copied nor moved; hand the unique_ptr
// on), and it ends either when its owner releases it or, at the latest, when it is destroyed: a
// lease dropped on any path still gives the file back, so a cache that waits for its leases
// never waits for a lost one.
class MediaFileLease {
 public:
  using Release = std::function<QCoro::Task<void>()>;

  MediaFileLease(QString path, Release release);
  // Releases the lease if that has not happened yet; a failure goes to the error reporter.
  ~MediaFileLease();
  MediaFileLease(const MediaFileLease&) = delete;
  MediaFileLease& operator=(const MediaFileLease&) = delete;

  // The cache file's full path.
  const QString& path() const { return _path; }

  // Gives the file back. The first call releases; every later call waits for that same release
  // and gets its outcome. The returned task does not refer to the lease, so the lease may be
  // destroyed while it runs.
  QCoro::Task<void> release();
  bool isReleased() const { return _released.has_value(); }

 private:
  QString _path;
  Release _release;
  std::optional<async::SharedFuture<void>> _released;
};

using MediaFileLeasePtr = std::unique_ptr<MediaFileLease>;

}  // namespace velmo::chats
