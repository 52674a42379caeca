#pragma once

#include "core/collections/ordered_map.h"
#include "features/chats/domain/chat_message.h"
#include "features/chats/domain/chat_records.h"
#include "features/chats/domain/chat_summary.h"
#include "features/chats/domain/directory_records.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace velmo::chats {

// One chat's messages, newest first.
using MessageHistory = QList<ChatMessagePtr>;

// Messages and tombstones are keyed by chat id, U+0000 and message id, in transactions and in the
// workspace records alike.
QString messageRecordKey(const QString& chatId, const QString& messageId);

// What one write of the chat workspace touched: the state before (so that a failed write can be
// undone) and every record it changed (so that the write can be stored as one journal
// transaction). The copies are shallow: records are immutable and compared by identity, and a null
// record stands for "none". Histories are implicitly shared lists, so a remembered history stays
// as it was while the live one changes.
struct LocalWorkspaceTransaction {
  LocalWorkspaceTransaction(OrderedMap<QString, ChatSummaryPtr> chats, OrderedMap<QString, ContactProfilePtr> contacts,
                            OrderedMap<QString, ChatGroupPtr> groups,
                            OrderedMap<QString, ChatReadCursorPtr> readCursors)
      : chatsBefore(std::move(chats)),
        contactsBefore(std::move(contacts)),
        groupsBefore(std::move(groups)),
        readCursorsBefore(std::move(readCursors)) {}

  // Copied when the write begins.
  const OrderedMap<QString, ChatSummaryPtr> chatsBefore;
  const OrderedMap<QString, ContactProfilePtr> contactsBefore;
  const OrderedMap<QString, ChatGroupPtr> groupsBefore;
  const OrderedMap<QString, ChatReadCursorPtr> readCursorsBefore;

  // Filled as the message store changes, through the operations below.
  // Chat id → the history before its first change in this write; none when the chat had none.
  OrderedMap<QString, std::optional<MessageHistory>> historiesBefore;
  // Message key → the tombstone before its first change; null when there was none.
  OrderedMap<QString, DeletedMessagePtr> tombstonesBefore;
  // Message key → the message now; null when it was removed.
  OrderedMap<QString, ChatMessagePtr> changedMessages;
  // Message key → the tombstone now; null when it was removed.
  OrderedMap<QString, DeletedMessagePtr> changedTombstones;
  // Chats whose whole history was dropped, in the order they were dropped.
  QStringList removedHistories;

  // Remember only the first state of a history or tombstone; returns whether this call did.
  bool rememberHistory(const QString& chatId, std::optional<MessageHistory> history);
  bool rememberTombstone(const QString& key, DeletedMessagePtr tombstone);
  void recordMessage(const QString& key, ChatMessagePtr message) { changedMessages.insert(key, std::move(message)); }
  void recordTombstone(const QString& key, DeletedMessagePtr tombstone) {
    changedTombstones.insert(key, std::move(tombstone));
  }
  void recordRemovedHistory(const QString& chatId);
};

// Key → record for every key whose record in `after` is not the very same object as in `before`
// (identity, not equality): the keys of `before` first, in its order, then the keys only `after`
// has. A key that left the map maps to null.
template <typename K, typename T>
OrderedMap<K, std::shared_ptr<const T>> changedRecords(const OrderedMap<K, std::shared_ptr<const T>>& before,
                                                       const OrderedMap<K, std::shared_ptr<const T>>& after) {
  OrderedMap<K, std::shared_ptr<const T>> changes;
  for (const auto& [key, record] : before) {
    const std::shared_ptr<const T>* now = after.find(key);
    if (!now) {
      changes.insert(key, nullptr);
    } else if (*now != record) {
      changes.insert(key, *now);
    }
  }
  for (const auto& [key, record] : after) {
    if (!before.contains(key)) changes.insert(key, record);
  }
  return changes;
}

// Applies changes in order: a record is put under its key, null removes the key.
template <typename K, typename T>
void applyRecordChanges(OrderedMap<K, std::shared_ptr<const T>>& target,
                        const OrderedMap<K, std::shared_ptr<const T>>& changes) {
  for (const auto& [key, record] : changes) {
    if (record) {
      target.insert(key, record);
    } else {
      target.remove(key);
    }
  }
}

}  // namespace velmo::chats
