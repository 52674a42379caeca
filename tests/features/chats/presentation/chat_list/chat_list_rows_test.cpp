/*
 * Checks how the chat list model turns successive lists into row signals, entering and removing
 * flags, and move offsets. Each update carries a list, a revision, a scope and a bucket; the model
 * compares it with its rows and moves, inserts or marks rows instead of resetting, unless scope or
 * bucket changed. A removed row stays until its 160 ms timer fires and a frame has then passed.
 * The tests therefore call timers.advance() first and runFrame() second, and nothing happens in
 * real time. Model testers abort the run on an inconsistent signal.
 */
#include "core/async/timers.h"
#include "features/chats/presentation/chat_list/chat_list_rows_model.h"

#include <QAbstractItemModelTester>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>

namespace velmo::chats {
namespace {

// Makes a new object on each call, so two chats with the same id are still different pointers;
// several tests rely on that to tell old summaries from new ones.
ChatSummaryPtr chat(const QString& id, const QString& preview = {}) {
  return ChatSummary::create({.id = id, .name = id, .preview = preview});
}

QList<ChatSummaryPtr> chats(const QStringList& ids) {
  QList<ChatSummaryPtr> out;
  for (const auto& id : ids) out.append(chat(id));
  return out;
}

// Reorders or trims an existing list, keeping the summaries (the same objects) of the ids it
// keeps and making new ones for the rest.
QList<ChatSummaryPtr> pick(const QList<ChatSummaryPtr>& from, const QStringList& ids) {
  QList<ChatSummaryPtr> out;
  for (const auto& id : ids) {
    const auto it = std::find_if(from.begin(), from.end(), [&](const auto& c) { return c->id() == id; });
    out.append(it != from.end() ? *it : chat(id));
  }
  return out;
}

// The model over fake timers and a hand-driven frame, with every structural signal recorded.
class RowsFixture : public ::testing::Test {
 protected:
  // With an extent of 80, offsets come out as multiples of 80. The frame requester only queues the
  // callback, so a row due to leave stays until the test calls runFrame().
  RowsFixture() {
    model.setRowExtent(80);
    model.setFrameRequester([this](std::function<void()> callback) { frames.push_back(std::move(callback)); });
    QObject::connect(&model, &QAbstractItemModel::rowsInserted, [this](const QModelIndex&, int first, int last) {
      log << QStringLiteral("insert %1-%2").arg(first).arg(last);
    });
    QObject::connect(&model, &QAbstractItemModel::rowsRemoved, [this](const QModelIndex&, int first, int last) {
      log << QStringLiteral("remove %1-%2").arg(first).arg(last);
    });
    QObject::connect(&model, &QAbstractItemModel::rowsMoved,
                     [this](const QModelIndex&, int first, int, const QModelIndex&, int destination) {
                       // Qt gives the destination as the row before which the moved row lands,
                       // counted before the move: row 0 going just below row 1 is logged as "move
                       // 0->2".
                       log << QStringLiteral("move %1->%2").arg(first).arg(destination);
                     });
    QObject::connect(&model, &QAbstractItemModel::modelReset, [this] { log << QStringLiteral("reset"); });
  }
  // Runs queued frames and lets the remaining removal timers expire while the model and its tester
  // are still alive.
  ~RowsFixture() override {
    runFrame();
    timers.advance(1000);
  }

  // Remembers the list so that the next call by ids can reuse its summaries, and raises the
  // revision, without which the model would ignore the update.
  void show(const QList<ChatSummaryPtr>& list, const QString& scope = QStringLiteral("false-all-"),
            quintptr bucket = 1) {
    current = list;
    model.update({list, ++revision, scope, bucket});
  }
  void show(const QStringList& ids, const QString& scope = QStringLiteral("false-all-"), quintptr bucket = 1) {
    show(pick(current, ids), scope, bucket);
  }
  // Takes the queue before running it, so a callback that asks for another frame gets the next one
  // and does not change the vector being walked.
  void runFrame() {
    auto pending = std::exchange(frames, {});
    for (auto& callback : pending) callback();
  }
  QStringList ids() const {
    QStringList out;
    for (const auto& row : model.rows()) out << row.summary->id();
    return out;
  }
  // "id" for an ordinary row, "+id" entering, "-id" removing.
  QStringList marked() const {
    QStringList out;
    for (const auto& row : model.rows()) {
      // Removing wins over entering: a row that goes away before its entrance was cleared shows
      // "-".
      out << QString(row.removing ? "-" : row.entering ? "+" : "") + row.summary->id();
    }
    return out;
  }
  // Empties the log as it reads it, so each check sees only the signals since the previous call.
  QStringList takeLog() { return std::exchange(log, {}); }

