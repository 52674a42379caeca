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

bool sameFile(const cachefs::EntryStatus& a, const cachefs::EntryStatus& b) {
  return a.type == cachefs::EntryType::regular && b.type == cachefs::EntryType::regular && a.size == b.size &&
         a.modifiedMicros == b.modifiedMicros;
}

QStringView fileNameOf(const QString& path) { return QStringView(path).mid(path.lastIndexOf(QLatin1Char('/')) + 1); }

std::optional<qint64> externalUntilOf(const CachedMediaFile& entry) {
  if (!entry.externalUntil) return std::nullopt;
  return entry.externalUntil->millisecondsSinceEpoch();
}

// Whether the entries read as the records were written, compared without making new records (a
// refresh that changed nothing asks this of every file).
bool sameRecords(const std::vector<CachedMediaFilePtr>& entries, const std::vector<MediaCacheIndexEntry>& records) {
  if (entries.size() != records.size()) return false;
  for (size_t i = 0; i < entries.size(); ++i) {
    const CachedMediaFile& entry = *entries[i];
    const MediaCacheIndexEntry& record = records[i];
    if (entry.id != record.id || entry.lastUsed.millisecondsSinceEpoch() != record.lastUsedMs ||
        entry.clear != record.clear || externalUntilOf(entry) != record.externalUntilMs ||
        fileNameOf(entry.path) != record.name) {
      return false;
    }
  }
  return true;
}

using Records = std::shared_ptr<const std::vector<MediaCacheIndexEntry>>;

// `written` holds what the last completed save wrote; it is read and replaced on the calling
// thread only. `records` are that very save's records when nothing changed since.
QCoro::Task<void> writeIndex(std::shared_ptr<MediaCacheDirectory> directory, Records records,
                             std::shared_ptr<std::optional<MediaCacheIndex::Written>> written) {
  const QString path = co_await directory->directory();
  const QString target = path + QLatin1Char('/') + MediaCacheIndex::kFileName;
  // The same records over the file they were written to: nothing to do. (One status read, made
  // here rather than on a worker.)
  if (*written && (*written)->records == records && sameFile(checkIndexPath(target), (*written)->file)) co_return;
  auto write = [path, target, records] {
    const QString next = path + QLatin1Char('/') + MediaCacheIndex::kNextFileName;
    checkIndexPath(target);
    checkIndexPath(next);
    cachefs::replaceFile(target, next, encodeMediaCacheIndex(*records));
    return cachefs::statusOf(target, false);
  };
  std::exception_ptr error;
  try {
    const cachefs::EntryStatus file = co_await async::runInWorker(std::move(write));
    *written = MediaCacheIndex::Written{std::move(records), file};
  } catch (...) {
    error = std::current_exception();
  }
  if (error) {
    // The file may be half replaced: the next save writes it whatever it holds.
    written->reset();
    std::rethrow_exception(error);
  }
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
  if (*_written && sameRecords(entries, *(*_written)->records)) return writeIndex(_directory, (*_written)->records, _written);
  auto records = std::make_shared<std::vector<MediaCacheIndexEntry>>();
  records->reserve(entries.size());
  for (const CachedMediaFilePtr& entry : entries) {
    records->push_back({entry->id, fileNameOf(entry->path).toString(), entry->lastUsed.millisecondsSinceEpoch(),
                        externalUntilOf(*entry), entry->clear});
  }
  return writeIndex(_directory, std::move(records), _written);
}

}  // namespace velmo::chats
