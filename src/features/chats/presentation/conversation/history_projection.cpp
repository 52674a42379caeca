/*
 * Turns a chat's messages into history rows and plans the change from one row list to the next.
 * HistoryProjection collects albums, orders their members and keeps one row per album, unless
 * selection mode or a highlighted member spreads it out; its lookups repeat that same test, so
 * they agree with the rows built. planHistoryRows then compares row ids and yields a full
 * replacement or separate removals and inserts.
 */
#include "features/chats/presentation/conversation/history_projection.h"

#include <QSet>

#include <algorithm>

namespace velmo::chats {

namespace {

const std::optional<QString>& albumIdOf(const ChatMessagePtr& message) {
  // Static, so the returned reference stays valid for a message without an attachment.
  static const std::optional<QString> none;
  return message->attachment() ? message->attachment()->albumId() : none;
}

int albumIndexOf(const ChatMessagePtr& message) {
  return message->attachment() ? message->attachment()->albumIndex().value_or(0) : 0;
}

constexpr qint64 kGroupMicros = 300'000'000;  // five minutes

}  // namespace

HistoryProjection::HistoryProjection(const QList<ChatMessagePtr>& messages, std::optional<QString> highlightedId,
                                     bool selectionMode)
    : _highlightedId(std::move(highlightedId)), _selectionMode(selectionMode) {
  // Albums are gathered first because the row pass below needs their sorted first members, and
  // isExpandedAlbum reads _albums.
  for (const ChatMessagePtr& message : messages) {
    if (const auto& albumId = albumIdOf(message)) _albums[*albumId].append(message);
  }
  for (auto& members : _albums) {
    // A missing index counts as 0, and equal indexes keep message order: 2, none, 1 becomes none,
    // 1, 2.
    std::stable_sort(members.begin(), members.end(),
                     [](const ChatMessagePtr& a, const ChatMessagePtr& b) { return albumIndexOf(a) < albumIndexOf(b); });
  }
  _rows.reserve(messages.size());
  for (const ChatMessagePtr& message : messages) {
    const auto& albumId = albumIdOf(message);
    if (_selectionMode || !albumId || isExpandedAlbum(message)) {
      _rows.append(message);
      continue;
    }
    const QList<ChatMessagePtr>& members = _albums[*albumId];
    // The row stands where the first member by index stands in the messages, not where the album
    // is first met.
    if (members.isEmpty() || members.first() == message) _rows.append(message);
  }
}

bool HistoryProjection::isExpandedAlbum(const ChatMessagePtr& message) const {
  const auto& albumId = albumIdOf(message);
  if (!albumId || !_highlightedId) return false;
  const QList<ChatMessagePtr> members = _albums.value(*albumId);
  return std::any_of(members.begin(), members.end(),
                     [&](const ChatMessagePtr& member) { return member->id() == *_highlightedId; });
}

QList<ChatMessagePtr> HistoryProjection::albumOfRow(const ChatMessagePtr& message) const {
  const auto& albumId = albumIdOf(message);
  // An empty result means the message is shown as a row of its own.
  if (_selectionMode || !albumId || isExpandedAlbum(message)) return {};
  return _albums.value(*albumId);
}

QString HistoryProjection::visibleRowFor(const ChatMessagePtr& message) const {
  const auto& albumId = albumIdOf(message);
  if (_selectionMode || !albumId || isExpandedAlbum(message)) return message->id();
  const QList<ChatMessagePtr> members = _albums.value(*albumId);
  // A member hidden behind its album maps to the row that shows it; an album unknown to this
  // projection falls back to the message's own id.
  return members.isEmpty() ? message->id() : members.first()->id();
}

bool canGroup(const ChatMessagePtr& message, const ChatMessagePtr& neighbour, const SameLocalDay& sameDay) {
  if (!message || !neighbour) return false;
  if (message->outgoing() != neighbour->outgoing()) return false;
  if (message->senderName() != neighbour->senderName()) return false;
  const qint64 apart =
      message->createdAt().microsecondsSinceEpoch() - neighbour->createdAt().microsecondsSinceEpoch();
  // Works in either order of time. Exactly 300,000,000 microseconds apart no longer groups; one
  // less does.
  if (apart >= kGroupMicros || apart <= -kGroupMicros) return false;
  return sameDay(message->createdAt(), neighbour->createdAt());
}

HistoryRowsPlan planHistoryRows(const QStringList& oldIds, const QStringList& newIds, bool contextChanged,
                                const HistoryRowsTimings& timings) {
  HistoryRowsPlan plan;
  // From empty, a single new row still goes through as an insert, while two or more replace the
  // list.
  if (contextChanged || (oldIds.isEmpty() && newIds.size() > 1)) {
    plan.replace = true;
    return plan;
  }
  QHash<QString, int> oldIndex;
  oldIndex.reserve(oldIds.size());
  for (int i = 0; i < oldIds.size(); ++i) oldIndex.insert(oldIds[i], i);
  // The rows present before and after must keep their order.
  int last = -1;
  QSet<QString> kept;
  for (const QString& id : newIds) {
    const auto it = oldIndex.constFind(id);
    if (it == oldIndex.constEnd()) continue;
    // Old a, b, c against new a, c, b gives indexes 0, 2, 1: the drop to 1 forces a replacement. A
    // repeated id does too.
    if (*it <= last) {
      plan.replace = true;
      return plan;
    }
    last = *it;
    kept.insert(id);
  }
  // Going from the end keeps the lower indexes valid as removals are applied in order. Old a, b,
  // c, d to a, d gives {2, 1}, then widens it to {1, 2}.
  for (int i = int(oldIds.size()) - 1; i >= 0; --i) {
    if (kept.contains(oldIds[i])) continue;
    if (!plan.removals.isEmpty() && plan.removals.last().index == i + 1) {
      --plan.removals.last().index;
      ++plan.removals.last().count;
    } else {
      plan.removals.append({i, 1, timings.removeMs});
    }
  }
  // New rows before the first row that was present animate in; older ones (a page arriving at the
  // top) appear at once.
  bool leading = true;
  // Insert indexes refer to the new list, so they apply after the removals, in ascending order.
  // Old b, c to a, b, c, d inserts a at 0 with insertMs and d at 3 with 0.
  for (int i = 0; i < newIds.size(); ++i) {
    if (kept.contains(newIds[i])) {
      leading = false;
      continue;
    }
    const int duration = leading ? timings.insertMs : 0;
    if (!plan.inserts.isEmpty() && plan.inserts.last().last() == i - 1 && plan.inserts.last().durationMs == duration) {
      ++plan.inserts.last().count;
    } else {
      plan.inserts.append({i, 1, duration});
    }
  }
  return plan;
}

}  // namespace velmo::chats
