#include "features/chats/presentation/chat_list_rows_model.h"

#include "core/theme/layout_motion.h"

#include <algorithm>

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

bool sameRow(const ChatListRow& a, const ChatListRow& b) {
  return a.summary == b.summary && a.entering == b.entering && a.removing == b.removing && a.animate == b.animate &&
         a.moveOffset == b.moveOffset;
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
  beginResetModel();
  _currentIds.clear();
  const QList<ChatSummaryPtr> chats = uniqueChats(given, _currentIds);
  _rows.clear();
  _rows.reserve(chats.size());
  for (const auto& chat : chats) _rows.append(ChatListRow{chat, false, false, true});
  _rebuildIndex();
  endResetModel();
}

void ChatListRowsModel::synchronise(const QList<ChatSummaryPtr>& given, bool animateAllowed) {
  ++_syncGeneration;

  QSet<QString> nextIds;
  const QList<ChatSummaryPtr> chats = uniqueChats(given, nextIds);

  // Many chats arriving in an empty list are a first load, not a change to show.
  const bool firstFill = _rows.isEmpty() && chats.size() >= 2;
  const bool animating = animateAllowed && !firstFill;

  if (animating) {
    for (auto it = _removalTimers.begin(); it != _removalTimers.end();) {
      it = nextIds.contains(it->first) ? _removalTimers.erase(it) : std::next(it);
    }
  } else {
    _removalTimers.clear();
    _pendingRemovals.clear();
  }

  QList<ChatListRow> next;
  next.reserve(chats.size());
  for (const auto& chat : chats) {
    next.append(ChatListRow{chat, animating && !_rowIndex.contains(chat->id()), false, animating});
  }

  // Which current rows are still listed, looked up once.
  std::vector<bool> listed(std::size_t(_rows.size()), false);
  if (animating) {
    for (qsizetype i = 0; i < _rows.size(); ++i) listed[std::size_t(i)] = nextIds.contains(_rows.at(i).summary->id());
  }

  if (animating) {
    // Only rows that stay count: an insertion or removal above a row does not move it. A row's
    // old position is its place among the old rows that stay (not shrinking out, still listed).
    std::vector<int> stayingRank(std::size_t(_rows.size()), -1);
    int staying = 0;
    for (qsizetype i = 0; i < _rows.size(); ++i) {
      const ChatListRow& row = _rows.at(i);
      if (!row.removing && listed[std::size_t(i)]) stayingRank[std::size_t(i)] = staying++;
    }
    int j = 0;
    for (auto& row : next) {
      const auto it = _rowIndex.constFind(row.summary->id());
      if (it == _rowIndex.constEnd()) continue;
      const int oldPosition = stayingRank[std::size_t(it.value())];
      if (oldPosition < 0) continue;
      row.moveOffset = qreal(oldPosition - j) * _rowExtent;
      ++j;
    }
  }

  if (!animating) {
    beginResetModel();
    _rows = std::move(next);
    _currentIds = std::move(nextIds);
    _rebuildIndex();
    endResetModel();
    emit synchronised();
    return;
  }

  // Removed rows keep their old place while they shrink out.
  const qint64 removalMs = theme::VelmoMotion::effective(std::chrono::milliseconds(kRemovalMs), _animationsDisabled).count();
  for (qsizetype i = 0; i < _rows.size(); ++i) {
    if (listed[std::size_t(i)]) continue;
    const ChatListRow& row = _rows.at(i);
    const QString& id = row.summary->id();
    next.insert(std::min(i, next.size()), ChatListRow{row.summary, false, true, true});
    if (_removalTimers.count(id) == 0) {
      _removalTimers.emplace(id, _timers.start(removalMs, [this, alive = _lifetime.token(), id] {
                               if (alive) finishRemoval(id);
                             }));
    }
  }

  _currentIds = std::move(nextIds);
  _applyAnimated(std::move(next));
  emit synchronised();
}

// Turns the rows into `next`, which holds every current row (removed ones are retained) in a new
// order plus new rows, through moves and inserts only; the row index still describes the current
// rows when it is called.
void ChatListRowsModel::_applyAnimated(QList<ChatListRow> next) {
  // 1. Rows present on both sides move into the target order; the longest run already in order
  //    stays, each other row moves once, right after its predecessor in the target.
  std::vector<int> kept;  // positions in `next` of the current rows, in target order
  kept.reserve(std::size_t(_rows.size()));
  std::vector<int> keptPositions;  // their current positions
  keptPositions.reserve(std::size_t(_rows.size()));
  for (int t = 0; t < int(next.size()); ++t) {
    const auto it = _rowIndex.constFind(next.at(t).summary->id());
    if (it == _rowIndex.constEnd()) continue;
    kept.push_back(t);
    keptPositions.push_back(it.value());
  }
  Q_ASSERT(qsizetype(kept.size()) == _rows.size());
  const std::vector<bool> stable = longestIncreasing(keptPositions);
  const auto positionOf = [this, &next](int t) {
    const QString& id = next.at(t).summary->id();
    for (int i = 0; i < int(_rows.size()); ++i) {
      if (_rows.at(i).summary->id() == id) return i;
    }
    return -1;
  };
  for (std::size_t k = 0; k < kept.size(); ++k) {
    if (stable[k]) continue;
    const int from = positionOf(kept[k]);
    const int destination = k == 0 ? 0 : positionOf(kept[k - 1]) + 1;
    if (destination == from || destination == from + 1) continue;
    beginMoveRows({}, from, from, {}, destination);
    _rows.move(from, destination > from ? destination - 1 : destination);
    endMoveRows();
  }

  // 2. New rows go in at their target places, in runs.
  const auto isNew = [&](int t) { return !_rowIndex.contains(next.at(t).summary->id()); };
  for (int t = 0; t < int(next.size());) {
    if (!isNew(t)) {
      ++t;
      continue;
    }
    int last = t;
    while (last + 1 < int(next.size()) && isNew(last + 1)) ++last;
    beginInsertRows({}, t, last);
    for (int i = t; i <= last; ++i) _rows.insert(i, next.at(i));
    endInsertRows();
    t = last + 1;
  }

  // 3. The rows now stand in the target order; changed entries report their new values.
  Q_ASSERT(_rows.size() == next.size());
  const QList<ChatListRow> before = std::exchange(_rows, std::move(next));
  _rebuildIndex();
  int first = -1;
  for (int i = 0; i <= int(_rows.size()); ++i) {
    const bool changed = i < int(_rows.size()) && !sameRow(before.at(i), _rows.at(i));
    if (changed && first < 0) first = i;
    if (!changed && first >= 0) {
      emit dataChanged(index(first), index(i - 1));
      first = -1;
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
  bool removed = false;
  for (const QString& id : pending) {
    // A chat that came back keeps its row.
    if (_currentIds.contains(id)) continue;
    _removalTimers.erase(id);
    for (int i = int(_rows.size()) - 1; i >= 0; --i) {
      if (_rows.at(i).summary->id() != id) continue;
      beginRemoveRows({}, i, i);
      _rows.removeAt(i);
      endRemoveRows();
      removed = true;
    }
  }
  if (removed) _rebuildIndex();
}

}  // namespace velmo::chats
