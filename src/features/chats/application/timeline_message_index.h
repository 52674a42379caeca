#pragma once

#include "features/chats/domain/chat_message.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace velmo::chats {

// What one build of a chat's timeline knows about single messages: the copies recorded from
// committed changes, sends and action results (loaded pages are merged, never stored), the ids
// that were deleted or discarded (never shown again in this build), the highest delivery status
// seen per message, and the ids of the current window.
class TimelineMessageIndex {
 public:
  // Stores the message raised to its receipt and returns that copy; a tombstoned id records
  // nothing and returns the message unchanged. `includeInWindow` adds the id to the window ids.
  ChatMessagePtr record(const ChatMessagePtr& message, bool includeInWindow = true);
  // The window made of `list`, `extra` and the recorded copies of the window: a recorded copy wins
  // over a loaded one, tombstoned ids are skipped, every status is raised to its receipt; newest
  // first.
  QList<ChatMessagePtr> merge(const QList<ChatMessagePtr>& list, const QList<ChatMessagePtr>& extra = {});
  // Tombstones the id and forgets its copy, receipt and revision.
  void remove(const QString& messageId);
  // The window ids become exactly the ids of `list`; then merge.
  QList<ChatMessagePtr> replaceWindow(const QList<ChatMessagePtr>& list);
  // Recorded messages whose revision is above `revision`.
  QList<ChatMessagePtr> recordedSince(qint64 revision) const;
  // A captured window again; at the latest end it also takes the newer recorded messages.
  QList<ChatMessagePtr> restoreWindow(const QList<ChatMessagePtr>& list, bool atLatest);

  qint64 revision() const { return _revision; }
  bool isTombstoned(const QString& messageId) const { return _tombstones.contains(messageId); }
  ChatMessagePtr recorded(const QString& messageId) const { return _messages.value(messageId); }

 private:
  void rememberReceipt(const ChatMessage& message);
  ChatMessagePtr raise(const ChatMessagePtr& message) const;

  QHash<QString, ChatMessagePtr> _messages;
  QSet<QString> _tombstones;
  QHash<QString, ChatMessageStatus> _receipts;  // only sent or read
  QHash<QString, qint64> _revisions;
  qint64 _revision = 0;
  std::optional<QSet<QString>> _windowIds;
};

}  // namespace velmo::chats
