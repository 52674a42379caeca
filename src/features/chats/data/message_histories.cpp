/*
 * Keeps each chat's message list together with two side structures, a sorted index of id hashes
 * and a list of pointers to the incoming messages. Bulk paths hand a finished list to indexed(),
 * which builds both from scratch, while insert, replaceAt and removeAt patch them in place through
 * the slot and incoming helpers. Lookups by id go through the index, and unread spans through the
 * incoming list. The binary searches hold only while lists are newest first, so a list given to
 * set() must already be in that order.
 */
#include "features/chats/data/message_histories.h"

#include <algorithm>
#include <utility>

#include "core/errors/errors.h"

namespace velmo::chats {

MessageHistories MessageHistories::fromMessages(const QList<ChatMessagePtr>& messages) {
  // Each chat's messages in the given order first, every list at its final size.
  OrderedMap<QString, MessageHistory> lists;
  {
    QHash<QString, qsizetype> counts;
    for (const ChatMessagePtr& message : messages) ++counts[message->chatId()];
    for (const ChatMessagePtr& message : messages) {
      if (lists.contains(message->chatId())) continue;
      MessageHistory list;
      list.reserve(counts.value(message->chatId()));
      lists.insert(message->chatId(), std::move(list));
    }
  }
  // No null check is needed: the loop above has made a list for every chat id that occurs in
  // `messages`.
  for (const ChatMessagePtr& message : messages) lists.find(message->chatId())->append(message);

  MessageHistories result;
  for (const auto& [chatId, gathered] : lists) {
    MessageHistory list = gathered;  // shares the list; changed (rarely) only below
    // A later record of a stored message replaces it in its place (only hand-made lists have
    // them): equal ids have equal hashes, so sorting the hashes brings them together.
    std::vector<Slot> byHash;
    byHash.reserve(list.size());
    // Here `position` is the plain index in the given order, not the distance from the oldest
    // message. Slots with equal hashes therefore sort with the earlier record first.
    for (qsizetype i = 0; i < list.size(); ++i) byHash.push_back(Slot{hashOf(list.at(i)->id()), quint32(i)});
    std::sort(byHash.begin(), byHash.end());
    std::vector<bool> replaced;
    for (size_t run = 0; run < byHash.size();) {
      size_t end = run + 1;
      while (end < byHash.size() && byHash[end].hash == byHash[run].hash) ++end;
      // Different ids can share a hash, so ids are compared within the run. With records A1, B,
      // A2, A3 of ids A, B, A, A, place 0 takes A2 and then A3, places 2 and 3 are marked, and A3,
      // B remain.
      for (size_t i = run; i < end; ++i) {
        for (size_t later = i + 1; later < end; ++later) {
          const ChatMessagePtr& next = list.at(byHash[later].position);
          if (list.at(byHash[i].position)->id() != next->id()) continue;
          // `replaced` stays empty until a duplicate turns up, so a chat without any skips the
          // filtering below and goes on sharing its list.
          if (replaced.empty()) replaced.resize(list.size());
          // Writing through [] detaches `list` from `gathered`. The reference `next` may still
          // point into the old buffer, which `lists` keeps alive.
          list[byHash[i].position] = next;
          replaced[byHash[later].position] = true;
        }
      }
      run = end;
    }
    if (!replaced.empty()) {
      MessageHistory kept;
      for (qsizetype i = 0; i < list.size(); ++i) {
        if (!replaced[size_t(i)]) kept.append(list.at(i));
      }
      list = std::move(kept);
    }
    // A restored workspace comes newest first already; only other lists need the sort.
    if (!std::is_sorted(list.cbegin(), list.cend(), newerThan)) std::stable_sort(list.begin(), list.end(), newerThan);
    // Indexing comes last, since slots record final positions and `incoming` takes its order from
    // the list.
    result._entries.insert(chatId, indexed(std::move(list)));
  }
  return result;
}

const MessageHistory* MessageHistories::find(const QString& chatId) const {
  const Entry* entry = _entries.find(chatId);
  return entry ? &entry->messages : nullptr;
}

std::optional<MessageHistory> MessageHistories::history(const QString& chatId) const {
  const Entry* entry = _entries.find(chatId);
  return entry ? std::optional<MessageHistory>(entry->messages) : std::nullopt;
}

// The hash is cut to 32 bits; ids that then clash are told apart by comparing the ids themselves.
// No seed is passed, so an id hashes alike on each call, as a sorted index requires.
quint32 MessageHistories::hashOf(const QString& id) { return quint32(qHash(id)); }

qsizetype MessageHistories::indexIn(const Entry& entry, const QString& messageId) {
  const quint32 hash = hashOf(messageId);
  const qsizetype last = entry.messages.size() - 1;
  // Slot{hash, 0} sorts no later than any slot with this hash, so the walk starts at the first of
  // them.
  for (auto slot = std::lower_bound(entry.index.cbegin(), entry.index.cend(), Slot{hash, 0});
       slot != entry.index.cend() && slot->hash == hash; ++slot) {
    // Turns the distance from the oldest back into a list index: with 5 messages `last` is 4, so
    // position 1 is index 3.
    const qsizetype at = last - qsizetype(slot->position);
    if (entry.messages.at(at)->id() == messageId) return at;
  }
  return -1;
}

// Runs after the message has entered the list, as size and id are read from there. Inserting at
// index 1 of 4 messages gives size 5 and position 3; the newest message, until now at 3, moves to
// 4.
void MessageHistories::addSlot(Entry& entry, qsizetype index) {
  const quint32 position = quint32(entry.messages.size() - 1 - index);
  // The newer messages move one place away from the oldest; none do for a newest message.
  if (index > 0) {
    // Raising all positions from one threshold on keeps slots of equal hash in the same relative
    // order, so the index stays sorted.
    for (Slot& slot : entry.index) {
      if (slot.position >= position) ++slot.position;
    }
  }
  const Slot added{hashOf(entry.messages.at(index)->id()), position};
  entry.index.insert(std::lower_bound(entry.index.begin(), entry.index.end(), added), added);
}

// Runs while the message is still in the list, because its id and position are worked out from
// there. The newest message has the highest position, so removing it renumbers nothing.
void MessageHistories::removeSlot(Entry& entry, qsizetype index) {
  const quint32 position = quint32(entry.messages.size() - 1 - index);
  const Slot removed{hashOf(entry.messages.at(index)->id()), position};
  const auto at = std::lower_bound(entry.index.begin(), entry.index.end(), removed);
  if (at != entry.index.end() && at->hash == removed.hash && at->position == position) entry.index.erase(at);
  if (index > 0) {
    for (Slot& slot : entry.index) {
      if (slot.position > position) --slot.position;
    }
  }
}

qsizetype MessageHistories::indexOf(const QString& chatId, const QString& messageId) const {
  const Entry* entry = _entries.find(chatId);
  return entry ? indexIn(*entry, messageId) : -1;
}

ChatMessagePtr MessageHistories::message(const QString& chatId, const QString& messageId) const {
  const qsizetype at = indexOf(chatId, messageId);
  // An index of 0 or more proves that the chat has an entry, so this second lookup is not checked
  // for null.
  return at < 0 ? nullptr : _entries.find(chatId)->messages.at(at);
}

MessageHistories::IncomingSpan MessageHistories::incomingNewerThan(
    const QString& chatId, const std::optional<std::pair<DateTime, QString>>& point) const {
  const Entry* entry = _entries.find(chatId);
  if (!entry) return {};
  const qsizetype count =
      point ? incomingBound(*entry, point->first, point->second) : qsizetype(entry->incoming.size());
  if (count == 0) return {};
  // The newer messages are the first `count` items. With incoming times 9, 7, 4 and a point at 5,
  // `count` is 2 and the oldest newer message is the one at 7.
  return {count, entry->incoming[size_t(count - 1)]->id()};
}

// The result is both the number of incoming messages newer than the point and the place where one
// with that time and id belongs. The nullptr is a dummy search value; the lambda compares with the
// captured point.
qsizetype MessageHistories::incomingBound(const Entry& entry, DateTime createdAt, const QString& id) {
  const auto at = std::lower_bound(entry.incoming.cbegin(), entry.incoming.cend(), nullptr,
                                   [&](const ChatMessage* m, std::nullptr_t) {
                                     return compareMessageOrder(m->createdAt(), m->id(), createdAt, id) < 0;
                                   });
  return at - entry.incoming.cbegin();
}

void MessageHistories::addIncoming(Entry& entry, const ChatMessage& message) {
  if (message.outgoing()) return;
  entry.incoming.insert(entry.incoming.begin() + incomingBound(entry, message.createdAt(), message.id()), &message);
}

void MessageHistories::removeIncoming(Entry& entry, const ChatMessage& message) {
  if (message.outgoing()) return;
  const qsizetype at = incomingBound(entry, message.createdAt(), message.id());
  // The bound gives a place even for a message that is absent, so the id is checked before
  // erasing.
  if (at < qsizetype(entry.incoming.size()) && entry.incoming[size_t(at)]->id() == message.id()) {
    entry.incoming.erase(entry.incoming.begin() + at);
  }
}

qsizetype MessageHistories::lowerBound(const MessageHistory& history, DateTime createdAt, const QString& id) {
  qsizetype low = 0;
  qsizetype high = history.size();
  // Everything before `low` is newer than the point, and nothing from `high` on is.
  while (low < high) {
    const qsizetype mid = low + (high - low) / 2;
    const ChatMessage& m = *history.at(mid);
    if (compareMessageOrder(m.createdAt(), m.id(), createdAt, id) < 0) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  return low;
}

qsizetype MessageHistories::upperBound(const MessageHistory& history, DateTime createdAt, const QString& id) {
  qsizetype low = 0;
  qsizetype high = history.size();
  while (low < high) {
    const qsizetype mid = low + (high - low) / 2;
    const ChatMessage& m = *history.at(mid);
    // Only this <= differs from lowerBound: for times 9, 7, 4 and the point of the message at 7,
    // lowerBound gives 1 and this gives 2.
    if (compareMessageOrder(m.createdAt(), m.id(), createdAt, id) <= 0) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  return low;
}

QStringList MessageHistories::chatIds() const {
  QStringList ids;
  ids.reserve(_entries.size());
  for (const auto& [chatId, entry] : _entries) ids.append(chatId);
  return ids;
}

void MessageHistories::createEmpty(const QString& chatId) { _entries.insert(chatId, Entry{}); }

qsizetype MessageHistories::insert(const ChatMessagePtr& message) {
  Entry* entry = _entries.find(message->chatId());
  if (!entry) {
    _entries.insert(message->chatId(), Entry{});
    entry = _entries.find(message->chatId());
  }
  // An entry created just above holds no ids, so this can throw only for a chat that had a
  // history, and before anything has changed.
  if (indexIn(*entry, message->id()) >= 0) {
    throw StateError(QStringLiteral("A message with this id is already stored"));
  }
  const qsizetype at = upperBound(entry->messages, message->createdAt(), message->id());
  entry->messages.insert(at, message);
  addSlot(*entry, at);
  addIncoming(*entry, *message);
  return at;
}

// The chat must have a history and `index` must lie inside it. The id index needs no update, as id
// and position stay the same.
void MessageHistories::replaceAt(const QString& chatId, qsizetype index, const ChatMessagePtr& message) {
  Entry* entry = _entries.find(chatId);
  // This copy keeps the old message alive while `incoming` may still point at it.
  const ChatMessagePtr old = std::as_const(entry->messages).at(index);
  if (!old->outgoing() && !message->outgoing()) {
    // Same time and id, so the same place among the incoming: only the pointer changes.
    const qsizetype at = incomingBound(*entry, old->createdAt(), old->id());
    if (at < qsizetype(entry->incoming.size()) && entry->incoming[size_t(at)] == old.get()) {
      entry->incoming[size_t(at)] = message.get();
    }
  } else {
    // Also reached when both messages are outgoing; the helpers then do nothing.
    removeIncoming(*entry, *old);
    addIncoming(*entry, *message);
  }
  entry->messages.replace(index, message);
}

// The list itself changes last, because removeSlot reads the id and the size from it.
void MessageHistories::removeAt(const QString& chatId, qsizetype index) {
  Entry* entry = _entries.find(chatId);
  const ChatMessagePtr old = std::as_const(entry->messages).at(index);
  removeSlot(*entry, index);
  removeIncoming(*entry, *old);
  entry->messages.removeAt(index);
}

void MessageHistories::set(const QString& chatId, std::optional<MessageHistory> history) {
  if (history) {
    // A bare history carries no index or incoming list, so both are rebuilt; indexed() does not
    // sort the messages.
    _entries.insert(chatId, indexed(std::move(*history)));
  } else {
    _entries.remove(chatId);
  }
}

void MessageHistories::remove(const QString& chatId) { _entries.remove(chatId); }

void MessageHistories::reorder(const QStringList& chatIds) {
  OrderedMap<QString, Entry> ordered;
  for (const QString& chatId : chatIds) {
    if (Entry* entry = _entries.find(chatId)) ordered.insert(chatId, std::move(*entry));
  }
  // Entries moved out above still have their keys in `_entries`, and the contains test skips them.
  // A copied entry holds the same message objects, so its `incoming` pointers stay valid.
  for (const auto& [chatId, entry] : _entries) {
    if (!ordered.contains(chatId)) ordered.insert(chatId, entry);
  }
  _entries = std::move(ordered);
}

MessageHistories::Entry MessageHistories::indexed(MessageHistory messages) {
  Entry entry;
  const qsizetype count = messages.size();
  entry.index.reserve(size_t(count));
  for (qsizetype i = 0; i < count; ++i) {
    const ChatMessagePtr& message = std::as_const(messages).at(i);
    // Of 3 messages, index 0 gets position 2 and index 2 gets position 0.
    entry.index.push_back(Slot{hashOf(message->id()), quint32(count - 1 - i)});
    if (!message->outgoing()) entry.incoming.push_back(message.get());
  }
  std::sort(entry.index.begin(), entry.index.end());
  entry.incoming.shrink_to_fit();
  // Moving the list does not move the messages it points to, so the pointers gathered in
  // `incoming` stay valid.
  entry.messages = std::move(messages);
  return entry;
}

}  // namespace velmo::chats
