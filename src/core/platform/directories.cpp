#include "core/platform/directories.h"

#include "core/errors/errors.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace velmo::platform {
namespace {

constexpr QFileDevice::Permissions kPrivateDirectory =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
constexpr QFileDevice::Permissions kPrivateFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

[[noreturn]] void notPrivate(const QString& path) {
  throw FileSystemError(QStringLiteral("Directory is not private"), path);
}

[[noreturn]] void couldNotCreate(const QString& path) {
  throw FileSystemError(QStringLiteral("Could not create directory"), path);
}

#ifdef Q_OS_UNIX
// Checks an existing entry that must be our private directory, and takes group and other
// permissions away from it. Returns false when nothing exists at `path`.
bool makeExistingPrivate(const QString& path) {
  const QByteArray native = QFile::encodeName(path);
  struct stat info {};
  if (::lstat(native.constData(), &info) != 0) {
    if (errno == ENOENT) return false;
    couldNotCreate(path);
  }
  if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) notPrivate(path);
  if ((info.st_mode & 07777) != 0700 && ::chmod(native.constData(), 0700) != 0) notPrivate(path);
  return true;
}

// Creates one directory with mode 0700 or, when something appeared there meanwhile, checks it.
void createOnePrivate(const QString& path) {
  const QByteArray native = QFile::encodeName(path);
  if (::mkdir(native.constData(), 0700) == 0) {
    // The process mask can only take permissions away; make the mode exactly 0700.
    if (::chmod(native.constData(), 0700) != 0) couldNotCreate(path);
    return;
  }
  if (errno != EEXIST || !makeExistingPrivate(path)) couldNotCreate(path);
}

bool existsOrLink(const QString& path) {
  struct stat info {};
  return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}
#else
bool makeExistingPrivate(const QString& path) {
  const QFileInfo info(path);
  if (!info.exists() && !info.isSymLink()) return false;
  if (info.isSymLink() || !info.isDir()) notPrivate(path);
  if (!QFile::setPermissions(path, kPrivateDirectory)) notPrivate(path);
  return true;
}

void createOnePrivate(const QString& path) {
  if (QDir().mkdir(path, kPrivateDirectory)) return;
  if (!makeExistingPrivate(path)) couldNotCreate(path);
}

bool existsOrLink(const QString& path) {
  const QFileInfo info(path);
  return info.exists() || info.isSymLink();
}
#endif

// Whether `path` lies strictly below `base` (both clean and absolute).
bool isBelow(const QString& path, const QString& base) {
  if (base.isEmpty()) return false;
  const QString prefix = base.endsWith(QLatin1Char('/')) ? base : base + QLatin1Char('/');
  return path.startsWith(prefix) && path.size() > prefix.size();
}

}  // namespace

QString PlatformDirectories::applicationSupportDirectory() const {
  return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

QString PlatformDirectories::temporaryDirectory() const {
#ifdef Q_OS_LINUX
  const QString path = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
  if (path.isEmpty()) throw FileSystemError(QStringLiteral("No temporary directory"));
  // The cache directory itself is the user's and is taken as it is; the application's folders
  // below it are made private.
  createPrivateDirectory(path, QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation));
  return QDir::cleanPath(path);
#else
  return QStandardPaths::writableLocation(QStandardPaths::TempLocation);
#endif
}

FakeDirectories::FakeDirectories(QString root) : _root(std::move(root)) {}

QString FakeDirectories::applicationSupportDirectory() const {
  return QDir(_root).filePath(QStringLiteral("application-support"));
}

QString FakeDirectories::temporaryDirectory() const { return QDir(_root).filePath(QStringLiteral("temporary")); }

void createPrivateDirectory(const QString& path, const QString& trustedBase) {
  if (path.isEmpty()) throw ArgumentError(QStringLiteral("Directory path must not be empty"), QStringLiteral("path"));
  const QString target = QDir::cleanPath(QDir(path).absolutePath());
  const QString base = trustedBase.isEmpty() ? QString() : QDir::cleanPath(QDir(trustedBase).absolutePath());
  // The base is taken as it is (a directory the user shares, or one made private elsewhere).
  if (!base.isEmpty() && !isBelow(target, base)) {
    throw ArgumentError(QStringLiteral("Directory must lie below its trusted base"), QStringLiteral("path"));
  }

  // Every ancestor from the top down, then the target itself.
  QStringList chain;
  for (QString current = target;; current = QFileInfo(current).path()) {
    chain.prepend(current);
    const QString parent = QFileInfo(current).path();
    if (parent == current || parent.isEmpty()) break;
  }

  for (const QString& entry : std::as_const(chain)) {
    const bool isTarget = entry == target;
    const bool mustBePrivate = isTarget || isBelow(entry, base);
    if (mustBePrivate) {
      if (!makeExistingPrivate(entry)) createOnePrivate(entry);
    } else if (!existsOrLink(entry)) {
      // A missing directory on the way is ours to create, and private like the rest.
      createOnePrivate(entry);
    }
  }
}

std::unique_ptr<QFile> createExclusivePrivateFile(const QString& path) {
  if (path.isEmpty()) throw ArgumentError(QStringLiteral("File path must not be empty"), QStringLiteral("path"));
  auto file = std::make_unique<QFile>(path);
  // NewOnly creates with O_EXCL: an existing file or a symbolic link (even a dangling one) at the
  // path makes the open fail instead of being followed.
  if (!file->open(QIODevice::ReadWrite | QIODevice::NewOnly, kPrivateFile)) {
    if (existsOrLink(path)) throw FileSystemError(QStringLiteral("File already exists"), path);
    throw FileSystemError(QStringLiteral("Could not create file"), path);
  }
  // The process mask can only take permissions away; make the mode exactly 0600.
  if (!file->setPermissions(kPrivateFile)) {
    file->close();
    file->remove();
    throw FileSystemError(QStringLiteral("Could not create file"), path);
  }
  return file;
}

}  // namespace velmo::platform
