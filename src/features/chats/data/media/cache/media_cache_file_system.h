#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// The plain file operations of the media cache. They block: run them in a worker when they may
// take long (writing, syncing, listing many files). Failures other than a missing entry throw
// FileSystemError.
namespace velmo::chats::cachefs {

enum class EntryType { missing, regular, directory, link, other };

struct EntryStatus {
  EntryType type = EntryType::missing;
  qint64 size = 0;
  qint64 modifiedMicros = 0;  // since the Unix epoch
  bool ownedByUser = false;   // owned by the user this process runs as
};

// The status of `path`; symbolic links are followed unless `followLinks` is false. A missing
// entry (or a missing directory on the way) is `missing`.
EntryStatus statusOf(const QString& path, bool followLinks);

// The size of each path that is a regular file (links followed), none for anything else or
// nothing. Paths in one directory are looked up relative to it, one directory opened per run.
std::vector<std::optional<qint64>> regularFileSizes(const QStringList& paths);

struct DirectoryEntry {
  QString name;
  EntryStatus status;  // of the entry itself, links not followed
};

// The entries of a directory (without "." and ".."), sorted by name; none when the directory
// does not exist.
std::optional<std::vector<DirectoryEntry>> listDirectory(const QString& path);

// Creates `path` as a new private file (never over an existing entry or through a link), writes
// the bytes and syncs them to disk. A partial file is deleted before the failure is passed on.
void writeNewPrivateFile(const QString& path, QByteArrayView bytes);

// Replaces `target` as a whole: writes the bytes to a new private file at `next` (deleting a
// regular file left there before), syncs it and renames it over `target`, so that a reader sees
// the old or the new content, never a mix.
void replaceFile(const QString& target, const QString& next, QByteArrayView bytes);

// Deletes a directory and everything in it without following links. 0 when it is gone, else the
// operating system's error code of the first failure.
int removeTree(const QString& path);

// Deletes the file (or link) at `path`. 0 when it is gone, else the operating system's error code.
int removeFile(const QString& path);

}  // namespace velmo::chats::cachefs
