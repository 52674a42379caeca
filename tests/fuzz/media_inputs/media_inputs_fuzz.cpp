// Any bytes as the leading bytes of an attachment and as the asset index's records (the full one
// and a change): the MIME sniffer answers a well-formed type or nothing, and the index readers
// either fail with their FormatError or give what writes and reads back to itself.

#include "core/errors/errors.h"
#include "features/chats/data/media/local_asset_index.h"
#include "features/chats/data/media/media_types.h"
#include "fuzz/replay/fuzz_check.h"

#include <cstdint>

namespace {

using namespace velmo;
using namespace velmo::chats;

void checkSniffing(QByteArrayView bytes) {
  const std::optional<QString> type = sniffMimeType(bytes);
  if (!type) return;
  VELMO_FUZZ_CHECK(type->count(QLatin1Char('/')) == 1);
  const QString major = type->section(QLatin1Char('/'), 0, 0);
  VELMO_FUZZ_CHECK(major == QLatin1String("image") || major == QLatin1String("audio") ||
                   major == QLatin1String("video") || major == QLatin1String("application"));
  // Only the leading bytes decide: more bytes after them never change the answer.
  VELMO_FUZZ_CHECK(sniffMimeType(bytes.toByteArray() + QByteArray(64, '\xff')) == type);
}

void checkIndex(QByteArrayView bytes) {
  AssetReservations reservations;
  try {
    reservations = LocalAssetIndex::decodeAssets(bytes);
  } catch (const FormatError&) {
    return;
  }
  for (const auto& [id, reserved] : reservations) {
    VELMO_FUZZ_CHECK(isAssetId(id));
    VELMO_FUZZ_CHECK(reserved.isUtc());
  }
  const QByteArray written = LocalAssetIndex::encodeAssets(reservations);
  VELMO_FUZZ_CHECK(LocalAssetIndex::decodeAssets(written) == reservations);
  VELMO_FUZZ_CHECK(LocalAssetIndex::encodeAssets(LocalAssetIndex::decodeAssets(written)) == written);
}

// The same bytes as one change record of the index: refused with the index's FormatError, or a
// change that writes and reads back to itself and applies over reservations like its parts do.
void checkChange(QByteArrayView bytes) {
  AssetIndexChange change;
  try {
    change = LocalAssetIndex::decodeChange(bytes);
  } catch (const FormatError&) {
    return;
  }
  for (const auto& [id, reserved] : change.reserved) {
    VELMO_FUZZ_CHECK(isAssetId(id));
    VELMO_FUZZ_CHECK(reserved.isUtc());
  }
  for (const QString& id : change.removed) VELMO_FUZZ_CHECK(isAssetId(id));
  const QByteArray written = LocalAssetIndex::encodeChange(change);
  VELMO_FUZZ_CHECK(LocalAssetIndex::decodeChange(written) == change);
  AssetReservations reservations;
  LocalAssetIndex::apply(reservations, change);
  for (const QString& id : change.removed) VELMO_FUZZ_CHECK(!reservations.find(id));
  VELMO_FUZZ_CHECK(reservations.size() <= change.reserved.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  checkSniffing(bytes);
  checkIndex(bytes);
  checkChange(bytes);
  return 0;
}
