/*
 * Does the blocking file-system work around sealed records: it prepares directories, and deletes,
 * probes or sets aside record files. Nothing is kept between calls; callers pass full paths and an
 * observer. Creating, deleting and setting aside end in a directory sync, which is reported only
 * once it has succeeded. Those operations throw FileSystemError, while upkeep hands its failures
 * to ErrorReporter or skips them, so that they do not fail the job.
 */
#include "core/storage/vault_files.h"

#include "core/errors/errors.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace velmo::storage::vault_files {
namespace {

const QString kTemporarySuffix = QStringLiteral(".next");
const QString kUpkeep = QStringLiteral("local storage upkeep");

// Narrows an existing directory to its owner when anyone else may list or enter it.
void narrowToOwner(const QString& path) {
  // The mode is read and changed through one descriptor, so both steps concern the same directory
  // even if the path is renamed in between.
  FileDescriptor directory(openRetrying(QFile::encodeName(path), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!directory.isOpen()) return;  // not there yet: it is created private
  struct stat info {};
  if (::fstat(directory.get(), &info) != 0) return;
  if ((info.st_mode & 077) == 0) return;
  // Clears the group and other bits and keeps the rest: 0755 becomes 0700, and 02750 becomes
  // 02700.
  if (::fchmod(directory.get(), info.st_mode & 07700) != 0) {
    ErrorReporter::report(FileSystemError(QStringLiteral("Could not make local storage private"), path), kUpkeep);
  }
}

// Removes every "*.next" entry of the directory that is not itself a directory.
void removeInterruptedWrites(const QString& path) {
  DIR* dir = ::opendir(QFile::encodeName(path).constData());
  if (!dir) return;
  const int dirFd = ::dirfd(dir);
  bool failed = false;
  while (const dirent* entry = ::readdir(dir)) {
    const QString name = QFile::decodeName(entry->d_name);
    if (!name.endsWith(kTemporarySuffix) || name == kTemporarySuffix) continue;
    struct stat info {};
    // Links are not followed, so a link to a directory is not taken for a directory and is itself
    // removed.
    if (::fstatat(dirFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(info.st_mode)) continue;
    if (::unlinkat(dirFd, entry->d_name, 0) != 0 && errno != ENOENT) failed = true;
  }
  ::closedir(dir);
  if (failed) {
    ErrorReporter::report(FileSystemError(QStringLiteral("Could not remove an interrupted local storage write"), path),
                          kUpkeep);
  }
}

bool renameWithoutReplacing(const QByteArray& from, const QByteArray& to) {
#ifdef RENAME_NOREPLACE
  if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0) return true;
  // These two errors mean that the flag or the call is unsupported; others, such as EEXIST, go
  // back to the caller in errno.
  if (errno != EINVAL && errno != ENOSYS) return false;
#endif
  // A file system without the flag: checked first, which only a concurrent writer could defeat,
  // and nothing else writes these names.
  struct stat info {};
  if (::lstat(to.constData(), &info) == 0) {
    // Set by hand because lstat succeeded; setAsideRecordFile tries its next name only on EEXIST.
    errno = EEXIST;
    return false;
  }
  return ::rename(from.constData(), to.constData()) == 0;
}

}  // namespace

int openRetrying(const QByteArray& path, int flags, mode_t mode) {
  int fd;
  do {
    fd = ::open(path.constData(), flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

void report(const Observer& observer, LocalVault::DurabilityStep::Kind kind, const QString& path) {
  // The pointer may be set and still hold an empty function, which would throw when called.
  if (observer && *observer) (*observer)(LocalVault::DurabilityStep{kind, path});
}

void syncDirectory(const QString& directoryPath, const Observer& observer) {
  FileDescriptor directory(openRetrying(QFile::encodeName(directoryPath), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!directory.isOpen() || ::fsync(directory.get()) != 0) {
    throw FileSystemError(QStringLiteral("Could not sync local storage directory"), directoryPath);
  }
  report(observer, LocalVault::DurabilityStep::Kind::directorySynced, directoryPath);
}

void createDirectory(const QString& path, const Observer& observer) {
  const QByteArray encoded = QFile::encodeName(path);
  struct stat info {};
  if (::stat(encoded.constData(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return;
    throw FileSystemError(QStringLiteral("Could not create directory"), path);
  }
  if (errno != ENOENT) throw FileSystemError(QStringLiteral("Could not create directory"), path);
  const QString parent = QFileInfo(path).path();
  // Ancestors come first: with only /a present, /a/b/c makes b and syncs /a, then makes c and
  // syncs /a/b.
  if (parent != path) createDirectory(parent, observer);
  // mkdir applies the umask to the mode, which can only narrow 0700 further.
  if (::mkdir(encoded.constData(), 0700) != 0 && errno != EEXIST) {
    throw FileSystemError(QStringLiteral("Could not create directory"), path);
  }
  // Also runs after EEXIST, since whoever created the directory may not have synced its entry yet.
  syncDirectory(parent, observer);
}

void openAccountDirectory(const QString& root, const QString& directory, AccountUpkeep upkeep) {
  if (upkeep.narrow) {
    narrowToOwner(root);
    narrowToOwner(directory);
  }
  // Must not overlap a write in this directory: the sweep cannot tell a live ".next" file from an
  // abandoned one.
  if (upkeep.sweep) removeInterruptedWrites(directory);
}

// Results match the paths by index; a path listed twice gives true, then false.
QList<bool> deleteRecordFiles(const QString& directory, const QStringList& paths, const Observer& observer) {
  QList<bool> removed;
  removed.reserve(paths.size());
  bool any = false;
  for (const QString& path : paths) {
    if (::unlink(QFile::encodeName(path).constData()) == 0) {
      removed.append(true);
      any = true;
    } else if (errno == ENOENT) {
      removed.append(false);
    } else {
      // Makes the earlier removals durable before failing: if the second of three paths fails, the
      // first is gone and the third is untouched.
      if (any) syncDirectory(directory, observer);
      throw FileSystemError(QStringLiteral("Could not delete local storage record"), path);
    }
  }
  if (any) syncDirectory(directory, observer);
  return removed;
}

QList<bool> recordFilesPresent(const QStringList& paths) {
  QList<bool> present;
  present.reserve(paths.size());
  for (const QString& path : paths) {
    struct stat info {};
    // A dangling link counts as present, and any lstat failure counts as absent, not just a
    // missing file.
    present.append(::lstat(QFile::encodeName(path).constData(), &info) == 0);
  }
  return present;
}

void setAsideRecordFile(const QString& path, const Observer& observer) {
  const QByteArray from = QFile::encodeName(path);
  struct stat info {};
  if (::lstat(from.constData(), &info) != 0) {
    if (errno == ENOENT) return;
    throw FileSystemError(QStringLiteral("Could not set aside local storage record"), path);
  }
  // With "x.bin.damaged" taken, the second attempt uses "x.bin.damaged-2"; the search gives up
  // after "-1000".
  for (int attempt = 1;; ++attempt) {
    QString aside = path + QStringLiteral(".damaged");
    if (attempt > 1) aside += QLatin1Char('-') + QString::number(attempt);
    if (renameWithoutReplacing(from, QFile::encodeName(aside))) break;
    if (errno != EEXIST || attempt >= 1000) {
      throw FileSystemError(QStringLiteral("Could not set aside local storage record"), path);
    }
  }
  syncDirectory(QFileInfo(path).path(), observer);
}

}  // namespace velmo::storage::vault_files
