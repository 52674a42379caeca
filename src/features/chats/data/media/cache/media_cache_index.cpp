#include "features/chats/data/media/cache/media_cache_index.h"

#include "core/async/worker.h"
#include "core/errors/errors.h"
#include "features/chats/data/media/cache/media_cache_file_system.h"
#include "features/chats/data/media/cache/media_cache_index_codec.h"
#include "features/chats/data/media/cache/media_cache_names.h"

#include <QFile>
#include <QSet>

namespace velmo::chats {
namespace {

const QString kOrphanPrefix = QStringLiteral("orphan:");

DateTime utcMilliseconds(qint64 ms) { return DateTime::fromMicrosecondsSinceEpoch(ms * 1000); }

// Only nothing or a regular file may be at the index's paths.
cachefs::EntryStatus checkIndexPath(const QString& path) {
  const cachefs::EntryStatus status = cachefs::statusOf(path, true);
  if (status.type != cachefs::EntryType::missing && status.type != cachefs::EntryType::regular) {
    throw FileSystemError(QStringLiteral("Unsafe media cache index"));
  }
  return status;
}

MediaCacheIndexRecords readRecords(const QString& path) {
  const cachefs::EntryStatus status = checkIndexPath(path);
  if (status.type == cachefs::EntryType::missing || status.size > MediaCacheIndex::kMaxBytes) return {};
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) throw FileSystemError(QStringLiteral("Could not read media cache index"), path);
  const QByteArray bytes = file.read(MediaCacheIndex::kMaxBytes + 1);
  if (file.error() != QFileDevice::NoError) throw FileSystemError(QStringLiteral("Could not read media cache index"), path);
  if (bytes.size() > MediaCacheIndex::kMaxBytes) return {};
  return decodeMediaCacheIndex(bytes);
}

CachedMediaFilePtr restoreFile(const QString& directory, const cachefs::DirectoryEntry& entry,
                               const MediaCacheIndexRecords& records) {
  if (entry.status.type != cachefs::EntryType::regular || !isMediaCacheFileName(entry.name)) return nullptr;
  const QString path = directory + QLatin1Char('/') + entry.name;
  const cachefs::EntryStatus status = cachefs::statusOf(path, true);
  if (status.type != cachefs::EntryType::regular) return nullptr;

  const auto found = records.constFind(entry.name);
  const MediaCacheIndexRecord* record = found == records.cend() ? nullptr : &*found;
  const bool clear = record && record->clear;
  if (record && record->isValid()) {
    std::optional<DateTime> externalUntil;
    if (record->externalUntilMs) externalUntil = utcMilliseconds(*record->externalUntilMs);
    return std::make_shared<CachedMediaFile>(*record->id, path, status.size, utcMilliseconds(*record->lastUsedMs),
                                             externalUntil, clear);
  }
  // Nothing says when the file was last used: count from its last write and keep it a day, in
  // case another application still reads it.
  const DateTime modified = DateTime::fromMicrosecondsSinceEpoch(status.modifiedMicros);
  return std::make_shared<CachedMediaFile>(kOrphanPrefix + entry.name, path, status.size, modified,
                                           modified.addSeconds(MediaCacheIndex::kOrphanProtectionSeconds), clear);
}

std::vector<CachedMediaFilePtr> restoreFiles(const QString& directory) {
  const MediaCacheIndexRecords records = readRecords(directory + QLatin1Char('/') + MediaCacheIndex::kFileName);
  const auto listed = cachefs::listDirectory(directory);
  std::vector<CachedMediaFilePtr> kept;
  if (!listed) return kept;
  QSet<QString> ids;
  for (const cachefs::DirectoryEntry& entry : *listed) {
    CachedMediaFilePtr file = restoreFile(directory, entry, records);
    if (!file) continue;
    if (ids.contains(file->id)) {
      // A second file claims an id: it cannot be that entry, so it goes at the next prune.
      file = std::make_shared<CachedMediaFile>(kOrphanPrefix + entry.name, file->path, file->size, file->lastUsed,
                                               file->externalUntil, true);
    }
    ids.insert(file->id);
    kept.push_back(std::move(file));
  }
  return kept;
}

QCoro::Task<void> nothingToSave() { co_return; }

QCoro::Task<void> writeIndex(std::shared_ptr<MediaCacheDirectory> directory, std::vector<MediaCacheIndexEntry> entries) {
  const QString path = co_await directory->directory();
  auto write = [path, entries = std::move(entries)] {
    const QString target = path + QLatin1Char('/') + MediaCacheIndex::kFileName;
    const QString next = path + QLatin1Char('/') + MediaCacheIndex::kNextFileName;
    checkIndexPath(target);
    checkIndexPath(next);
    cachefs::replaceFile(target, next, encodeMediaCacheIndex(entries));
  };
  co_await async::runInWorker(std::move(write));
}

}  // namespace

MediaCacheIndex::MediaCacheIndex(std::shared_ptr<MediaCacheDirectory> directory) : _directory(std::move(directory)) {}

QCoro::Task<std::vector<CachedMediaFilePtr>> MediaCacheIndex::load() {
  if (_directory->isEphemeral()) co_return std::vector<CachedMediaFilePtr>{};
  const std::shared_ptr<MediaCacheDirectory> directory = _directory;
  const QString path = co_await directory->directory();
  auto restore = [path] { return restoreFiles(path); };
  co_return co_await async::runInWorker(std::move(restore));
}

QCoro::Task<void> MediaCacheIndex::save(const std::vector<CachedMediaFilePtr>& entries) {
  if (_directory->isEphemeral()) return nothingToSave();
  std::vector<MediaCacheIndexEntry> snapshot;
  snapshot.reserve(entries.size());
  for (const CachedMediaFilePtr& entry : entries) {
    std::optional<qint64> externalUntil;
    if (entry->externalUntil) externalUntil = entry->externalUntil->millisecondsSinceEpoch();
    const QString name = entry->path.mid(entry->path.lastIndexOf(QLatin1Char('/')) + 1);
    snapshot.push_back({entry->id, name, entry->lastUsed.millisecondsSinceEpoch(),
                        externalUntil, entry->clear});
  }
  return writeIndex(_directory, std::move(snapshot));
}

}  // namespace velmo::chats