  // Declared before the model, which holds a reference to it, so it is destroyed after the model
  // has cancelled its timers.
  async::FakeTimers timers;
  ChatListRowsModel model{timers};
  QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
  std::vector<std::function<void()>> frames;
  QList<ChatSummaryPtr> current;
  quint64 revision = 0;
  QStringList log;
};

TEST_F(RowsFixture, FirstListFillsWithoutAnimationAndAFirstLoadOfManyChatsDoesNotAnimate) {
  show(QStringList{"a", "b", "c"});
  EXPECT_EQ(marked(), (QStringList{"a", "b", "c"}));
  // Entering and animate are separate flags: the first fill marks no row as entering, yet its rows
  // have animate set, unlike the bulk load below.
  EXPECT_TRUE(model.rows().at(0).animate);
  EXPECT_EQ(model.syncGeneration(), 0);

  // Empty, then five chats at once: replaced without animation.
  ChatListRowsModel fresh{timers};
  // The empty list counts as the first one, so the five chats after it are a real synchronisation
  // and bring the generation to 1.
  fresh.update({{}, 1, "s", 1});
  fresh.update({chats({"a", "b", "c", "d", "e"}), 2, "s", 1});
  ASSERT_EQ(fresh.rows().size(), 5);
  for (const auto& row : fresh.rows()) {
    EXPECT_FALSE(row.entering);
    EXPECT_FALSE(row.animate);
  }
  EXPECT_EQ(fresh.syncGeneration(), 1);
}

TEST_F(RowsFixture, OneChatArrivingInAnEmptyListGrowsIn) {
  // Showing an empty list first makes "a" an arrival; as the very first list it would appear
  // without the entering mark.
  show(QStringList{});
  takeLog();
  show(QStringList{"a"});
  EXPECT_EQ(takeLog(), (QStringList{"insert 0-0"}));
  EXPECT_EQ(marked(), (QStringList{"+a"}));
  EXPECT_TRUE(model.rows().at(0).animate);
  EXPECT_EQ(model.data(model.index(0), ChatListRowsModel::EnteringRole).toBool(), true);
}

TEST_F(RowsFixture, AChatMovingFromFourToTopIsOneMoveWithOffsetsOverStayingRows) {
  show(QStringList{"a", "b", "c", "d", "e"});
  takeLog();
  // Replaces the summary in the remembered list, so the next show() delivers a new object for "e"
  // and the move comes together with a content change.
  current[4] = current[4]->copyWith({.preview = QStringLiteral("new message")});
  show(QStringList{"e", "a", "b", "c", "d"});

  EXPECT_EQ(takeLog(), (QStringList{"move 4->0"}));
  EXPECT_EQ(marked(), (QStringList{"e", "a", "b", "c", "d"}));
  // An offset is the old place minus the new one, times the extent: "e" gets (4 - 0) * 80 = 320,
  // and "a" gets (0 - 1) * 80 = -80.
  EXPECT_EQ(model.moveOffset("e"), 4 * 80);
  for (const char* passed : {"a", "b", "c", "d"}) EXPECT_EQ(model.moveOffset(passed), -80) << passed;
  EXPECT_EQ(model.data(model.index(0), ChatListRowsModel::MoveOffsetRole).toReal(), 320);
  EXPECT_EQ(model.syncGeneration(), 1);
  EXPECT_EQ(model.indexOf("e"), 0);
  EXPECT_EQ(model.indexOf("d"), 4);
}

// One chat changing place among many: a single move signal, offsets only for the rows between its
// old and new place, and one data signal that names only what changed (the moved chat's own
// content, the offsets), so the other delegates keep what they show.
TEST_F(RowsFixture, OneChatMovingAmongManyIsOneMoveAndOffsetsForThePassedRowsOnly) {
  struct Case {
    int from;
    int to;
  };
  constexpr int kCount = 300;
  QStringList ids;
  for (int i = 0; i < kCount; ++i) ids << QStringLiteral("c%1").arg(i);
  // Covers both directions, once across the whole list and once within it, where rows on both
  // sides of the range must keep an offset of 0.
  for (const Case c : {Case{kCount - 1, 0}, Case{0, kCount - 1}, Case{120, 40}, Case{40, 120}}) {
    ChatListRowsModel rows{timers};
    rows.setRowExtent(80);
    QAbstractItemModelTester check{&rows, QAbstractItemModelTester::FailureReportingMode::Fatal};
    const auto before = chats(ids);
    rows.update({before, 1, "s", 1});
    int moves = 0, others = 0;
    QList<QList<int>> changedRoles;
    QObject::connect(&rows, &QAbstractItemModel::rowsMoved, [&] { ++moves; });
    QObject::connect(&rows, &QAbstractItemModel::rowsInserted, [&] { ++others; });
    QObject::connect(&rows, &QAbstractItemModel::rowsRemoved, [&] { ++others; });
    QObject::connect(&rows, &QAbstractItemModel::modelReset, [&] { ++others; });
    QObject::connect(&rows, &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex&, const QModelIndex&, const QList<int>& roles) { changedRoles << roles; });

    auto after = before;
    after.move(c.from, c.to);
    after[c.to] = after[c.to]->copyWith({.preview = QStringLiteral("new message")});
    rows.update({after, 2, "s", 1});

    const std::string name = std::to_string(c.from) + "->" + std::to_string(c.to);
    EXPECT_EQ(moves, 1) << name;
    EXPECT_EQ(others, 0) << name;
    // Content and offsets must arrive in a single dataChanged; a signal per row would have every
    // delegate between the two places update separately.
    ASSERT_EQ(changedRoles.size(), 1) << name;
    EXPECT_TRUE(changedRoles[0].contains(ChatListRowsModel::RowRole)) << name;
    EXPECT_TRUE(changedRoles[0].contains(ChatListRowsModel::MoveOffsetRole)) << name;
    EXPECT_FALSE(changedRoles[0].contains(ChatListRowsModel::EnteringRole)) << name;
    const int step = c.from > c.to ? -80 : 80;  // the passed rows take one row the other way
    for (int i = 0; i < kCount; ++i) {
      const QString& id = after.at(i)->id();
      ASSERT_EQ(rows.indexOf(id), i) << name << " " << id.toStdString();
      ASSERT_EQ(rows.rows().at(i).summary, after.at(i)) << name << " " << id.toStdString();
      // For 120->40, row 40 expects 80 * 80 = 6400, rows 41 to 120 expect -80, and the remaining
      // rows expect 0.
      const int expected = i == c.to ? (c.from - c.to) * 80 : (i >= std::min(c.from, c.to) && i <= std::max(c.from, c.to)) ? step : 0;
      ASSERT_EQ(rows.moveOffset(id), expected) << name << " " << id.toStdString();
    }
  }
}

// Every chat published anew (new summary objects, same order): no structural signal, every row
// shows its new summary, and the index still finds each of them.
TEST_F(RowsFixture, NewSummariesInTheSameOrderOnlyChangeTheRowContent) {
  const auto list = chats({"a", "b", "c", "d"});
  show(list);
  takeLog();
  int dataSignals = 0;
  QList<int> roles;
  QObject::connect(&model, &QAbstractItemModel::dataChanged,
                   [&](const QModelIndex& from, const QModelIndex& to, const QList<int>& changed) {
                     ++dataSignals;
                     roles = changed;
                     EXPECT_EQ(from.row(), 0);
                     EXPECT_EQ(to.row(), 3);
                   });
  // Passes fresh objects on purpose: show() with plain ids would pick the summaries already shown,
  // and nothing would differ.
  show(chats({"a", "b", "c", "d"}));
  EXPECT_EQ(takeLog(), QStringList{});
  EXPECT_EQ(dataSignals, 1);
  EXPECT_EQ(roles, QList<int>{ChatListRowsModel::RowRole});
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(model.rows().at(i).summary, current.at(i));
    EXPECT_NE(model.rows().at(i).summary, list.at(i));
    EXPECT_EQ(model.indexOf(current.at(i)->id()), i);
  }
}

