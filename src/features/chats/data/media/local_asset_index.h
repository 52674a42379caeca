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

// The book-keeping behind the asset store: when each asset was reserved (the vault record
// "assets:index"), which ids are still pending, and which attachment object owns them, so that
// the collection deletes only assets nobody can still need.
//
// Mutating operations (reserve, discard, releaseOwned, collectUnused) load the record on first use
// and run one after another on the index's own chain in call order; a failed one never stops the
// next. retain and confirm are synchronous and touch only the pending ids and the owners.
// The record is rewritten whole after each change; a record that cannot be read fails every
// mutating operation with FormatError "Invalid local asset index" and is never rewritten.
class LocalAssetIndex {
 public:
  static inline const QString kRecord = QStringLiteral("assets:index");
  static constexpr qint64 kRetentionMicroseconds = qint64(86'400) * 1'000'000;  // 24 h

  LocalAssetIndex(storage::PendingVault vault, std::shared_ptr<const Clock> clock);
  LocalAssetIndex(const LocalAssetIndex&) = delete;
  LocalAssetIndex& operator=(const LocalAssetIndex&) = delete;

  // Sets each id's reservation time to now and marks it pending; saves the record.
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

  // The record's bytes and back (pure, any thread). decode throws FormatError "Invalid local
  // asset index" for any other shape, and the date parser's error for a time it cannot read.
  static QByteArray encodeAssets(const AssetReservations& reservations);
  static AssetReservations decodeAssets(QByteArrayView bytes);

 private:
  std::shared_ptr<detail::AssetIndexState> _core;
};

}  // namespace velmo::chats
