#include "features/chats/presentation/chat_list/chat_list_rows_model.h"

#include "core/theme/layout_motion.h"

#include <algorithm>
#include <functional>

namespace velmo::chats {

namespace {

// Marks the longest increasing run of `positions` (a subsequence, not necessarily contiguous):
// the rows that keep their relative order, so every other row moves exactly once.
std::vector<bool> longestIncreasing(const std::vector<int>& positions) {
  const auto count = positions.size();
  std::vector<bool> stable(count, false);
  std::vector<int> tails;        // index into positions of the smallest tail per length
  std::vector<int> previous(count, -1);
  for (std::size_t i = 0; i < count; ++i) {
    const auto it = std::lower_bound(tails.begin(), tails.end(), positions[i],
                                     [&](int index, int value) { return positions[std::size_t(index)] < value; });
    if (it != tails.begin()) previous[i] = *(it - 1);
    if (it == tails.end()) {
      tails.push_back(int(i));
    } else {
      *it = int(i);
    }
  }
  for (int i = tails.empty() ? -1 : tails.back(); i >= 0; i = previous[std::size_t(i)]) stable[std::size_t(i)] = true;
  return stable;
}

// Rows are keyed by chat id: a chat listed twice keeps its first place. Fills `ids`.
QList<ChatSummaryPtr> uniqueChats(const QList<ChatSummaryPtr>& given, QSet<QString>& ids) {
  ids.reserve(given.size());
  QList<ChatSummaryPtr> deduplicated;
  bool duplicates = false;
  for (qsizetype i = 0; i < given.size(); ++i) {
    const qsizetype size = ids.size();
    ids.insert(given.at(i)->id());
    const bool added = ids.size() != size;
    if (!added && !duplicates) {
      duplicates = true;
      deduplicated = given.first(i);
    } else if (added && duplicates) {
      deduplicated.append(given.at(i));
    }
  }
  return duplicates ? deduplicated : given;
}

}  // namespace

ChatListRowsModel::ChatListRowsModel(async::TimerService& timers, QObject* parent)
    : QAbstractListModel(parent), _timers(timers) {}

ChatListRowsModel::~ChatListRowsModel() = default;

int ChatListRowsModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(_rows.size());
}

QVariant ChatListRowsModel::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
  const ChatListRow& row = _rows.at(index.row());
  switch (role) {
    case ChatIdRole:
      return row.summary->id();
    case EnteringRole:
      return row.entering;
    case RemovingRole:
      return row.removing;
    case AnimateRole:
      return row.animate;
    case MoveOffsetRole:
      return row.moveOffset;
    case RowRole:
      return _presenter ? QVariant(_presenter(*row.summary)) : QVariant(QVariantMap());
    default:
      return {};
  }
}

QHash<int, QByteArray> ChatListRowsModel::roleNames() const {
  return {{ChatIdRole, "chatId"},
          {EnteringRole, "entering"},
          {RemovingRole, "removing"},
          {AnimateRole, "animate"},
          {MoveOffsetRole, "moveOffset"},
          {RowRole, "row"}};
}

void ChatListRowsModel::refreshPresentation() {
  if (!_rows.isEmpty()) emit dataChanged(index(0), index(int(_rows.size()) - 1), {RowRole});
}

void ChatListRowsModel::refreshPresentation(const QString& chatId) {
  const int row = indexOf(chatId);
  if (row >= 0) emit dataChanged(index(row), index(row), {RowRole});
}

void ChatListRowsModel::update(const ChatListRowsInput& input) {
  if (!_filled) {
    _filled = true;
    _revision = input.revision;
    _scopeKey = input.scopeKey;
    _storageBucket = input.storageBucket;
    _fill(input.chats);
    return;
  }
  if (input.revision == _revision) return;
  const bool animateAllowed = input.scopeKey == _scopeKey && input.storageBucket == _storageBucket;
  _revision = input.revision;
  _scopeKey = input.scopeKey;
  _storageBucket = input.storageBucket;
  synchronise(input.chats, animateAllowed);
}