// Offsets compare places among the chats present in both lists. In the last case those are a, b, c
// before and b, c, a after, so "a" goes from 0 to 2 and gets -2, while "b" and "c" get 1 each,
// whatever "d" and "x" do.
TEST_F(RowsFixture, MoveOffsetsCountOnlyStayingRows) {
  // Each case: the list before, the list after, and the expected offsets in row extents.
  struct Case {
    QStringList before;
    QStringList after;
    QList<std::pair<QString, int>> offsets;
  };
  const QList<Case> cases = {
      // A chat inserted above does not move the rows below it.
      {{"a", "b", "c"}, {"x", "a", "b", "c"}, {{"a", 0}, {"b", 0}, {"c", 0}}},
      // Nor does one removed above them.
      {{"a", "b", "c"}, {"b", "c"}, {{"b", 0}, {"c", 0}}},
      // A swap of two rows.
      {{"a", "b", "c"}, {"b", "a", "c"}, {{"a", -1}, {"b", 1}, {"c", 0}}},
      // A row moving down past two, with a removal and an insertion elsewhere.
      {{"a", "b", "c", "d"}, {"b", "x", "c", "a"}, {{"a", -2}, {"b", 1}, {"c", 1}}},
  };
  for (const auto& c : cases) {
    ChatListRowsModel rows{timers};
    // An extent other than the fixture's 80 shows that the offsets follow the value set on the
    // model.
    rows.setRowExtent(84);
    QAbstractItemModelTester check{&rows, QAbstractItemModelTester::FailureReportingMode::Fatal};
    const auto before = chats(c.before);
    rows.update({before, 1, "s", 1});
    rows.update({pick(before, c.after), 2, "s", 1});
    for (const auto& [id, rowsMoved] : c.offsets) {
      EXPECT_EQ(rows.moveOffset(id), rowsMoved * 84) << c.before.join(',').toStdString() << " -> "
                                                      << c.after.join(',').toStdString() << ": " << id.toStdString();
    }
    timers.advance(1000);
  }
}

