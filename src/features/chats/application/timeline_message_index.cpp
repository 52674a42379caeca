/*
 * Keeps the message copies of a timeline consistent while loaded pages, sends and changes overlap.
 * record stores a copy under a rising revision, and merge combines the stored copies with loaded
 * lists. Both note receipts and respect tombstones, so a late page can neither lower a status nor
 * bring back a removed message. replaceWindow and restoreWindow choose the window ids first and
 * leave the rest to merge.
 */
#include "features/chats/application/timeline_message_index.h"

#include <algorithm>

namespace velmo::chats {

void TimelineMessageIndex::rememberReceipt(const ChatMessage& message) {
  const ChatMessageStatus status = message.status();
  if (status != ChatMessageStatus::sent && status != ChatMessageStatus::read) return;
  const bool read = status == ChatMessageStatus::read || _receipts.value(message.id()) == ChatMessageStatus::read;
  _receipts.insert(message.id(), read ? ChatMessageStatus::read : ChatMessageStatus::sent);
}

ChatMessagePtr TimelineMessageIndex::raise(const ChatMessagePtr& message) const {
  auto it = _receipts.constFind(message->id());
  if (it == _receipts.cend()) return message;
  ChatMessageStatus status = message->status();
  // A read receipt overrides the status. A sent receipt turns a sending or failed copy into sent
  // but leaves a read one alone.
  if (*it == ChatMessageStatus::read) {
    status = ChatMessageStatus::read;
  } else if (status != ChatMessageStatus::read) {
    status = ChatMessageStatus::sent;
  }
  if (status == message->status()) return message;
  ChatMessage::Changes changes;
  changes.status = status;
  return message->copyWith(changes);
}

ChatMessagePtr TimelineMessageIndex::record(const ChatMessagePtr& message, bool includeInWindow) {
  if (isTombstoned(message->id())) return message;
  rememberReceipt(*message);
  ChatMessagePtr raised = raise(message);
  _messages.insert(raised->id(), raised);
  _revisions.insert(raised->id(), ++_revision);
  // Until replaceWindow has run there are no window ids, and merge then takes all recorded copies.
  if (includeInWindow && _windowIds) _windowIds->insert(raised->id());
  return raised;
}

QList<ChatMessagePtr> TimelineMessageIndex::merge(const QList<ChatMessagePtr>& list,
                                                  const QList<ChatMessagePtr>& extra) {
  QList<ChatMessagePtr> joined = list;
  joined.append(extra);

  QList<ChatMessagePtr> candidates;
  if (_windowIds) {
    QSet<QString> allowed = *_windowIds;
    // The ids of the given lists are allowed too, so a recorded copy also wins over a message that
    // has only just been loaded.
    for (const ChatMessagePtr& message : std::as_const(joined)) allowed.insert(message->id());
    for (auto it = _messages.cbegin(); it != _messages.cend(); ++it) {
      if (allowed.contains(it.key())) candidates.append(it.value());
    }
  } else {
    candidates = _messages.values();
  }
  // The recorded copies must come first, because the loop below keeps the first copy of each id.
  candidates.append(joined);

  QSet<QString> seen;
  QList<ChatMessagePtr> kept;
  for (const ChatMessagePtr& message : std::as_const(candidates)) {
    if (isTombstoned(message->id())) continue;
    // The receipt is taken before the duplicate check, so a loaded copy marked read still raises
    // the recorded copy that wins. For the same reason statuses are raised only after the loop.
    rememberReceipt(*message);
    if (seen.contains(message->id())) continue;
    seen.insert(message->id());
    kept.append(message);
  }
  if (_windowIds) _windowIds->unite(seen);
  for (ChatMessagePtr& message : kept) message = raise(message);
  // Recorded copies come out of the hash in no useful order, so the result has to be sorted.
  std::stable_sort(kept.begin(), kept.end(), newerThan);
  return kept;
}

void TimelineMessageIndex::remove(const QString& messageId) {
  _tombstones.insert(messageId);
  _messages.remove(messageId);
  _receipts.remove(messageId);
  _revisions.remove(messageId);
}

QList<ChatMessagePtr> TimelineMessageIndex::replaceWindow(const QList<ChatMessagePtr>& list) {
  QSet<QString> ids;
  for (const ChatMessagePtr& message : list) ids.insert(message->id());
  _windowIds = std::move(ids);
  return merge(list);
}

QList<ChatMessagePtr> TimelineMessageIndex::recordedSince(qint64 revision) const {
  QList<ChatMessagePtr> result;
  for (auto it = _messages.cbegin(); it != _messages.cend(); ++it) {
    // The result follows the hash order, not the order of the revisions.
    if (_revisions.value(it.key()) > revision) result.append(it.value());
  }
  return result;
}

QList<ChatMessagePtr> TimelineMessageIndex::restoreWindow(const QList<ChatMessagePtr>& list, bool atLatest) {
  QList<ChatMessagePtr> window = list;
  if (atLatest) {
    for (auto it = _messages.cbegin(); it != _messages.cend(); ++it) {
      // The front counts as the newest message of the list, so only messages ahead of it are
      // added; an empty list takes all recorded ones.
      if (list.isEmpty() || compareLatestMessages(*it.value(), *list.front()) < 0) window.append(it.value());
    }
  }
  return replaceWindow(window);
}

}  // namespace velmo::chats