void ChatListRowsModel::_fill(const QList<ChatSummaryPtr>& given) {
  QSet<QString> ids;
  _replace(uniqueChats(given, ids), true);
}

void ChatListRowsModel::_replace(const QList<ChatSummaryPtr>& chats, bool animate) {
  beginResetModel();
  _rows.clear();
  _rows.reserve(chats.size());
  for (const auto& chat : chats) _rows.append(ChatListRow{chat, false, false, animate});
  _rebuildIndex();
  endResetModel();
}

void ChatListRowsModel::synchronise(const QList<ChatSummaryPtr>& given, bool animateAllowed) {
  ++_syncGeneration;

  if (!animateAllowed || _rows.isEmpty()) {
    QSet<QString> ids;
    const QList<ChatSummaryPtr> chats = uniqueChats(given, ids);
    // Many chats arriving in an empty list are a first load, not a change to show.
    const bool firstFill = _rows.isEmpty() && chats.size() >= 2;
    if (!animateAllowed || firstFill) {
      _removalTimers.clear();
      _pendingRemovals.clear();
      _replace(chats, false);
      emit synchronised();
      return;
    }
  }
  _synchroniseAnimated(given);
  emit synchronised();
}

// Most updates keep most chats in their order (a new message lifts one chat to the top), so each
// chat is first matched by its summary object against the row after the previous match, and only
// by id where that fails: a move among 5,000 chats hashes a few ids, not all of them.
void ChatListRowsModel::_synchroniseAnimated(const QList<ChatSummaryPtr>& given) {
  const int oldCount = int(_rows.size());
  std::vector<bool> listed(std::size_t(oldCount), false);  // a current row whose chat is given
  std::vector<int> picked;                                 // positions in `given`, duplicates dropped
  picked.reserve(std::size_t(given.size()));
  std::vector<int> pickedFrom;                             // the current row of each picked chat, or -1
  pickedFrom.reserve(std::size_t(given.size()));
  QSet<QString> newIds;
  int expected = 0;
  for (int g = 0; g < int(given.size()); ++g) {
    const ChatSummaryPtr& chat = given.at(g);
    int row = expected < oldCount && _rows.at(expected).summary == chat ? expected : -1;
    if (row < 0) row = _rowIndex.value(chat->id(), -1);
    if (row >= 0) {
      // Rows are keyed by chat id: a chat listed twice keeps its first place.
      if (listed[std::size_t(row)]) continue;
      listed[std::size_t(row)] = true;
      expected = row + 1;
    } else {
      const qsizetype known = newIds.size();
      newIds.insert(chat->id());
      if (newIds.size() == known) continue;
    }
    picked.push_back(g);
    pickedFrom.push_back(row);
  }

  // Chats that came back keep their rows.
  for (auto it = _removalTimers.begin(); it != _removalTimers.end();) {
    const int row = _rowIndex.value(it->first, -1);
    const bool back = row >= 0 ? bool(listed[std::size_t(row)]) : newIds.contains(it->first);
    it = back ? _removalTimers.erase(it) : std::next(it);
  }

  // Only rows that stay count: an insertion or removal above a row does not move it. A row's old
  // position is its place among the old rows that stay (not shrinking out, still listed).
  std::vector<int> stayingRank(std::size_t(oldCount), -1);
  int staying = 0;
  for (int i = 0; i < oldCount; ++i) {
    if (listed[std::size_t(i)] && !_rows.at(i).removing) stayingRank[std::size_t(i)] = staying++;
  }

  // The target rows: the given chats in order, with the removed rows kept at their old place
  // (clamped to the end of the list) while they shrink out.
  std::vector<Target> targets;
  targets.reserve(std::size_t(oldCount) + picked.size());
  std::size_t nextPicked = 0;
  int stayingSeen = 0;
  const auto takePicked = [&] {
    const int from = pickedFrom[nextPicked];
    qreal offset = 0;
    if (from >= 0 && stayingRank[std::size_t(from)] >= 0) {
      offset = qreal(stayingRank[std::size_t(from)] - stayingSeen) * _rowExtent;
      ++stayingSeen;
    }
    targets.push_back(Target{from, picked[nextPicked], from < 0, false, offset});
    ++nextPicked;
  };
  const qint64 removalMs = theme::VelmoMotion::effective(std::chrono::milliseconds(kRemovalMs), _animationsDisabled).count();
  for (int i = 0; i < oldCount; ++i) {
    if (listed[std::size_t(i)]) continue;
    while (nextPicked < picked.size() && int(targets.size()) < i) takePicked();
    targets.push_back(Target{i, -1, false, true, 0});
    const QString& id = _rows.at(i).summary->id();
    if (_removalTimers.count(id) == 0) {
      _removalTimers.emplace(id, _timers.start(removalMs, [this, alive = _lifetime.token(), id] {
                               if (alive) finishRemoval(id);
                             }));
    }
  }
  while (nextPicked < picked.size()) takePicked();

  _applyAnimated(given, targets);
}

