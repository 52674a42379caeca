/*
 * Builds record keys and does a transaction's first-wins bookkeeping: a repeated tombstone or
 * dropped history leaves the earlier entry unchanged.
 */
#include "features/chats/domain/workspace_transaction.h"

namespace velmo::chats {

QString messageRecordKey(const QString& chatId, const QString& messageId) {
  QString key;
  key.reserve(chatId.size() + 1 + messageId.size());
  key.append(chatId);
  // Marks where the chat id ends: without it, "a" with "bc" and "ab" with "c" would share the key
  // "abc".
  key.append(QChar(u'\0'));
  key.append(messageId);
  return key;
}

bool LocalWorkspaceTransaction::rememberTombstone(const QString& key, DeletedMessagePtr tombstone) {
  // Tests the key, not the value: a remembered null must also block later calls, or a rollback
  // would bring back a tombstone that did not exist before.
  if (tombstonesBefore.contains(key)) return false;
  tombstonesBefore.insert(key, std::move(tombstone));
  return true;
}

void LocalWorkspaceTransaction::recordRemovedHistory(const QString& chatId) {
  if (!removedHistories.contains(chatId)) removedHistories.append(chatId);
}

}  // namespace velmo::chats
