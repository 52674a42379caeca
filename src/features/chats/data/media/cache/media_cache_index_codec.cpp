/*
 * Translates between the media cache's records and JSON text. Decoding works from the outside in:
 * root, version and file list decide whether there are any records at all, while a bad field
 * inside an element empties only that field. Encoding checks nothing, so a time or id out of range
 * is written as it is and dropped when it is read back.
 */
#include "features/chats/data/media/cache/media_cache_index_codec.h"

#include "core/errors/errors.h"
#include "core/json/json.h"
#include "core/text/text.h"

#include <cstdint>

namespace velmo::chats {
namespace {

using json::Json;

std::optional<qint64> timeOf(const Json* value) {
  if (!value || !value->is_number_integer()) return std::nullopt;
  // A value above the signed 64-bit maximum is compared while still unsigned; converted first, it
  // could come out negative.
  if (value->is_number_unsigned()) {
    const auto ms = value->get<std::uint64_t>();
    if (ms > std::uint64_t(kMediaCacheIndexMaxMilliseconds)) return std::nullopt;
    return qint64(ms);
  }
  const auto ms = value->get<std::int64_t>();
  if (ms < 0 || ms > kMediaCacheIndexMaxMilliseconds) return std::nullopt;
  return qint64(ms);
}

std::optional<QString> idOf(const Json* value) {
  if (!value || !value->is_string()) return std::nullopt;
  QString id = json::toQString(value->get_ref<const std::string&>());
  // Counts code points and not UTF-16 units, so an emoji made of a surrogate pair takes one of the
  // 4,096 places, not two.
  const qsizetype characters = text::codePointCount(id);
  if (characters < 1 || characters > kMediaCacheIndexMaxIdCharacters) return std::nullopt;
  return id;
}

const Json* member(const Json& object, const char* key) {
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

}  // namespace

MediaCacheIndexRecords decodeMediaCacheIndex(QByteArrayView bytes) {
  Json root;
  try {
    root = json::decode(bytes);
  } catch (const FormatError&) {
    // Damaged text, undecodable bytes included: the files are restored without their records.
    return {};
  }
  if (!root.is_object()) return {};
  const Json* version = member(root, "version");
  if (!version || !version->is_number_integer() || *version != 1) return {};
  const Json* files = member(root, "files");
  if (!files || !files->is_array()) return {};

  MediaCacheIndexRecords records;
  for (const Json& element : *files) {
    if (!element.is_object()) continue;
    const Json* name = member(element, "name");
    if (!name || !name->is_string()) continue;
    MediaCacheIndexRecord record;
    // A failed check leaves its field empty but keeps the record, so a file whose id is unusable
    // still carries its clear mark into the restore.
    record.id = idOf(member(element, "id"));
    record.lastUsedMs = timeOf(member(element, "lastUsed"));
    record.externalUntilMs = timeOf(member(element, "externalUntil"));
    const Json* clear = member(element, "clear");
    record.clear = clear && clear->is_boolean() && clear->get<bool>();
    records.insert(json::toQString(name->get_ref<const std::string&>()), std::move(record));
  }
  return records;
}

QByteArray encodeMediaCacheIndex(const std::vector<MediaCacheIndexEntry>& entries) {
  Json files = Json::array();
  for (const MediaCacheIndexEntry& entry : entries) {
    files.push_back(Json{{"id", entry.id},
                         {"name", entry.name},
                         {"lastUsed", entry.lastUsedMs},
                         {"externalUntil", json::orNull(entry.externalUntilMs)},
                         {"clear", entry.clear}});
  }
  return json::encode(Json{{"version", 1}, {"files", std::move(files)}});
}

}  // namespace velmo::chats
