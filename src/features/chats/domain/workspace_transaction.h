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

// One change of a chat's history, as a transaction keeps it for undoing: what it takes to put the
// history back, never a copy of a history that lives on.
struct HistoryUndo {
  enum class Kind {
    inserted,  // `message` went in; `createdHistory` when the chat had no history before
    replaced,  // `message` (the one before) was replaced by a message with its id
    removed,   // `message` left the history
    history,   // the whole history was replaced or dropped; `history` is the one before, if any
  };
  Kind kind = Kind::inserted;
  QString chatId;
  ChatMessagePtr message;
  bool createdHistory = false;
  std::optional<MessageHistory> history;

  static HistoryUndo inserted(ChatMessagePtr message, bool createdHistory) {
    return change(Kind::inserted, std::move(message), createdHistory);
  }
  static HistoryUndo replaced(ChatMessagePtr before) { return change(Kind::replaced, std::move(before), false); }
  static HistoryUndo removed(ChatMessagePtr before) { return change(Kind::removed, std::move(before), false); }
  static HistoryUndo wholeHistory(QString chatId, std::optional<MessageHistory> before) {
    HistoryUndo undo;
    undo.kind = Kind::history;
    undo.chatId = std::move(chatId);
    undo.history = std::move(before);
    return undo;
  }

 private:
  static HistoryUndo change(Kind kind, ChatMessagePtr message, bool createdHistory) {
    HistoryUndo undo;
    undo.kind = kind;
    undo.chatId = message->chatId();
    undo.message = std::move(message);
    undo.createdHistory = createdHistory;
    return undo;
  }
};

// What one write of the chat workspace touched: the state before (so that a failed write can be
// undone) and every record it changed (so that the write can be stored as one journal
// transaction). The copies are shallow: records are immutable and compared by identity, and a null
// record stands for "none". Histories are not copied: the undo log says how each change is taken
// back, so a write costs the same in a chat of ten messages and in one of 100,000.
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
  // Every change of a history in the order made; a rollback takes them back from the last.
  QList<HistoryUndo> historyUndo;
  // Message key → the tombstone before its first change; null when there was none.
  OrderedMap<QString, DeletedMessagePtr> tombstonesBefore;
  // Message key → the message now; null when it was removed.
  OrderedMap<QString, ChatMessagePtr> changedMessages;
  // Message key → the tombstone now; null when it was removed.
  OrderedMap<QString, DeletedMessagePtr> changedTombstones;
  // Chats whose whole history was dropped, in the order they were dropped.
  QStringList removedHistories;

  void rememberHistoryChange(HistoryUndo change) { historyUndo.append(std::move(change)); }
  // Remember only the first state of a tombstone; returns whether this call did.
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
