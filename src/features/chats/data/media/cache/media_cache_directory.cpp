#include "features/chats/data/media/cache/media_cache_directory.h"

#include "core/async/worker.h"
#include "core/errors/errors.h"
#include "features/chats/data/media/cache/media_cache_file_system.h"
#include "features/chats/data/media/cache/media_cache_names.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLoggingCategory>
#include <QSet>
#include <QTemporaryDir>

namespace velmo::chats {
namespace {

Q_LOGGING_CATEGORY(lcMediaCache, "velmo.media.cache")

// What the caches of this process hold: the directories in use (which no sweep may take) and the
// lock of each account directory. Made once and never destroyed, so that no waiter is woken
// while the process ends.
struct ProcessDirectories {
  QSet<QString> active;
  QHash<QString, async::SharedPromise<void>> locks;
};

ProcessDirectories& processDirectories() {
  static auto* const directories = new ProcessDirectories;
  return *directories;
}

QString cleanAbsolute(const QString& path) { return QDir::cleanPath(QDir(path).absolutePath()); }

QString errorCodeText(int code) { return code ? QString::number(code) : QStringLiteral("null"); }

// Deletes the directories of earlier runs without an account that nobody in this process uses
// and that were last modified at or before `cutoffMicros`. A directory that cannot be deleted
// is left for a later sweep.
void removeExpiredDirectories(const QString& temporary, const QSet<QString>& active, qint64 cutoffMicros) {
  const auto entries = cachefs::listDirectory(temporary);
  if (!entries) return;
  for (const cachefs::DirectoryEntry& entry : *entries) {
    if (!entry.name.startsWith(kEphemeralMediaCachePrefix)) continue;
    // Only real directories of this user: a link or another user's directory is not ours.
    if (entry.status.type != cachefs::EntryType::directory || !entry.status.ownedByUser) continue;
    const QString path = cleanAbsolute(temporary + QLatin1Char('/') + entry.name);
    if (active.contains(path) || entry.status.modifiedMicros > cutoffMicros) continue;
    if (const int error = cachefs::removeTree(path)) {
      qCDebug(lcMediaCache).noquote() << QStringLiteral("Expired media cache is in use: ") + errorCodeText(error);
    }
  }
}

}  // namespace

MediaCacheDirectory::MediaCacheDirectory(std::shared_ptr<const platform::AppDirectories> directories,
                                         std::optional<QString> accountKey, std::shared_ptr<const Clock> clock)
    : _directories(std::move(directories)), _accountKey(std::move(accountKey)), _clock(std::move(clock)) {}

MediaCacheDirectory::~MediaCacheDirectory() { releaseRegistration(); }

QString MediaCacheDirectory::temporaryDirectory() const { return cleanAbsolute(_directories->temporaryDirectory()); }

QCoro::Task<QString> MediaCacheDirectory::directory() {
  const auto self = shared_from_this();
  if (!_memo.isValid()) _memo = async::share(createDirectory());
  const async::SharedFuture<QString> memo = _memo;
  std::exception_ptr error;
  QString path;
  try {
    path = co_await memo;
    if (!isEphemeral()) ensureAccountDirectories(temporaryDirectory());
  } catch (...) {
    error = std::current_exception();
  }
  if (error) {
    if (_memo == memo) _memo = {};
    std::rethrow_exception(error);
  }
  co_return path;
}

QCoro::Task<QString> MediaCacheDirectory::createDirectory() {
  const auto self = shared_from_this();
  const QString temporary = temporaryDirectory();
  const QSet<QString> active = processDirectories().active;
  const qint64 cutoff = _clock->now().microsecondsSinceEpoch() - kSweepAgeSeconds * 1'000'000;
  auto sweep = [temporary, active, cutoff] { removeExpiredDirectories(temporary, active, cutoff); };
  co_await async::runInWorker(std::move(sweep));
  if (_released) throw StateError(QStringLiteral("Media cache is disposed"));
  if (isEphemeral()) co_return createEphemeralDirectory(temporary);
  co_return co_await openAccountDirectory(temporary);
}

QString MediaCacheDirectory::createEphemeralDirectory(const QString& temporary) {
  // The temporary directory itself is taken as it is; only a missing one is made.
  if (cachefs::statusOf(temporary, true).type == cachefs::EntryType::missing) {
    platform::createPrivateDirectory(temporary);
  }
  QTemporaryDir created(temporary + QLatin1Char('/') + kEphemeralMediaCachePrefix + QStringLiteral("XXXXXX"));
  if (!created.isValid()) {
    throw FileSystemError(QStringLiteral("Could not create directory"), temporary);
  }
  created.setAutoRemove(false);
  // QTemporaryDir makes it 0700 already; say so explicitly for every platform.
  const QString path = cleanAbsolute(created.path());
  platform::createPrivateDirectory(path, temporary);
  processDirectories().active.insert(path);
  _created = path;
  return path;
}

void MediaCacheDirectory::ensureAccountDirectories(const QString& temporary) const {
  const QString path =
      temporary + QLatin1Char('/') + kMediaCacheRootName + QLatin1Char('/') + mediaCacheAccountDirectoryName(*_accountKey);
  try {
    // Both levels below the temporary directory must be private directories of this user.
    platform::createPrivateDirectory(path, temporary);
  } catch (const FileSystemError& error) {
    if (error.message() == QLatin1String("Directory is not private")) {
      throw FileSystemError(QStringLiteral("Unsafe media cache directory"));
    }
    throw;
  }
}

QCoro::Task<QString> MediaCacheDirectory::openAccountDirectory(QString temporary) {
  const auto self = shared_from_this();
  ensureAccountDirectories(temporary);
  const QString path = cleanAbsolute(temporary + QLatin1Char('/') + kMediaCacheRootName + QLatin1Char('/') +
                                     mediaCacheAccountDirectoryName(*_accountKey));
  // Another cache of this account in this process still holds it: wait until it lets go.
  for (;;) {
    const auto held = processDirectories().locks.constFind(path);
    if (held == processDirectories().locks.cend()) break;
    const async::SharedFuture<void> released = held->future();
    co_await released;
  }
  if (_released) throw StateError(QStringLiteral("Media cache is disposed"));
  async::SharedPromise<void> lock;
  processDirectories().locks.insert(path, lock);
  processDirectories().active.insert(path);
  _lock = std::move(lock);
  _created = path;
  co_return path;
}

QCoro::Task<MaterializedMediaFile> MediaCacheDirectory::materialize(QString name, ByteSource source) {
  const auto self = shared_from_this();
  const QString directoryPath = co_await directory();
  const QString path = directoryPath + QLatin1Char('/') + newMediaCacheFileName(name);
  std::exception_ptr error;
  qint64 written = 0;
  try {
    const QByteArray bytes = co_await source();
    auto write = [path, bytes] { cachefs::writeNewPrivateFile(path, bytes); };
    co_await async::runInWorker(std::move(write));
    written = bytes.size();
  } catch (...) {
    error = std::current_exception();
  }
  if (error) {
    try {
      co_await deleteFile(path);
    } catch (...) {
      // The failure of the write is the one to report.
    }
    std::rethrow_exception(error);
  }
  co_return MaterializedMediaFile{written, path};
}

QCoro::Task<bool> MediaCacheDirectory::deleteFile(QString path) {
  const auto self = shared_from_this();
  const QString directoryPath = co_await directory();
  if (cleanAbsolute(QFileInfo(path).absolutePath()) != directoryPath) {
    throw FileSystemError(QStringLiteral("Media cache file is outside its directory"));
  }
  int error = 0;
  try {
    const cachefs::EntryStatus status = cachefs::statusOf(path, true);
    if (status.type == cachefs::EntryType::missing) co_return true;
    if (status.type != cachefs::EntryType::regular) co_return false;
    error = cachefs::removeFile(path);
    if (!error) co_return true;
  } catch (const FileSystemError&) {
    // Its status could not be read.
  }
  qCDebug(lcMediaCache).noquote() << QStringLiteral("Media cache file is in use: ") + errorCodeText(error);
  co_return false;
}

void MediaCacheDirectory::releaseRegistration() {
  if (_released) return;
  _released = true;
  if (_created.isEmpty()) return;
  ProcessDirectories& process = processDirectories();
  process.active.remove(_created);
  if (!_lock) return;
  const auto held = process.locks.find(_created);
  if (held != process.locks.end() && held->future() == _lock->future()) {
    process.locks.erase(held);
    _lock->setValue();
  }
  _lock.reset();
}

QCoro::Task<void> MediaCacheDirectory::removeEmptyDirectory() {
  if (_created.isEmpty()) co_return;
  // rmdir removes only an empty directory: one that still holds a file is left for a later sweep.
  QDir().rmdir(_created);
}

}  // namespace velmo::chats
