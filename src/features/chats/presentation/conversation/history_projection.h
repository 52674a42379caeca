#pragma once

// The rows of the reversed history: which messages get a row (albums fold into their first
// member), which rows group with their neighbours, and how a new list of rows reaches the view
// (replaced at once, or removals and inserts that the list animates).

#include "features/chats/domain/chat_message.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace velmo::chats {

// The messages of a window, newest first, as rows.
class HistoryProjection {
 public:
  HistoryProjection() = default;
  HistoryProjection(const QList<ChatMessagePtr>& messages, std::optional<QString> highlightedId, bool selectionMode);

  // Newest first: every message in selection mode; otherwise each message without an album, the
  // first member (lowest index) of each album, and every member of the album that holds the
  // highlighted message.
  const QList<ChatMessagePtr>& rows() const { return _rows; }
  // The members of an album in album order; empty for none.
  QList<ChatMessagePtr> album(const QString& albumId) const { return _albums.value(albumId); }
  // The album a row shows: empty in selection mode, for an expanded album or without one.
  QList<ChatMessagePtr> albumOfRow(const ChatMessagePtr& message) const;
  bool isExpandedAlbum(const ChatMessagePtr& message) const;
  // The id of the row that shows `message`.
  QString visibleRowFor(const ChatMessagePtr& message) const;

 private:
  QList<ChatMessagePtr> _rows;
  QHash<QString, QList<ChatMessagePtr>> _albums;
  std::optional<QString> _highlightedId;
  bool _selectionMode = false;
};

// Two neighbouring messages share one visual group: same side, same sender (both absent counts as
// the same), less than five minutes apart and on the same local day.
using SameLocalDay = std::function<bool(DateTime, DateTime)>;
bool canGroup(const ChatMessagePtr& message, const ChatMessagePtr& neighbour, const SameLocalDay& sameDay);

// How the list follows a new set of row ids (both newest first). Neighbouring rows that come or
// go together form one range, so a page reaches the view as one insert and one relayout.
struct HistoryRowsPlan {
  struct Range {
    int index = 0;
    int count = 1;
    int durationMs = 0;
    int last() const { return index + count - 1; }
    bool operator==(const Range&) const = default;
  };
  // Rebuild the list without animation.
  bool replace = false;
  // Old ranges to remove, from the last to the first (each valid at its turn).
  QList<Range> removals;
  // New ranges to insert, from the first to the last.
  QList<Range> inserts;
};

struct HistoryRowsTimings {
  int insertMs = 280;
  int removeMs = 160;
};

// Replace when the window's context moved (a jump), on the first load of more than one row, or
// when the rows present before and after changed order; otherwise remove the rows that went and
// insert the new ones, animating only the run of new rows at the newest end.
HistoryRowsPlan planHistoryRows(const QStringList& oldIds, const QStringList& newIds, bool contextChanged,
                                const HistoryRowsTimings& timings = {});

}  // namespace velmo::chats
