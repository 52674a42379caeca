/*
 * Does the blocking POSIX file work of the media cache: status reads, listings, private writes and
 * deletions. Listing, size reads and tree removal open a directory once and address its entries
 * relative to that descriptor. The deleting functions return 0 or an errno value and count a
 * missing target as done, while the reading and writing ones report failure by throwing
 * FileSystemError.
 */
#include "features/chats/data/media/cache/media_cache_file_system.h"

#include "core/errors/errors.h"
#include "core/platform/directories.h"

#include <QFile>
#include <QStringEncoder>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmo::chats::cachefs {
namespace {

QByteArray native(const QString& path) { return QFile::encodeName(path); }

// The link type can come only from a status read that did not follow links; a followed link shows
// the type of its target.
EntryType typeOf(mode_t mode) {
  if (S_ISREG(mode)) return EntryType::regular;
  if (S_ISDIR(mode)) return EntryType::directory;
  if (S_ISLNK(mode)) return EntryType::link;
  return EntryType::other;
}

EntryStatus fromStat(const struct stat& info) {
  EntryStatus status;
  status.type = typeOf(info.st_mode);
  status.size = qint64(info.st_size);
  // Whole microseconds, the rest of the nanoseconds cut off: 2 s and 1500 ns give 2000001.
  status.modifiedMicros = qint64(info.st_mtim.tv_sec) * 1'000'000 + qint64(info.st_mtim.tv_nsec) / 1000;
  static const uid_t self = ::geteuid();
  status.ownedByUser = info.st_uid == self;
  return status;
}

// Closes the stream on every way out, exceptions included. closedir also closes the descriptor
// given to fdopendir, so that must not be closed separately; a copy would close both twice.
struct DirectoryHandle {
  explicit DirectoryHandle(DIR* dir) : dir(dir) {}
  ~DirectoryHandle() {
    if (dir) ::closedir(dir);
  }
  DirectoryHandle(const DirectoryHandle&) = delete;
  DirectoryHandle& operator=(const DirectoryHandle&) = delete;
  DIR* dir;
};

bool isDotOrDotDot(const char* name) { return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)); }

// Empties and removes the directory open as `fd` below `parent` under `name`.
int removeTreeAt(int parent, const char* name) {
  // O_NOFOLLOW makes the open fail when the name is a symbolic link, so the removal never descends
  // into a link's target.
  const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? 0 : errno;
  DIR* raw = ::fdopendir(fd);
  if (!raw) {
    const int error = errno;
    ::close(fd);
    return error;
  }
  DirectoryHandle dir(raw);
  // The first error is kept and the loop goes on, so one stubborn entry does not keep its siblings
  // from being deleted.
  int firstError = 0;
  while (dirent* entry = ::readdir(dir.dir)) {
    if (isDotOrDotDot(entry->d_name)) continue;
    struct stat info {};
    if (::fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT && !firstError) firstError = errno;
      continue;
    }
    int error = 0;
    if (S_ISDIR(info.st_mode)) {
      error = removeTreeAt(fd, entry->d_name);
    } else if (::unlinkat(fd, entry->d_name, 0) != 0 && errno != ENOENT) {
      error = errno;
    }
    if (error && !firstError) firstError = error;
  }
  // Something is still inside, so removing the directory would fail too and hide the real cause
  // behind a "not empty" error.
  if (firstError) return firstError;
  if (::unlinkat(parent, name, AT_REMOVEDIR) != 0 && errno != ENOENT) return errno;
  return 0;
}

[[noreturn]] void writeFailed(const QString& path) {
  throw FileSystemError(QStringLiteral("Could not write media cache file"), path);
}

}  // namespace

int removeFile(const QString& path) {
  if (::unlink(native(path).constData()) == 0 || errno == ENOENT) return 0;
  return errno;
}

EntryStatus statusOf(const QString& path, bool followLinks) {
  const QByteArray name = native(path);
  struct stat info {};
  const int result = followLinks ? ::stat(name.constData(), &info) : ::lstat(name.constData(), &info);
  if (result != 0) {
    // ENOTDIR means that a parent in the path is not a directory, so nothing can exist there
    // either. Both cases give the default status instead of an exception.
    if (errno == ENOENT || errno == ENOTDIR) return {};
    throw FileSystemError(QStringLiteral("Could not read file status"), path);
  }
  return fromStat(info);
}

