#pragma once

#include "core/async/shared_future.h"
#include "core/platform/directories.h"
#include "core/time/date_time.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace velmo::chats {

// A file the cache has just written.
struct MaterializedMediaFile {
  qint64 bytes = 0;
  QString path;
};

// The directory of one media cache below the temporary directory, and the files in it.
//
// An account's cache lives in "velmo-cache-v1/<SHA-256 of the account key>"; a cache without an
// account in a new "velmo-media-*" directory of its own. Whatever the temporary directory is,
// every directory of the cache is private to this user (mode 0700) and must be a real directory
// owned by this user ("Unsafe media cache directory" otherwise), and every file is created new
// and private (mode 0600). Within one process two
// caches never hold the same account directory: the second waits until the first releases it.
//
// Held through a shared_ptr: its operations keep it alive until they finish. Use it from one
// thread.
class MediaCacheDirectory : public std::enable_shared_from_this<MediaCacheDirectory> {
 public:
  // Cache directories of earlier runs without an account are swept once they are this old.
  static constexpr qint64 kSweepAgeSeconds = 86'400;

  using ByteSource = std::function<QCoro::Task<QByteArray>()>;

  // `accountKey` is the signed-in account's id; none makes the directory of a cache without an
  // account.
  MediaCacheDirectory(std::shared_ptr<const platform::AppDirectories> directories, std::optional<QString> accountKey,
                      std::shared_ptr<const Clock> clock);
  ~MediaCacheDirectory();
  MediaCacheDirectory(const MediaCacheDirectory&) = delete;
  MediaCacheDirectory& operator=(const MediaCacheDirectory&) = delete;

  bool isEphemeral() const { return !_accountKey.has_value(); }

  // The directory's absolute path. The first call sweeps expired directories of earlier runs and
  // creates (or opens and locks) the directory; a failure is forgotten, so the next call tries
  // again. An account's directories are made again on every call when they have vanished.
  QCoro::Task<QString> directory();

  // Writes the bytes that `source` gives into a new file named after `name`, synced to disk. A
  // failure after the file's path was chosen deletes the partial file and is passed on.
  QCoro::Task<MaterializedMediaFile> materialize(QString name, ByteSource source);

  // True when nothing is left at `path` afterwards (deleted now or already gone); false when it
  // is not a regular file or could not be deleted. A path outside the directory fails with
  // "Media cache file is outside its directory".
  QCoro::Task<bool> deleteFile(QString path);

  // Gives up the directory and its lock (once; also done on destruction), so that the next cache
  // of the same account may open it.
  void releaseRegistration();

  // Deletes the directory when it was created and holds nothing.
  QCoro::Task<void> removeEmptyDirectory();

  // The path once the directory exists, else empty.
  const QString& createdPath() const { return _created; }

 private:
  QCoro::Task<QString> createDirectory();
  QCoro::Task<QString> openAccountDirectory(QString temporary);
  QString createEphemeralDirectory(const QString& temporary);
  // Makes "velmo-cache-v1" and the account directory private, creating what is missing.
  void ensureAccountDirectories(const QString& temporary) const;
  QString temporaryDirectory() const;

  std::shared_ptr<const platform::AppDirectories> _directories;
  std::optional<QString> _accountKey;
  std::shared_ptr<const Clock> _clock;
  async::SharedFuture<QString> _memo;
  std::optional<async::SharedPromise<void>> _lock;
  QString _created;
  bool _released = false;
};

}  // namespace velmo::chats
