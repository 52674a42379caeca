#pragma once

#include "core/async/serial_chain.h"
#include "core/collections/ordered_map.h"
#include "core/storage/storage_providers.h"
#include "core/time/date_time.h"
#include "features/chats/domain/chat_message.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QCoroTask>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

namespace velmo::chats {

// Asset ids: 24 lower-case hexadecimal digits, each one independent secure random draw.
bool isAssetId(const QString& text);
QString newAssetId();
// The vault record that holds the bytes of one asset: "asset:" + id.
QString assetRecordName(const QString& assetId);
// The attachment's asset ids: its localId, then its thumbnailId, each when present.
QStringList assetIdsOf(const MessageAttachment& attachment);

namespace detail {
struct AssetIndexState;
}

// Reservation time of every known asset, in the order the ids were first reserved.
using AssetReservations = OrderedMap<QString, DateTime>;

// One change of the index as its own small record: ids reserved (with their time) and ids removed.
struct AssetIndexChange {
  AssetReservations reserved;
  QStringList removed;
  friend bool operator==(const AssetIndexChange&, const AssetIndexChange&) = default;
};

// The book-keeping behind the asset store: when each asset was reserved, which ids are still
// pending, and which attachment object owns them, so that the collection deletes only assets
// nobody can still need.
//
// Mutating operations (reserve, discard, releaseOwned, collectUnused) load the index on first use
// and run one after another on the index's own chain in call order; a failed one never stops the
// next. retain and confirm are synchronous and touch only the pending ids and the owners.
//
// In the vault the index is a full record, "assets:index" ({"version": 1, "assets": {id: time}}),
// and the changes made since, each its own small record "assets:index:<n>" (n = 1, 2, ...,
// {"version": 1, "reserved": {id: time}, "removed": [id]}), so that a send writes a few dozen bytes
// however many assets the account holds. The changes are folded into a new full record once there
// are as many as kFoldChanges, or one for every kFoldChanges assets when that is more (a fold
// costs what the index holds, so this keeps its share of every change the same), and at every
// collection that removes something. A change is written, and synced, before the asset record it
// reserves, so no asset is ever stored that the index does not name.
//
// A damaged index (a record that fails to decrypt or decode, one too short, or anything but a
// regular file in its place) no longer blocks the account: the first operation keeps each damaged
// record aside (renamed beside it, never deleted), reports the damage once, and goes on with what
// could still be read, written back as a new full record. Until the next collection it marks the
// index as rebuilding ("assets:index:rebuild"): that collection adds every referenced asset whose
// record is in the vault, reserved now, and clears the mark.
class LocalAssetIndex {
 public:
  static inline const QString kRecord = QStringLiteral("assets:index");
  static inline const QString kRebuildRecord = QStringLiteral("assets:index:rebuild");
  static constexpr qint64 kRetentionMicroseconds = qint64(86'400) * 1'000'000;  // 24 h
  static constexpr qint64 kFoldChanges = 64;
  // "assets:index:" + number.
  static QString changeRecord(qint64 number);
  // How many change records may stand before they are folded, for an index of `entries` assets.
  static qint64 foldThreshold(qsizetype entries);

  LocalAssetIndex(storage::PendingVault vault, std::shared_ptr<const Clock> clock);
  LocalAssetIndex(const LocalAssetIndex&) = delete;
  LocalAssetIndex& operator=(const LocalAssetIndex&) = delete;

  // Sets each id's reservation time to now and marks it pending; records the change.
  QCoro::Task<void> reserve(QStringList ids);
  // Deletes the ids' records and forgets them (a store that failed).
  QCoro::Task<void> discard(QStringList ids);
  // Deletes the ids that this very object owns; others are left alone.
  QCoro::Task<void> releaseOwned(QStringList ids, MessageAttachmentPtr owner);
  // Deletes every asset reserved more than 24 h ago that is neither referenced nor staged.
  QCoro::Task<void> collectUnused(QSet<QString> referenced);

  // The ids are no longer pending and `owner` owns them (weakly: it is not kept alive).
  void retain(const QStringList& ids, const MessageAttachmentPtr& owner);
  // The ids are committed: neither pending nor owned.
  void confirm(const QStringList& ids);

  // The index as the vault holds it (the full record with its changes), read as a load reads it,
  // without repairing anything: FormatError "Invalid local asset index" and the vault's errors for
  // a damaged record.
  static QCoro::Task<AssetReservations> readStored(std::shared_ptr<storage::LocalVault> vault);

  // The records' bytes and back (pure, any thread). decode throws FormatError "Invalid local
  // asset index" for any other shape, and the date parser's error for a time it cannot read;
  // encodeAssets throws the same for an id that is no asset id (the index never holds one).
  static QByteArray encodeAssets(const AssetReservations& reservations);
  static AssetReservations decodeAssets(QByteArrayView bytes);
  static QByteArray encodeChange(const AssetIndexChange& change);
  static AssetIndexChange decodeChange(QByteArrayView bytes);
  // The change applied: reserved ids set (a known id keeps its place), removed ids dropped.
  static void apply(AssetReservations& reservations, const AssetIndexChange& change);

 private:
  std::shared_ptr<detail::AssetIndexState> _core;
};

}  // namespace velmo::chats