std::vector<std::optional<qint64>> regularFileSizes(const QStringList& paths) {
  std::vector<std::optional<qint64>> sizes;
  sizes.reserve(size_t(paths.size()));
  QString openDirectory;
  int dirFd = -1;
  // Each name is encoded into this one buffer: a cache of a thousand files is refreshed every
  // minute, and its run costs little more than the status reads themselves.
  QStringEncoder encoder(QStringEncoder::System);
  QByteArray name;
  for (const QString& path : paths) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QStringView directory = slash > 0 ? QStringView(path).left(slash) : QStringView(u"/");
    // Neighbouring paths in one directory share its descriptor. After a failed open the next path
    // tries again, so the errno checked below comes from that path's own attempt.
    if (dirFd < 0 || directory != openDirectory) {
      if (dirFd >= 0) ::close(dirFd);
      openDirectory = directory.toString();
      dirFd = ::open(native(openDirectory).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    // For "/tmp/c/x.png" the last slash is at 6, which gives the directory "/tmp/c" and the name
    // "x.png".
    const QStringView fileName = QStringView(path).mid(slash + 1);
    // The extra byte holds the terminating NUL that fstatat needs.
    name.resize(encoder.requiredSpace(fileName.size()) + 1);
    char* end = encoder.appendToBuffer(name.data(), fileName);
    *end = '\0';
    struct stat info {};
    const bool found = dirFd >= 0 && ::fstatat(dirFd, name.constData(), &info, 0) == 0;
    if (!found && errno != ENOENT && errno != ENOTDIR) {
      if (dirFd >= 0) ::close(dirFd);
      throw FileSystemError(QStringLiteral("Could not read file status"), path);
    }
    // Each path gets exactly one result, empty for a missing file or one that is not regular, so
    // callers can match results to paths by index.
    sizes.push_back(found && S_ISREG(info.st_mode) ? std::optional<qint64>(info.st_size) : std::nullopt);
  }
  if (dirFd >= 0) ::close(dirFd);
  return sizes;
}

std::optional<std::vector<DirectoryEntry>> listDirectory(const QString& path) {
  const QByteArray name = native(path);
  const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return std::nullopt;
    throw FileSystemError(QStringLiteral("Could not list directory"), path);
  }
  DIR* raw = ::fdopendir(fd);
  if (!raw) {
    ::close(fd);
    throw FileSystemError(QStringLiteral("Could not list directory"), path);
  }
  DirectoryHandle dir(raw);
  std::vector<DirectoryEntry> entries;
  // readdir returns null both at the end and on an error; only errno tells them apart, and it does
  // not reset errno itself.
  errno = 0;
  while (dirent* entry = ::readdir(dir.dir)) {
    if (isDotOrDotDot(entry->d_name)) continue;
    struct stat info {};
    if (::fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
      // Gone between listing and looking at it.
      if (errno == ENOENT) continue;
      throw FileSystemError(QStringLiteral("Could not read file status"), path);
    }
    entries.push_back({QFile::decodeName(entry->d_name), fromStat(info)});
    errno = 0;
  }
  if (errno != 0) throw FileSystemError(QStringLiteral("Could not list directory"), path);
  // readdir promises no order, so sorting makes the result repeatable.
  std::sort(entries.begin(), entries.end(), [](const DirectoryEntry& a, const DirectoryEntry& b) { return a.name < b.name; });
  return entries;
}

void writeNewPrivateFile(const QString& path, QByteArrayView bytes) {
  const std::unique_ptr<QFile> file = platform::createExclusivePrivateFile(path);
  // The order matters: flush hands Qt's buffer to the system, and fsync can only sync what has
  // arrived there. A short write stops the chain at once.
  const bool written = file->write(bytes.data(), bytes.size()) == bytes.size() && file->flush() &&
                       ::fsync(file->handle()) == 0;
  // Closing can fail as well, so the error is checked after it. On any failure the partial file is
  // deleted before the exception leaves.
  file->close();
  if (!written || file->error() != QFileDevice::NoError) {
    ::unlink(native(path).constData());
    writeFailed(path);
  }
}

void replaceFile(const QString& target, const QString& next, QByteArrayView bytes) {
  const QByteArray nextName = native(next);
  // The new file is created exclusively, so a leftover under this name would block the write.
  if (::unlink(nextName.constData()) != 0 && errno != ENOENT) writeFailed(next);
  writeNewPrivateFile(next, bytes);
  // rename swaps the file in one step: a reader opening the target finds the old content or the
  // complete new one. Both paths must be on the same file system; on failure the target keeps its
  // old content.
  if (::rename(nextName.constData(), native(target).constData()) != 0) {
    ::unlink(nextName.constData());
    writeFailed(target);
  }
}

int removeTree(const QString& path) { return removeTreeAt(AT_FDCWD, native(path).constData()); }

}  // namespace velmo::chats::cachefs
