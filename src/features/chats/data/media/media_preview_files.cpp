/*
 * Puts media bytes into a file on disk that a player can open, and deletes it again when its
 * holder is released. Preparing runs three worker steps in a fixed order: sweep old directories,
 * make a new one, write the file into it. The process-wide set of directories in use ties the two
 * halves together: preparing adds a directory, and a release or a failed write takes it out. The
 * sweep works from a copy of that set, so it passes over files that another instance still holds.
 */
#include "features/chats/data/media/media_preview_files.h"

#include "core/async/worker.h"
#include "core/platform/directories.h"
#include "features/chats/data/media/attachment_import_errors.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QTemporaryDir>

#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace velmo::chats {
namespace {

// Guards the set returned by activeSet(). That function takes no lock itself, so its reference may
// be used only while this mutex is held.
QMutex activeMutex;
QSet<QString>& activeSet() {
  static QSet<QString> active;
  return active;
}

// Called from coroutines and not from the worker steps. Inserting a directory twice or removing an
// absent one changes nothing.
void setActive(const QString& directory, bool active) {
  QMutexLocker lock(&activeMutex);
  if (active) {
    activeSet().insert(directory);
  } else {
    activeSet().remove(directory);
  }
}

// encodeName gives the bytes Qt itself uses for file names, so both libraries name the same entry.
std::filesystem::path nativePath(const QString& path) { return std::filesystem::path(QFile::encodeName(path).toStdString()); }

// Removes a directory with its contents without following links; the error, if any.
std::error_code removeTree(const QString& directory) {
  std::error_code error;
  std::filesystem::remove_all(nativePath(directory), error);
  return error;
}

// Deletes the expired preview directories directly in `temporary`. Runs in a worker. Other
// processes of this user use the directory too: entries that vanish meanwhile are passed over.
void removeExpired(const QString& temporary, qint64 cutoffMs, const QSet<QString>& active) {
  std::error_code error;
  std::filesystem::directory_iterator entry(nativePath(temporary), error);
  // A missing temporary directory has nothing to sweep; makeDirectory creates it afterwards.
  if (error == std::errc::no_such_file_or_directory) return;
  // increment(error) reports a listing failure through `error` instead of throwing its own
  // exception. The loop then ends and the check below it throws.
  for (; !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
    const QString path = QFile::decodeName(entry->path().c_str());
    const QFileInfo info(path);
    if (!info.fileName().startsWith(TemporaryMediaPreviewFiles::kDirectoryPrefix)) continue;
    std::error_code statusError;
    const std::filesystem::file_status status = entry->symlink_status(statusError);
    if (statusError == std::errc::no_such_file_or_directory) continue;
    if (statusError) throw FileSystemError(QStringLiteral("Could not read file status"), path);
    if (!std::filesystem::is_directory(status)) continue;  // links are never followed
    // The set holds the absolute paths made by makeDirectory, so the comparison needs the absolute
    // form too.
    if (active.contains(info.absoluteFilePath())) continue;
    // The entry may have vanished since its status was read, hence the second check. A time equal
    // to the cutoff already counts as expired.
    if (!info.exists() || info.lastModified().toMSecsSinceEpoch() > cutoffMs) continue;
    // A failed removal is only logged, so one stuck directory does not keep new media from being
    // prepared.
    if (const std::error_code removal = removeTree(info.absoluteFilePath())) {
      qDebug().noquote() << "Expired media preview is in use:" << removal.value();
    }
  }
  if (error) throw FileSystemError(QStringLiteral("Could not list directory"), temporary);
}

// Makes the private directory (the temporary directory too when it is missing). Runs in a worker.
QString makeDirectory(const QString& temporary) {
  if (!QFileInfo::exists(temporary)) platform::createPrivateDirectory(temporary);
  QTemporaryDir directory(temporary + QLatin1Char('/') + TemporaryMediaPreviewFiles::kDirectoryPrefix +
                          QStringLiteral("XXXXXX"));  // mkdtemp: new, unique, 0700
  if (!directory.isValid()) throw FileSystemError(QStringLiteral("Could not create directory"), temporary);
  // Without this the QTemporaryDir would delete the new directory when this function returns.
  directory.setAutoRemove(false);
  return QFileInfo(directory.path()).absoluteFilePath();
}

// Writes the bytes, flushed to the disk. Runs in a worker.
void writePreview(const QString& path, const QByteArray& bytes) {
  std::unique_ptr<QFile> file = platform::createExclusivePrivateFile(path);
  // The order matters: flush hands Qt's own buffer to the system, and only then can fsync bring
  // those bytes to the disk. A short write counts as a failure.
  if (file->write(bytes) != bytes.size() || !file->flush() || ::fsync(file->handle()) != 0) {
    throw FileSystemError(QStringLiteral("Could not write file"), path);
  }
}

// Holds one prepared file. The owner has to call release, because destruction deletes nothing and
// leaves the directory in the active set.
class TemporaryPreviewFile final : public MediaPreviewFile {
 public:
  TemporaryPreviewFile(QString directory, QString file) : _directory(std::move(directory)), _file(std::move(file)) {}
  ~TemporaryPreviewFile() override = default;

