#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>

#include <optional>
#include <vector>

// The text of a media cache's "index.json": {"version":1,"files":[{"id","name","lastUsed",
// "externalUntil","clear"}, ...]}, times in whole milliseconds since the Unix epoch (UTC).
namespace velmo::chats {

// The latest time a record may name, in milliseconds since the epoch (the range of a JavaScript
// date, which earlier versions of the index were written against).
inline constexpr qint64 kMediaCacheIndexMaxMilliseconds = 8'640'000'000'000'000;
// The longest id a record may carry, in characters.
inline constexpr qsizetype kMediaCacheIndexMaxIdCharacters = 4'096;

// What the index says about one file. Each field holds only a value that passed its check.
struct MediaCacheIndexRecord {
  std::optional<QString> id;              // a text of 1 to 4,096 characters
  std::optional<qint64> lastUsedMs;       // an integer from 0 to the latest time
  std::optional<qint64> externalUntilMs;  // likewise, or none
  bool clear = false;                     // exactly true

  // A record the file's entry can be restored from; without it only `clear` counts.
  bool isValid() const { return id.has_value() && lastUsedMs.has_value(); }
};

// Records by file name.
using MediaCacheIndexRecords = QHash<QString, MediaCacheIndexRecord>;

// Reads the records of an index. Never fails on its content: bytes that are not UTF-8 or not
// JSON, a value that is not an object of version 1 with a "files" list all give no records.
// Elements of "files" that are not objects with a text "name" are skipped; of two records for one
// name the later one counts.
MediaCacheIndexRecords decodeMediaCacheIndex(QByteArrayView bytes);

// One file as the index records it.
struct MediaCacheIndexEntry {
  QString id;
  QString name;
  qint64 lastUsedMs = 0;
  std::optional<qint64> externalUntilMs;
  bool clear = false;

  bool operator==(const MediaCacheIndexEntry&) const = default;
};

// The compact UTF-8 JSON text of the index, records in the given order.
QByteArray encodeMediaCacheIndex(const std::vector<MediaCacheIndexEntry>& entries);

}  // namespace velmo::chats