TEST_F(RowsFixture, ADeletedChatKeepsItsPlaceFor160msAndLeavesAfterTheNextFrame) {
  show(QStringList{"a", "b", "c"});
  takeLog();
  // Dropping a chat only flags its row. The row keeps its index and no structural signal is sent
  // until the removal completes.
  show(QStringList{"a", "c"});
  EXPECT_EQ(takeLog(), QStringList{});  // nothing leaves yet
  EXPECT_EQ(marked(), (QStringList{"a", "-b", "c"}));
  EXPECT_TRUE(model.data(model.index(1), ChatListRowsModel::RemovingRole).toBool());
  EXPECT_TRUE(model.hasRemovalTimer("b"));

  timers.advance(159);
  EXPECT_TRUE(frames.empty());
  timers.advance(1);
  ASSERT_EQ(frames.size(), 1u);  // the timer asks for a frame; the row leaves after it
  EXPECT_EQ(marked(), (QStringList{"a", "-b", "c"}));
  runFrame();
  EXPECT_EQ(takeLog(), (QStringList{"remove 1-1"}));
  EXPECT_EQ(marked(), (QStringList{"a", "c"}));
  EXPECT_FALSE(model.hasRemovalTimer("b"));
  // Only now does "c" move up from index 2 to 1; an id without a row gives -1.
  EXPECT_EQ(model.indexOf("c"), 1);
  EXPECT_EQ(model.indexOf("b"), -1);
}

TEST_F(RowsFixture, TheRowsOwnShrinkFinishesTheRemovalBeforeItsTimer) {
  show(QStringList{"a", "b", "c"});
  show(QStringList{"b", "c"});
  takeLog();
  // The row reports that its own shrinking is over, which must also cancel the timer, or the timer
  // would later act on a row already gone.
  model.finishRemoval("a");
  runFrame();
  EXPECT_EQ(takeLog(), (QStringList{"remove 0-0"}));
  EXPECT_FALSE(model.hasRemovalTimer("a"));
  EXPECT_EQ(timers.pendingCount(), 0);
}

