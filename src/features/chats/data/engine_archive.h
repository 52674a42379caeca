#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

#include "core/collections/ordered_map.h"
#include "features/chats/data/message_histories.h"
#include "features/chats/domain/chat_message.h"
#include "features/chats/domain/chat_records.h"
#include "features/chats/domain/chat_summary.h"
#include "features/chats/domain/directory_records.h"

namespace velmo::chats {

// The whole chat workspace at one moment: what a checkpoint stores and what a restore puts back.
struct WorkspaceArchive {
  QList<ChatSummaryPtr> chats;
  QList<ChatMessagePtr> messages;  // every chat's messages
  QList<DeletedMessagePtr> deleted;
  QList<ContactProfilePtr> contacts;
  QList<ChatGroupPtr> groups;
  QList<PendingMessageOperationPtr> operations;
  OrderedMap<QString, ChatReadCursorPtr> readCursors;  // chat id → cursor
  // `messages` already sorted into indexed histories, when whoever made the archive could do that
  // off the event loop (a restore's worker does): the engine then takes them as they are, which
  // costs a step per chat instead of one per message. Null otherwise.
  std::shared_ptr<const MessageHistories> histories;
};

// The changes of one committed write. A key with a record adds or replaces that record; a key
// with null removes it. Messages and tombstones are keyed by messageRecordKey. The histories (and
// tombstones) of the chats in `removedHistories` were dropped as a whole, before the other
// changes apply.
struct WorkspaceDelta {
  OrderedMap<QString, ChatSummaryPtr> chats;
  OrderedMap<QString, ChatMessagePtr> messages;
  OrderedMap<QString, DeletedMessagePtr> deleted;
  OrderedMap<QString, ContactProfilePtr> contacts;
  OrderedMap<QString, ChatGroupPtr> groups;
  OrderedMap<QString, PendingMessageOperationPtr> operations;
  OrderedMap<QString, ChatReadCursorPtr> readCursors;
  QStringList removedHistories;  // a set: each chat id once

  bool isEmpty() const {
    return chats.isEmpty() && messages.isEmpty() && deleted.isEmpty() && contacts.isEmpty() && groups.isEmpty() &&
           operations.isEmpty() && readCursors.isEmpty() && removedHistories.isEmpty();
  }
};

}  // namespace velmo::chats