  QString path() const override { return _file; }
  QCoro::Task<void> release() override {
    // The first call starts the deletion and later calls share its result, a failure included. No
    // lock guards this test, so calls must not overlap on different threads.
    if (!_released.isValid()) _released = async::share(deleteDirectory(_directory));
    const async::SharedFuture<void> released = _released;
    co_await released;
  }

 private:
  // Static, with its own copy of the path, so a running deletion reads no member of the holder.
  static QCoro::Task<void> deleteDirectory(QString directory) {
    auto remove = [directory] { return removeTree(directory); };
    const std::error_code error = co_await async::runInWorker(std::move(remove));
    setActive(directory, false);  // also after a failed deletion: the next sweep takes it
    if (error) throw FileSystemError(QStringLiteral("Could not delete directory"), directory);
  }

  QString _directory;
  QString _file;
  async::SharedFuture<void> _released;
};

}  // namespace

TemporaryMediaPreviewFiles::TemporaryMediaPreviewFiles(std::function<QString()> temporaryDirectory,
                                                       std::shared_ptr<const Clock> clock, qint64 lifetimeMicroseconds)
    : _temporaryDirectory(std::move(temporaryDirectory)), _clock(std::move(clock)), _lifetime(lifetimeMicroseconds) {}

// The copy is made before the lock is let go, so the caller can read it without the mutex.
QSet<QString> TemporaryMediaPreviewFiles::activeDirectories() {
  QMutexLocker lock(&activeMutex);
  return activeSet();
}

QCoro::Task<MediaPreviewFilePtr> TemporaryMediaPreviewFiles::prepare(QByteArray bytes) {
  const QString temporary = QFileInfo(_temporaryDirectory()).absoluteFilePath();
  // File times are compared in milliseconds. With the default lifetime and a clock at 100,000,000
  // ms, the cutoff is 13,600,000 ms.
  const qint64 cutoffMs = _clock->now().addMicroseconds(-_lifetime).millisecondsSinceEpoch();
  auto sweep = [temporary, cutoffMs, active = activeDirectories()] { removeExpired(temporary, cutoffMs, active); };
  co_await async::runInWorker(std::move(sweep));

  auto create = [temporary] { return makeDirectory(temporary); };
  const QString directory = co_await async::runInWorker(std::move(create));
  // The directory is entered before the file is written, so a later sweep passes over it even
  // during a long write.
  setActive(directory, true);
  const QString file = directory + QLatin1Char('/') + kFileName;

  // co_await is not allowed inside a catch block, so the error is kept here and the cleanup
  // follows after it.
  std::exception_ptr failure;
  try {
    auto write = [file, bytes = std::move(bytes)] { writePreview(file, bytes); };
    co_await async::runInWorker(std::move(write));
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) co_return std::make_shared<TemporaryPreviewFile>(directory, file);

  setActive(directory, false);
  auto remove = [directory] { return removeTree(directory); };
  const std::error_code removal = co_await async::runInWorker(std::move(remove));
  if (!removal) std::rethrow_exception(failure);
  throw AttachmentImportException(
      AttachmentImportFailure::read, failure,
      {std::make_exception_ptr(FileSystemError(QStringLiteral("Could not delete directory"), directory))});
}

}  // namespace velmo::chats