// Turns the rows into `targets`, which hold every current row (removed ones are retained) in a
// new order plus new rows, through moves and inserts only, then reports the entries whose values
// changed.
void ChatListRowsModel::_applyAnimated(const QList<ChatSummaryPtr>& given, const std::vector<Target>& targets) {
  const int oldCount = int(_rows.size());
  const int count = int(targets.size());

  // 1. Rows present on both sides move into the target order; the longest run already in order
  //    stays, each other row moves once, right after its predecessor in the target.
  std::vector<int> keptFrom;  // the current positions of the current rows, in target order
  keptFrom.reserve(std::size_t(oldCount));
  for (const Target& target : targets) {
    if (target.from >= 0) keptFrom.push_back(target.from);
  }
  Q_ASSERT(int(keptFrom.size()) == oldCount);
  const std::vector<bool> stable = longestIncreasing(keptFrom);
  // Which current row stands at each position while the moves run.
  std::vector<int> standing(static_cast<std::size_t>(oldCount));
  for (int i = 0; i < oldCount; ++i) standing[std::size_t(i)] = i;
  const auto positionOf = [&standing](int row) {
    return int(std::find(standing.begin(), standing.end(), row) - standing.begin());
  };
  for (std::size_t k = 0; k < keptFrom.size(); ++k) {
    if (stable[k]) continue;
    const int from = positionOf(keptFrom[k]);
    const int destination = k == 0 ? 0 : positionOf(keptFrom[k - 1]) + 1;
    if (destination == from || destination == from + 1) continue;
    const int to = destination > from ? destination - 1 : destination;
    beginMoveRows({}, from, from, {}, destination);
    _rows.move(from, to);
    endMoveRows();
    const auto at = standing.begin();
    if (to > from) {
      std::rotate(at + from, at + from + 1, at + to + 1);
    } else {
      std::rotate(at + to, at + from, at + from + 1);
    }
  }

  // 2. New rows go in at their target places, in runs.
  for (int t = 0; t < count;) {
    if (targets[std::size_t(t)].from >= 0) {
      ++t;
      continue;
    }
    int last = t;
    while (last + 1 < count && targets[std::size_t(last) + 1].from < 0) ++last;
    beginInsertRows({}, t, last);
    for (int i = t; i <= last; ++i) {
      const Target& target = targets[std::size_t(i)];
      _rows.insert(i, ChatListRow{given.at(target.chat), target.entering, target.removing, true, target.moveOffset});
    }
    endInsertRows();
    t = last + 1;
  }
  Q_ASSERT(int(_rows.size()) == count);

  // 3. The rows now stand in the target order; the index follows them without hashing the ids
  //    again, and changed entries report their new values, one signal per run of changed rows.
  std::vector<int> movedTo(std::size_t(oldCount), -1);
  for (int t = 0; t < count; ++t) {
    if (targets[std::size_t(t)].from >= 0) movedTo[std::size_t(targets[std::size_t(t)].from)] = t;
  }
  for (auto it = _rowIndex.begin(); it != _rowIndex.end(); ++it) it.value() = movedTo[std::size_t(it.value())];
  for (int t = 0; t < count; ++t) {
    const Target& target = targets[std::size_t(t)];
    if (target.from < 0) _rowIndex.insert(_rows.at(t).summary->id(), t);
  }

  ChatListRow* rows = _rows.data();
  int first = -1;
  unsigned roles = 0;  // bits of (role - ChatIdRole) changed in the current run
  const auto bit = [](Role role) { return 1u << unsigned(role - ChatIdRole); };
  for (int t = 0; t <= count; ++t) {
    unsigned changed = 0;
    if (t < count && targets[std::size_t(t)].from >= 0) {
      const Target& target = targets[std::size_t(t)];
      ChatListRow& row = rows[t];
      if (target.chat >= 0 && row.summary != given.at(target.chat)) {
        row.summary = given.at(target.chat);
        changed |= bit(RowRole);
      }
      if (row.entering != target.entering) {
        row.entering = target.entering;
        changed |= bit(EnteringRole);
      }
      if (row.removing != target.removing) {
        row.removing = target.removing;
        changed |= bit(RemovingRole);
      }
      if (!row.animate) {
        row.animate = true;
        changed |= bit(AnimateRole);
      }
      if (row.moveOffset != target.moveOffset) {
        row.moveOffset = target.moveOffset;
        changed |= bit(MoveOffsetRole);
      }
    }
    if (changed != 0) {
      if (first < 0) first = t;
      roles |= changed;
    } else if (first >= 0) {
      QList<int> changedRoles;
      for (Role role : {EnteringRole, RemovingRole, AnimateRole, MoveOffsetRole, RowRole}) {
        if (roles & bit(role)) changedRoles << role;
      }
      emit dataChanged(index(first), index(t - 1), changedRoles);
      first = -1;
      roles = 0;
    }
  }
}