TEST_F(RowsFixture, RemovedRowsStayAtTheirOldPositionClampedToTheNewLength) {
  show(QStringList{"a", "b", "c", "d"});
  show(QStringList{"a"});
  // The target holds one chat, so the old places 1 to 3 lie past its end and the removed rows line
  // up after "a" in their old order.
  EXPECT_EQ(marked(), (QStringList{"a", "-b", "-c", "-d"}));
  timers.advance(100);
  show(QStringList{"x", "y", "z"});  // b, c and d keep their first timers
  EXPECT_EQ(marked(), (QStringList{"-a", "-b", "-c", "-d", "+x", "+y", "+z"}));
  show(QStringList{"z"});
  // "z" was entering a moment ago and is now an ordinary row, because the next list clears the
  // mark for chats that stay.
  EXPECT_EQ(marked(), (QStringList{"-a", "-b", "-c", "-d", "-x", "-y", "z"}));
  // The clock reaches 160 ms, which ends b, c and d, removed at 0. The rows a, x and y were
  // removed at 100 and stay until 260.
  timers.advance(60);
  runFrame();
  EXPECT_EQ(marked(), (QStringList{"-a", "-x", "-y", "z"}));
  timers.advance(100);
  runFrame();
  EXPECT_EQ(marked(), (QStringList{"z"}));
}

TEST_F(RowsFixture, AComebackWithin160msCancelsTheRemoval) {
  show(QStringList{"a", "b", "c"});
  show(QStringList{"a", "c"});
  timers.advance(100);
  takeLog();
  show(QStringList{"a", "b", "c"});
  EXPECT_EQ(marked(), (QStringList{"a", "b", "c"}));
  EXPECT_FALSE(model.hasRemovalTimer("b"));
  EXPECT_FALSE(model.data(model.index(1), ChatListRowsModel::RemovingRole).toBool());
  // The row never left the model, so its return is a change of flags and not an insertion.
  for (const auto& entry : takeLog()) EXPECT_FALSE(entry.startsWith("remove") || entry.startsWith("insert")) << entry.toStdString();

  // It came back after its timer fired but before the frame: it still stays.
  show(QStringList{"a", "c"});
  // The timer has fired and its frame is queued when the next list brings "b" back; the queued
  // callback must then find the row wanted again and leave it.
  timers.advance(160);
  show(QStringList{"a", "c", "b"});
  runFrame();
  EXPECT_EQ(marked(), (QStringList{"a", "c", "b"}));
  EXPECT_FALSE(model.rows().at(2).removing);
}

TEST_F(RowsFixture, AnotherScopeOrSessionReplacesTheRowsAndDropsPendingRemovals) {
  struct Case {
    const char* name;
    QString scope;
    quintptr bucket;
  };
  // Each case changes either the scope or the bucket, so each alone has to be enough to replace
  // the rows.
  for (const Case& c : {Case{"search", "false-all-an", 1}, Case{"filter", "false-unread-", 1},
                        Case{"archive", "true-all-", 1}, Case{"session", "false-all-", 2}}) {
    ChatListRowsModel rows{timers};
    QAbstractItemModelTester check{&rows, QAbstractItemModelTester::FailureReportingMode::Fatal};
    int resets = 0;
    QObject::connect(&rows, &QAbstractItemModel::modelReset, [&] { ++resets; });
    const auto list = chats({"a", "b", "c"});
    rows.update({list, 1, "false-all-", 1});
    // Leaves "b" waiting for removal, so there is a timer that the replacement has to cancel.
    rows.update({pick(list, {"a", "c"}), 2, "false-all-", 1});
    ASSERT_TRUE(rows.hasRemovalTimer("b"));
    // Clears whatever the setup counted, so that only the change of scope or session is measured.
    resets = 0;
    rows.update({pick(list, {"c", "x"}), 3, c.scope, c.bucket});
    EXPECT_EQ(resets, 1) << c.name;
    EXPECT_EQ(rows.rows().size(), 2) << c.name;
    EXPECT_FALSE(rows.rows().at(1).entering) << c.name;
    EXPECT_FALSE(rows.rows().at(0).animate) << c.name;
    EXPECT_EQ(rows.moveOffset("c"), 0) << c.name;
    EXPECT_FALSE(rows.hasRemovalTimer("b")) << c.name;
    EXPECT_EQ(timers.pendingCount(), 0) << c.name;
  }
}

TEST_F(RowsFixture, AChatListedTwiceKeepsItsFirstPlace) {
  const auto list = chats({"a", "b", "c"});
  show(QList<ChatSummaryPtr>{list[0], list[1], list[0]});
  EXPECT_EQ(marked(), (QStringList{"a", "b"}));
  // Repeats are dropped before places are compared: b, c, b, a, c becomes b, c, a, so "a" stands
  // at index 2 and not at 3.
  show(QList<ChatSummaryPtr>{list[1], list[2], list[1], list[0], list[2]});
  EXPECT_EQ(marked(), (QStringList{"b", "+c", "a"}));
  EXPECT_EQ(model.indexOf("a"), 2);
}

