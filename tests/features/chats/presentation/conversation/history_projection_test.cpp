// Which messages get rows, which rows group, and how the list follows a new set of rows.
#include "features/chats/presentation/conversation/history_projection.h"

#include <gtest/gtest.h>

#include <QTimeZone>

namespace velmo::chats {
namespace {

// Checks the history list's pure logic on hand-built messages: canGroup decides whether two
// neighbours group, HistoryProjection turns a window of messages into rows, and planHistoryRows
// turns two id lists into removals and inserts. The helpers below build messages at Berlin
// wall-clock times and reduce results to id lists that can be compared directly. Naming the zone
// here, instead of using the machine's, keeps the day boundary the same wherever the tests run.
const QTimeZone kBerlin("Europe/Berlin");

// Builds a moment in June 2026 from Berlin wall-clock time. QDateTime stops at milliseconds, so
// extraMicros is added after scaling to microseconds; at(10, 12, 4, 59'999'999) is
// 12:04:59.999999, one microsecond short of five minutes after noon.
DateTime at(int day, int hour, int minute, qint64 extraMicros = 0) {
  const qint64 ms = QDateTime(QDate(2026, 6, day), QTime(hour, minute), kBerlin).toMSecsSinceEpoch();
  return DateTime::fromMicrosecondsSinceEpoch(ms * 1000 + extraMicros);
}

// The id doubles as the text, so a row can be recognised by its id alone. The defaults give every
// message the same side and sender, which lets a case vary one property at a time. An image
// attachment is added only when an album is given.
ChatMessagePtr message(const QString& id, DateTime when, bool outgoing = false,
                       std::optional<QString> sender = QStringLiteral("Irva"), std::optional<QString> album = {},
                       int albumIndex = 0) {
  ChatMessage::Fields fields;
  fields.id = id;
  fields.chatId = QStringLiteral("c1");
  fields.text = id;
  fields.createdAt = when;
  fields.outgoing = outgoing;
  fields.senderName = sender;
  if (album) {
    MessageAttachment::Fields attachment;
    attachment.kind = MessageAttachmentKind::image;
    attachment.name = id + QStringLiteral(".png");
    attachment.albumId = album;
    attachment.albumIndex = albumIndex;
    fields.attachment = MessageAttachment::create(attachment);
  }
  return ChatMessage::create(fields);
}

// Day predicate handed to canGroup. Both times go through UTC into Berlin before the dates are
// compared: 23:58 and 00:01 in June are 21:58 and 22:01 UTC, so comparing UTC dates would wrongly
// call them the same day.
bool berlinSameDay(DateTime a, DateTime b) {
  auto local = [](DateTime t) {
    return QDateTime::fromMSecsSinceEpoch(t.millisecondsSinceEpoch(), QTimeZone::utc()).toTimeZone(kBerlin).date();
  };
  return local(a) == local(b);
}

QStringList ids(const QList<ChatMessagePtr>& messages) {
  QStringList out;
  for (const auto& m : messages) out << m->id();
  return out;
}

TEST(HistoryRows, GroupsWithinFiveMinutesSameSideSenderAndDay) {
  const auto base = message(QStringLiteral("a"), at(10, 12, 0));
  struct Case {
    const char* label;
    ChatMessagePtr neighbour;
    // Expected answer for the neighbour paired with the noon message; a null neighbour must give
    // false.
    bool grouped;
  };
  const Case cases[] = {
      {"4:59.999999 later", message(QStringLiteral("b"), at(10, 12, 4, 59'999'999)), true},
      {"5:00 later", message(QStringLiteral("b"), at(10, 12, 5)), false},
      {"4:59.999999 earlier", message(QStringLiteral("b"), at(10, 11, 55, 1)), true},
      {"other side", message(QStringLiteral("b"), at(10, 12, 1), true), false},
      {"other sender", message(QStringLiteral("b"), at(10, 12, 1), false, QStringLiteral("Ada")), false},
      {"no neighbour", nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(canGroup(base, c.neighbour, berlinSameDay), c.grouped);
  }
  // Both without a sender count as the same sender.
  EXPECT_TRUE(canGroup(message("x", at(10, 12, 0), false, std::nullopt), message("y", at(10, 12, 1), false, std::nullopt),
                       berlinSameDay));
  // Three minutes apart across local midnight never group.
  EXPECT_FALSE(canGroup(message("x", at(10, 23, 58)), message("y", at(11, 0, 1)), berlinSameDay));
}

TEST(HistoryRows, AlbumsFoldIntoTheirFirstMemberUnlessExpanded) {
  // Newest first: a text, an album of three (index 0 is the oldest), an older text.
  const QList<ChatMessagePtr> window = {
      message("t2", at(10, 12, 10)),
      message("a3", at(10, 12, 5), false, QStringLiteral("Irva"), QStringLiteral("al"), 2),
      message("a2", at(10, 12, 5), false, QStringLiteral("Irva"), QStringLiteral("al"), 1),
      message("a1", at(10, 12, 5), false, QStringLiteral("Irva"), QStringLiteral("al"), 0),
      message("t1", at(10, 12, 0)),
  };
  const HistoryProjection folded(window, std::nullopt, false);
  EXPECT_EQ(ids(folded.rows()), QStringList({"t2", "a1", "t1"}));
  // The row's message hands back the whole album, so the two members without rows stay reachable
  // through a1.
  EXPECT_EQ(folded.albumOfRow(window[3]).size(), 3);
  // A folded member resolves to the row that stands for it, while a message outside the album
  // resolves to itself.
  EXPECT_EQ(folded.visibleRowFor(window[1]), QStringLiteral("a1"));
  EXPECT_EQ(folded.visibleRowFor(window[0]), QStringLiteral("t2"));

  // Naming one member as the second argument unfolds its whole album, not just that member. Each
  // then has its own row, so albumOfRow is empty and a3 resolves to itself.
  const HistoryProjection jumped(window, QStringLiteral("a2"), false);
  EXPECT_EQ(ids(jumped.rows()), QStringList({"t2", "a3", "a2", "a1", "t1"}));
  EXPECT_TRUE(jumped.albumOfRow(window[2]).isEmpty());
  EXPECT_EQ(jumped.visibleRowFor(window[1]), QStringLiteral("a3"));

  // The last argument unfolds albums with no target message given.
  const HistoryProjection selecting(window, std::nullopt, true);
  EXPECT_EQ(ids(selecting.rows()), QStringList({"t2", "a3", "a2", "a1", "t1"}));
}

TEST(HistoryRows, ReplacesOrAnimatesByWhatChanged) {
  using Range = HistoryRowsPlan::Range;
  struct Case {
    const char* label;
    QStringList before;
    QStringList after;
    bool contextChanged;
    bool replace;
    // Indices refer to the old list and run from last to first, so removing 3 and then 1 needs no
    // shifting.
    QList<std::pair<int, int>> removals;  // index, count
    // Indices refer to the new list, in ascending order. In these cases the third value is 280 for
    // ranges starting at index 0, the newest end, and 0 for the others.
    QList<Range> inserts;
  };
  const Case cases[] = {
      {"first load of several", {}, {"b", "a"}, false, true, {}, {}},
      {"first load of one", {}, {"a"}, false, false, {}, {{0, 1, 280}}},
      {"a jump loaded another window", {"b", "a"}, {"b", "a"}, true, true, {}, {}},
      {"reordered", {"c", "b", "a"}, {"b", "c", "a"}, false, true, {}, {}},
      {"new message at the bottom", {"b", "a"}, {"c", "b", "a"}, false, false, {}, {{0, 1, 280}}},
      {"two new messages arrive together", {"b", "a"}, {"d", "c", "b", "a"}, false, false, {}, {{0, 2, 280}}},
      {"older page at the top is one range", {"b", "a"}, {"b", "a", "z", "y", "x"}, false, false, {}, {{2, 3, 0}}},
      {"newer at the bottom and older at the top", {"b", "a"}, {"c", "b", "a", "z"}, false, false, {},
       {{0, 1, 280}, {3, 1, 0}}},
      {"arrived in the middle", {"c", "a"}, {"c", "b", "a"}, false, false, {}, {{1, 1, 0}}},
      {"deleted in the middle", {"c", "b", "a"}, {"c", "a"}, false, false, {{1, 1}}, {}},
      {"deleted and arrived", {"c", "b", "a"}, {"d", "c", "a"}, false, false, {{1, 1}}, {{0, 1, 280}}},
      {"two apart removed, last first", {"d", "c", "b", "a"}, {"d", "b"}, false, false, {{3, 1}, {1, 1}}, {}},
      {"a trimmed end is one range", {"e", "d", "c", "b", "a"}, {"e", "d"}, false, false, {{2, 3}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const HistoryRowsPlan plan = planHistoryRows(c.before, c.after, c.contextChanged);
    EXPECT_EQ(plan.replace, c.replace);
    // A replacing plan is checked only for its flag; its ranges are not compared or applied.
    if (plan.replace) continue;
    QList<std::pair<int, int>> removals;
    for (const auto& removal : plan.removals) removals.append({removal.index, removal.count});
    EXPECT_EQ(removals, c.removals);
    EXPECT_EQ(plan.inserts, c.inserts);
    // Applying the plan to the old ids gives the new ones.
    QStringList applied = c.before;
    // Removals must run before inserts, because insert indices assume the removed rows are gone.
    // For c, b, a becoming d, c, a: removing index 1 leaves c, a, and inserting d at 0 completes
    // it.
    for (const auto& removal : plan.removals) applied.remove(removal.index, removal.count);
    for (const auto& insert : plan.inserts) {
      // last() is inclusive, so a range at 2 with count 3 fills 2, 3 and 4. Going upwards puts
      // each id at its final position.
      for (int i = insert.index; i <= insert.last(); ++i) applied.insert(i, c.after[i]);
    }
    EXPECT_EQ(applied, c.after);
  }
}

}  // namespace
}  // namespace velmo::chats
