#include "core/platform/temporary_files.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>

#include <sys/stat.h>
#include <unistd.h>

namespace velmo::platform {
namespace {

QString cleanAbsolute(const QString& path) { return QDir::cleanPath(QDir(path).absolutePath()); }

// Claims are made on the GUI thread and read by sweeps in workers. Made once and never destroyed,
// so that a sweep still running while the process ends finds them.
struct Claims {
  QMutex mutex;
  QSet<QString> paths;
};

Claims& claims() {
  static auto* const held = new Claims;
  return *held;
}

bool isClaimed(const QString& path) {
  Claims& held = claims();
  QMutexLocker lock(&held.mutex);
  return held.paths.contains(path);
}

}  // namespace

void claimTemporaryFile(const QString& path) {
  Claims& held = claims();
  QMutexLocker lock(&held.mutex);
  held.paths.insert(cleanAbsolute(path));
}

void releaseTemporaryFile(const QString& path) {
  Claims& held = claims();
  QMutexLocker lock(&held.mutex);
  held.paths.remove(cleanAbsolute(path));
}

void removeExpiredTemporaryFiles(const QString& directory, const std::function<bool(const QString& name)>& owned,
                                 qint64 cutoffMicros) {
  const QString root = cleanAbsolute(directory);
  const QStringList names = QDir(root).entryList(QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
  for (const QString& name : names) {
    if (!owned(name)) continue;
    const QString path = root + QLatin1Char('/') + name;
    struct stat info {};
    // lstat: a link is never followed, and never counts as a file of ours.
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) continue;
    if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) continue;
    const qint64 modifiedMicros = qint64(info.st_mtim.tv_sec) * 1'000'000 + info.st_mtim.tv_nsec / 1'000;
    if (modifiedMicros > cutoffMicros || isClaimed(path)) continue;
    ::unlink(QFile::encodeName(path).constData());
  }
}

}  // namespace velmo::platform
