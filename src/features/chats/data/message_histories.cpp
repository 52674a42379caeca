#include "features/chats/data/message_histories.h"

#include <algorithm>
#include <utility>

#include "core/errors/errors.h"

namespace velmo::chats {

MessageHistories MessageHistories::fromMessages(const QList<ChatMessagePtr>& messages) {
  MessageHistories result;
  // Every table at its final size first: growing them message by message rehashes again and again.
  QHash<QString, qsizetype> counts;
  for (const ChatMessagePtr& message : messages) ++counts[message->chatId()];
  for (const ChatMessagePtr& message : messages) {
    if (result._entries.contains(message->chatId())) continue;
    Entry entry;
    const qsizetype count = counts.value(message->chatId());
    entry.messages.reserve(count);
    entry.times.reserve(count);
    result._entries.insert(message->chatId(), std::move(entry));
  }
  for (const ChatMessagePtr& message : messages) {
    Entry& entry = *result._entries.find(message->chatId());
    const auto known = entry.times.find(message->id());
    if (known == entry.times.end()) {
      entry.times.insert(message->id(), message->createdAt());
      entry.messages.append(message);
      continue;
    }
    // A later record of a stored message replaces it in its place (only hand-made lists have them).
    *known = message->createdAt();
    for (ChatMessagePtr& stored : entry.messages) {
      if (stored->id() == message->id()) {
        stored = message;
        break;
      }
    }
  }
  for (const QString& chatId : result.chatIds()) {
    Entry& entry = *result._entries.find(chatId);
    // A restored workspace comes newest first already; only other lists need the sort.
    if (!std::is_sorted(entry.messages.cbegin(), entry.messages.cend(), newerThan)) {
      std::stable_sort(entry.messages.begin(), entry.messages.end(), newerThan);
    }
    for (const ChatMessagePtr& message : std::as_const(entry.messages)) {
      if (!message->outgoing()) entry.incoming.append(Key{message->createdAt(), message->id()});
    }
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

qsizetype MessageHistories::indexOf(const QString& chatId, const QString& messageId) const {
  const Entry* entry = _entries.find(chatId);
  if (!entry) return -1;
  const auto time = entry->times.constFind(messageId);
  if (time == entry->times.cend()) return -1;
  const qsizetype at = lowerBound(entry->messages, *time, messageId);
  if (at < entry->messages.size() && entry->messages.at(at)->id() == messageId) return at;
  return -1;
}

ChatMessagePtr MessageHistories::message(const QString& chatId, const QString& messageId) const {
  const qsizetype at = indexOf(chatId, messageId);
  return at < 0 ? nullptr : _entries.find(chatId)->messages.at(at);
}

MessageHistories::IncomingSpan MessageHistories::incomingNewerThan(
    const QString& chatId, const std::optional<std::pair<DateTime, QString>>& point) const {
  const Entry* entry = _entries.find(chatId);
  if (!entry) return {};
  const qsizetype count = point ? lowerBound(entry->incoming, point->first, point->second) : entry->incoming.size();
  if (count == 0) return {};
  return {count, entry->incoming.at(count - 1).id};
}

qsizetype MessageHistories::lowerBound(const QList<Key>& keys, DateTime createdAt, const QString& id) {
  qsizetype low = 0;
  qsizetype high = keys.size();
  while (low < high) {
    const qsizetype mid = low + (high - low) / 2;
    if (compareMessageOrder(keys.at(mid).createdAt, keys.at(mid).id, createdAt, id) < 0) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  return low;
}

void MessageHistories::addIncoming(Entry& entry, const ChatMessage& message) {
  if (message.outgoing()) return;
  entry.incoming.insert(lowerBound(entry.incoming, message.createdAt(), message.id()),
                        Key{message.createdAt(), message.id()});
}

void MessageHistories::removeIncoming(Entry& entry, const ChatMessage& message) {
  if (message.outgoing()) return;
  const qsizetype at = lowerBound(entry.incoming, message.createdAt(), message.id());
  if (at < entry.incoming.size() && entry.incoming.at(at).id == message.id()) entry.incoming.removeAt(at);
}

qsizetype MessageHistories::lowerBound(const MessageHistory& history, DateTime createdAt, const QString& id) {
  qsizetype low = 0;
  qsizetype high = history.size();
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
  if (entry->times.contains(message->id())) {
    throw StateError(QStringLiteral("A message with this id is already stored"));
  }
  const qsizetype at = upperBound(entry->messages, message->createdAt(), message->id());
  entry->messages.insert(at, message);
  entry->times.insert(message->id(), message->createdAt());
  addIncoming(*entry, *message);
  return at;
}

void MessageHistories::replaceAt(const QString& chatId, qsizetype index, const ChatMessagePtr& message) {
  Entry* entry = _entries.find(chatId);
  const ChatMessagePtr old = std::as_const(entry->messages).at(index);
  if (old->outgoing() != message->outgoing()) {
    removeIncoming(*entry, *old);
    addIncoming(*entry, *message);
  }
  entry->messages.replace(index, message);
}

void MessageHistories::removeAt(const QString& chatId, qsizetype index) {
  Entry* entry = _entries.find(chatId);
  const ChatMessagePtr old = std::as_const(entry->messages).at(index);
  entry->messages.removeAt(index);
  entry->times.remove(old->id());
  removeIncoming(*entry, *old);
}

void MessageHistories::set(const QString& chatId, std::optional<MessageHistory> history) {
  if (history) {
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
  for (const auto& [chatId, entry] : _entries) {
    if (!ordered.contains(chatId)) ordered.insert(chatId, entry);
  }
  _entries = std::move(ordered);
}

MessageHistories::Entry MessageHistories::indexed(MessageHistory messages) {
  Entry entry;
  entry.times.reserve(messages.size());
  for (const ChatMessagePtr& message : std::as_const(messages)) {
    entry.times.insert(message->id(), message->createdAt());
    if (!message->outgoing()) entry.incoming.append(Key{message->createdAt(), message->id()});
  }
  entry.messages = std::move(messages);
  return entry;
}

}  // namespace velmo::chats
