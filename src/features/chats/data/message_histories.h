#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

#include "core/collections/ordered_map.h"
#include "features/chats/domain/chat_message.h"
#include "features/chats/domain/workspace_transaction.h"

namespace velmo::chats {

// Every chat's history, newest first by compareMessageOrder, with an index of each chat's message
// ids. The index is flat: one (hash of the id, position counted from the oldest message) pair per
// message, sorted by hash, so a lookup bisects it and checks the few messages with that hash.
// Counting from the oldest end keeps the positions as they are when a newer message arrives, the
// common change; an insertion or removal anywhere else renumbers them in one pass, no dearer than
// moving the history's own list.
//
// Histories are implicitly shared lists. A copy taken by history() stays as it was while the live
// history changes: the first change after such a copy detaches the live list. That is the
// copy-on-write the workspace transactions rely on.
class MessageHistories {
 public:
  // Histories of the given messages (any order; a later message with the same chat and id replaces
  // an earlier one), indexed. Touches nothing shared, so a restore builds them in its worker and
  // the event loop only takes them over.
  static MessageHistories fromMessages(const QList<ChatMessagePtr>& messages);

  // The chat's history, or null when the chat has none. The pointer is valid until the next change.
  const MessageHistory* find(const QString& chatId) const;
  // The chat's history as a shared copy, or none.
  std::optional<MessageHistory> history(const QString& chatId) const;
  bool contains(const QString& chatId) const { return _entries.contains(chatId); }

  // The position of a message in its chat's history, or -1.
  qsizetype indexOf(const QString& chatId, const QString& messageId) const;
  ChatMessagePtr message(const QString& chatId, const QString& messageId) const;
  // The incoming messages of the chat that are newer than the point (createdAt, id), or all of
  // them without a point: how many there are, and the id of the oldest of them. O(log n), so that
  // the unread count of a long history stays cheap to refresh after every change.
  struct IncomingSpan {
    qsizetype count = 0;
    QString oldestId;
  };
  IncomingSpan incomingNewerThan(const QString& chatId, const std::optional<std::pair<DateTime, QString>>& point) const;

  // The first position whose message is not newer than the point (createdAt, id): where a message
  // with that time and id stands or would be inserted.
  static qsizetype lowerBound(const MessageHistory& history, DateTime createdAt, const QString& id);
  // The first position whose message is older than the point.
  static qsizetype upperBound(const MessageHistory& history, DateTime createdAt, const QString& id);

  QStringList chatIds() const;
  qsizetype size() const { return _entries.size(); }
  template <typename F>
  void forEach(F&& f) const {
    for (const auto& [chatId, entry] : _entries) f(chatId, entry.messages);
  }

  // Changes. None of them remembers anything for a transaction; the message store does that.
  // The chat gets a new empty history (replacing any it had).
  void createEmpty(const QString& chatId);
  // Inserts a message whose id its chat does not hold yet; returns its position.
  qsizetype insert(const ChatMessagePtr& message);
  // Puts a message in place of the one with the same id at `index` (creation times never change).
  void replaceAt(const QString& chatId, qsizetype index, const ChatMessagePtr& message);
  void removeAt(const QString& chatId, qsizetype index);
  // Puts a history back as it was (none removes it).
  void set(const QString& chatId, std::optional<MessageHistory> history);
  void remove(const QString& chatId);
  void clear() { _entries.clear(); }
  // Puts the histories in this order of chat ids; histories not named keep their order after them.
  void reorder(const QStringList& chatIds);

 private:
  struct Slot {
    quint32 hash;
    quint32 position;  // from the oldest message: the history's size - 1 - index

    friend bool operator<(const Slot& a, const Slot& b) {
      return a.hash != b.hash ? a.hash < b.hash : a.position < b.position;
    }
  };
  struct Entry {
    MessageHistory messages;
    std::vector<Slot> index;  // one slot per message, sorted
    // The incoming messages, newest first. Each one is held by `messages` (every change of the
    // history changes this list with it), so plain pointers serve.
    std::vector<const ChatMessage*> incoming;
  };
  static quint32 hashOf(const QString& id);
  static qsizetype indexIn(const Entry& entry, const QString& messageId);
  static void addSlot(Entry& entry, qsizetype index);
  static void removeSlot(Entry& entry, qsizetype index);
  static qsizetype incomingBound(const Entry& entry, DateTime createdAt, const QString& id);
  static void addIncoming(Entry& entry, const ChatMessage& message);
  static void removeIncoming(Entry& entry, const ChatMessage& message);
  static Entry indexed(MessageHistory messages);

  OrderedMap<QString, Entry> _entries;
};

}  // namespace velmo::chats