void ChatListRowsModel::_rebuildIndex() {
  _rowIndex.clear();
  _rowIndex.reserve(_rows.size());
  for (int i = 0; i < int(_rows.size()); ++i) _rowIndex.insert(_rows.at(i).summary->id(), i);
}

void ChatListRowsModel::finishRemoval(const QString& chatId) {
  _pendingRemovals.insert(chatId);
  _requestFrame();
}

void ChatListRowsModel::_requestFrame() {
  if (_frameRequested) return;
  _frameRequested = true;
  auto callback = [this, alive = _lifetime.token()] {
    if (alive) _finishPendingRemovals();
  };
  if (_frameRequester) {
    _frameRequester(std::move(callback));
  } else {
    _frameTimer = _timers.start(0, std::move(callback));
  }
}

void ChatListRowsModel::_finishPendingRemovals() {
  _frameRequested = false;
  const QSet<QString> pending = std::exchange(_pendingRemovals, {});
  std::vector<int> leaving;
  for (const QString& id : pending) {
    const int row = indexOf(id);
    // A chat that came back keeps its row.
    if (row < 0 || !_rows.at(row).removing) continue;
    _removalTimers.erase(id);
    _rowIndex.remove(id);
    leaving.push_back(row);
  }
  if (leaving.empty()) return;
  // From the bottom up, so that the positions still to remove stay valid.
  std::sort(leaving.begin(), leaving.end(), std::greater<>());
  for (int row : leaving) {
    beginRemoveRows({}, row, row);
    _rows.removeAt(row);
    endRemoveRows();
  }
  // The rows below close up.
  std::sort(leaving.begin(), leaving.end());
  for (auto it = _rowIndex.begin(); it != _rowIndex.end(); ++it) {
    it.value() -= int(std::upper_bound(leaving.begin(), leaving.end(), it.value()) - leaving.begin());
  }
}

}  // namespace velmo::chats

#include "moc_chat_list_rows_model.cpp"
