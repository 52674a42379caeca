#pragma once

// The file work under the vault's records: descriptors, directory syncs, the account directory's
// creation and its upkeep when a vault opens, and deleting or setting aside record files. Used by
// LocalVault's background jobs only; nothing here runs on the event loop.

#include "core/storage/local_vault.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <utility>

#include <sys/types.h>
#include <unistd.h>

namespace velmo::storage::vault_files {

// Closes a descriptor on every path out of a scope.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : _fd(fd) {}
  FileDescriptor(FileDescriptor&& other) noexcept : _fd(std::exchange(other._fd, -1)) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (_fd >= 0) ::close(_fd);
  }
  int get() const { return _fd; }
  bool isOpen() const { return _fd >= 0; }
  // Closes now and reports whether the close succeeded (a deferred write error shows here).
  bool close() {
    const int fd = _fd;
    _fd = -1;
    return fd < 0 || ::close(fd) == 0;
  }

 private:
  int _fd;
};

// open(2), retried when a signal interrupts it.
int openRetrying(const QByteArray& path, int flags, mode_t mode = 0);

using Observer = std::shared_ptr<const LocalVault::DurabilityObserver>;

void report(const Observer& observer, LocalVault::DurabilityStep::Kind kind, const QString& path);

// fsync of the directory; FileSystemError "Could not sync local storage directory" when it fails.
void syncDirectory(const QString& directoryPath, const Observer& observer);

// Creates the directory and any missing parent, each private to the user (0700, whatever the
// umask) and synced into its parent at once: a new account's first acknowledged records must not
// vanish with their directory's entry after a power loss, whatever the file system.
void createDirectory(const QString& path, const Observer& observer);

// What a vault does once when it opens an account. `narrow`: the root and the account directory
// are narrowed to their owner when an earlier build (or anything else) left them readable by
// others (file names and sizes give away what is stored). `sweep`: every "<record>.next" left by a
// write that was cut short (a crash, a kill, a power loss) is removed: no write of this process is
// running (the caller holds the account's record chain), and a record file itself is never
// touched. Failures are reported, never thrown: the vault works without this upkeep.
struct AccountUpkeep {
  bool narrow = false;
  bool sweep = false;
};
void openAccountDirectory(const QString& root, const QString& directory, AccountUpkeep upkeep);

// Removes the record files and syncs their directory once afterwards, so that the removals are on
// disk before whatever the caller writes next. True for each file that was there (anything at its
// path). FileSystemError "Could not delete local storage record" for the first that could not be
// removed; those before it stay removed.
QList<bool> deleteRecordFiles(const QString& directory, const QStringList& paths, const Observer& observer);

// True for each path where anything stands (links are not followed).
QList<bool> recordFilesPresent(const QStringList& paths);

// Renames whatever stands at the record's path (a damaged file, a FIFO, a directory) to
// "<file>.damaged", or "<file>.damaged-2" and so on when that name is taken, and syncs the
// directory; nothing is replaced and nothing deleted. Does nothing when nothing is there.
// FileSystemError "Could not set aside local storage record" when the rename fails.
void setAsideRecordFile(const QString& path, const Observer& observer);

}  // namespace velmo::storage::vault_files
