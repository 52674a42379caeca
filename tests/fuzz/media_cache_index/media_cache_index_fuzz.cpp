// Any bytes as a media cache's "index.json": reading never fails (damage only drops records),
// every record it keeps holds only values that passed their checks, and the records written back
// read the same.

#include "core/text/text.h"
#include "features/chats/data/media/cache/media_cache_index_codec.h"
#include "fuzz/replay/fuzz_check.h"

#include <cstdint>
#include <vector>

namespace {

using namespace velmo::chats;

// An absent time passes, so a record may lack either one; a present time must lie between 0 and
// kMediaCacheIndexMaxMilliseconds, both ends included.
bool inRange(const std::optional<qint64>& ms) { return !ms || (*ms >= 0 && *ms <= kMediaCacheIndexMaxMilliseconds); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  const MediaCacheIndexRecords records = decodeMediaCacheIndex(bytes);
  // This holds one way only: a kept record proves the input was valid UTF-8, while valid text may
  // still give no records.
  if (!records.isEmpty()) VELMO_FUZZ_CHECK(bytes.isValidUtf8());

  std::vector<MediaCacheIndexEntry> entries;
  for (auto it = records.cbegin(); it != records.cend(); ++it) {
    const MediaCacheIndexRecord& record = it.value();
    if (record.id) {
      // The limit counts code points, not UTF-16 units: an emoji stored as a surrogate pair is one
      // character here, though QString::size() says 2.
      const qsizetype characters = velmo::text::codePointCount(*record.id);
      VELMO_FUZZ_CHECK(characters >= 1 && characters <= kMediaCacheIndexMaxIdCharacters);
    }
    VELMO_FUZZ_CHECK(inRange(record.lastUsedMs));
    VELMO_FUZZ_CHECK(inRange(record.externalUntilMs));
    // isValid() must imply that id and lastUsedMs are set, since both are dereferenced below.
    if (record.isValid()) {
      entries.push_back({*record.id, it.key(), *record.lastUsedMs, record.externalUntilMs, record.clear});
    }
  }

  const MediaCacheIndexRecords again = decodeMediaCacheIndex(encodeMediaCacheIndex(entries));
  // Equal sizes, together with finding every entry below, rule out records lost, merged or added
  // by the round trip.
  VELMO_FUZZ_CHECK(again.size() == qsizetype(entries.size()));
  for (const MediaCacheIndexEntry& entry : entries) {
    const auto found = again.constFind(entry.name);
    VELMO_FUZZ_CHECK(found != again.cend());
    VELMO_FUZZ_CHECK(found->isValid());
    VELMO_FUZZ_CHECK(*found->id == entry.id);
    VELMO_FUZZ_CHECK(*found->lastUsedMs == entry.lastUsedMs);
    VELMO_FUZZ_CHECK(found->externalUntilMs == entry.externalUntilMs);
    VELMO_FUZZ_CHECK(found->clear == entry.clear);
  }
  return 0;
}