TEST_F(RowsFixture, TheSameListRevisionDoesNotSynchronise) {
  show(QStringList{"a", "b"});
  // Reuses the revision of the last show(), so the model skips this list although it lacks "a".
  model.update({pick(current, {"b"}), revision, "false-all-", 1});
  EXPECT_EQ(marked(), (QStringList{"a", "b"}));
  EXPECT_EQ(model.syncGeneration(), 0);
}

TEST_F(RowsFixture, WithAnimationsDisabledRemovedRowsLeaveAfterTheNextFrame) {
  model.setAnimationsDisabled(true);
  show(QStringList{"a", "b"});
  show(QStringList{"b"});
  EXPECT_EQ(marked(), (QStringList{"-a", "b"}));
  // The removal delay shrinks to zero but still goes through a timer and a frame, so the row does
  // not vanish in the middle of an update.
  timers.advance(0);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(marked(), (QStringList{"-a", "b"}));
  runFrame();
  EXPECT_EQ(marked(), (QStringList{"b"}));
}

TEST_F(RowsFixture, WithoutAFrameRequesterTheNextTurnOfTheTimersIsTheFrame) {
  ChatListRowsModel rows{timers};
  const auto list = chats({"a", "b"});
  rows.update({list, 1, "s", 1});
  rows.update({pick(list, {"b"}), 2, "s", 1});
  // One advance covers both steps here: the removal timer fires at 160 ms, and the frame it asks
  // for falls back to the same timers.
  timers.advance(160);
  EXPECT_EQ(rows.rows().size(), 1);
}

TEST_F(RowsFixture, DestroyingTheModelCancelsItsTimers) {
  {
    ChatListRowsModel rows{timers};
    const auto list = chats({"a", "b"});
    rows.update({list, 1, "s", 1});
    rows.update({pick(list, {"b"}), 2, "s", 1});
    // The fixture's own model has shown nothing, so the one pending timer belongs to the local
    // model.
    EXPECT_EQ(timers.pendingCount(), 1);
  }
  EXPECT_EQ(timers.pendingCount(), 0);
  // A timer that survived would now call into a destroyed model.
  timers.advance(1000);
}

// Random reorders with insertions and removals: the rows end in the target order (removed rows
// aside), the row index follows them, and the model tester checks every signal.
TEST_F(RowsFixture, RandomChangesReachTheTargetWithConsistentSignals) {
  // A fixed seed repeats the same sequence on each run, so the round named in a failure can be
  // reproduced.
  std::mt19937 random(22);
  QStringList ids;
  for (int i = 0; i < 30; ++i) ids << QStringLiteral("c%1").arg(i);
  show(ids.mid(0, 12));
  int next = 12;
  for (int round = 0; round < 200; ++round) {
    QStringList target;
    for (const auto& row : model.rows()) {
      // Keeps each row with a chance of four in five; rows already on their way out are left off
      // the target, so their removal goes on.
      if (!row.removing && random() % 5 != 0) target << row.summary->id();
    }
    std::shuffle(target.begin(), target.end(), random);
    if (random() % 2 && next < ids.size()) target.insert(int(random() % (target.size() + 1)), ids.at(next++));
    if (next >= ids.size()) next = 12;
    // Once next has wrapped back to 12, the inserted id may already be in the target; such a round
    // is skipped.
    if (target.removeDuplicates() > 0) continue;
    takeLog();
    show(target);
    QStringList visible;
    for (const auto& row : model.rows()) {
      if (!row.removing) visible << row.summary->id();
      // Removing rows must be found through the index as well, so this check covers them too.
      ASSERT_EQ(model.rows().at(model.indexOf(row.summary->id())).summary, row.summary) << "round " << round;
    }
    ASSERT_EQ(visible, target) << "round " << round;
    // Never more moves than rows that stay.
    ASSERT_LE(takeLog().filter("move").size(), target.size()) << "round " << round;
    // Removals complete in about a third of the rounds; in the others they stay pending, so later
    // lists also meet rows that are half gone.
    if (random() % 3 == 0) {
      timers.advance(160);
      runFrame();
      for (int i = 0; i < int(model.rows().size()); ++i) {
        ASSERT_EQ(model.indexOf(model.rows().at(i).summary->id()), i) << "round " << round;
      }
    }
  }
}

}  // namespace
}  // namespace velmo::chats
