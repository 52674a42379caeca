/*
 * Feeds ChatListRowsModel one chat list after another through update() and checks the rows, roles,
 * move offsets and signals that result. Time and frames are driven by hand: a removal first waits
 * on FakeTimers, its timer then asks for a frame, and the row goes once the test runs that frame.
 * The fixture's show() raises the revision and remembers the list, so the next call can reuse the
 * same summary objects. Tests that need other settings build their own model on the fixture's
 * timers, where a leftover timer shows up in pendingCount().
 */
#include "core/async/timers.h"
#include "features/chats/presentation/chat_list_rows_model.h"

#include <QAbstractItemModelTester>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>

namespace velmo::chats {
namespace {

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
  // With a row extent of 80, a row that moved one place up has an offset of 80. Frame callbacks
  // are only queued here, so a row that is due to leave stays until runFrame().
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
                       log << QStringLiteral("move %1->%2").arg(first).arg(destination);
                     });
    QObject::connect(&model, &QAbstractItemModel::modelReset, [this] { log << QStringLiteral("reset"); });
  }
  // Runs the queued callbacks while the model is still alive, then lets outstanding timers fire.
  // Frames those timers ask for are dropped with `frames`, which is destroyed before the model.
  ~RowsFixture() override {
    runFrame();
    timers.advance(1000);
  }

  void show(const QList<ChatSummaryPtr>& list, const QString& scope = QStringLiteral("false-all-"),
            quintptr bucket = 1) {
    // The id overload picks from `current` next time. The revision rises on each call because the
    // model ignores an update that repeats the last revision.
    current = list;
    model.update({list, ++revision, scope, bucket});
  }
  // Picks from the last shown list alone, so a chat that was missing from it and now returns gets
  // a new summary object under its old id.
  void show(const QStringList& ids, const QString& scope = QStringLiteral("false-all-"), quintptr bucket = 1) {
    show(pick(current, ids), scope, bucket);
  }
  void runFrame() {
    // The queue is emptied before the loop, so a callback that asks for another frame adds to the
    // next one and does not change the vector being walked.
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
      out << QString(row.removing ? "-" : row.entering ? "+" : "") + row.summary->id();
    }
    return out;
  }
  QStringList takeLog() { return std::exchange(log, {}); }

  // Declared before the model so that it is destroyed after it: the model cancels its timers when
  // it goes.
  async::FakeTimers timers;
  ChatListRowsModel model{timers};
  // Follows the model's signals for the whole test and aborts the run at the first inconsistent
  // one.
  QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
  std::vector<std::function<void()>> frames;
  QList<ChatSummaryPtr> current;
  quint64 revision = 0;
  QStringList log;
};

TEST_F(RowsFixture, FirstListFillsWithoutAnimationAndAFirstLoadOfManyChatsDoesNotAnimate) {
  show(QStringList{"a", "b", "c"});
  EXPECT_EQ(marked(), (QStringList{"a", "b", "c"}));
  EXPECT_TRUE(model.rows().at(0).animate);
  EXPECT_EQ(model.syncGeneration(), 0);

  // Empty, then five chats at once: replaced without animation.
  ChatListRowsModel fresh{timers};
  // The empty list counts as the first one, so the five chats arrive as a later synchronisation
  // and raise the generation from 0 to 1.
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
  // The moved chat gets a new summary object with the same id, as after a new message; the model
  // must still treat it as the same row and move it, not remove and insert it.
  current[4] = current[4]->copyWith({.preview = QStringLiteral("new message")});
  show(QStringList{"e", "a", "b", "c", "d"});

  EXPECT_EQ(takeLog(), (QStringList{"move 4->0"}));
  EXPECT_EQ(marked(), (QStringList{"e", "a", "b", "c", "d"}));
  // An offset is the old place minus the new one, times the extent: e gives (4 - 0) * 80 = 320,
  // and a gives (0 - 1) * 80 = -80.
  EXPECT_EQ(model.moveOffset("e"), 4 * 80);
  for (const char* passed : {"a", "b", "c", "d"}) EXPECT_EQ(model.moveOffset(passed), -80) << passed;
  EXPECT_EQ(model.data(model.index(0), ChatListRowsModel::MoveOffsetRole).toReal(), 320);
  EXPECT_EQ(model.syncGeneration(), 1);
  EXPECT_EQ(model.indexOf("e"), 0);
  EXPECT_EQ(model.indexOf("d"), 4);
}

TEST_F(RowsFixture, MoveOffsetsCountOnlyStayingRows) {
  // Each case: the list before, the list after, and the expected offsets in row extents.
  struct Case {
    // Places are counted among the staying rows alone. In the last case these go from a, b, c to
    // b, c, a, so a gives 0 - 2 = -2, b gives 1 - 0 = 1 and c gives 2 - 1 = 1; d and x do not
    // count.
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
    rows.setRowExtent(84);
    QAbstractItemModelTester check{&rows, QAbstractItemModelTester::FailureReportingMode::Fatal};
    const auto before = chats(c.before);
    rows.update({before, 1, "s", 1});
    rows.update({pick(before, c.after), 2, "s", 1});
    for (const auto& [id, rowsMoved] : c.offsets) {
      EXPECT_EQ(rows.moveOffset(id), rowsMoved * 84) << c.before.join(',').toStdString() << " -> "
                                                      << c.after.join(',').toStdString() << ": " << id.toStdString();
    }
    // Lets this case's removals run out while its model is alive, since the timers are shared with
    // the cases that follow.
    timers.advance(1000);
  }
}

TEST_F(RowsFixture, ADeletedChatKeepsItsPlaceFor160msAndLeavesAfterTheNextFrame) {
  show(QStringList{"a", "b", "c"});
  takeLog();
  show(QStringList{"a", "c"});
  EXPECT_EQ(takeLog(), QStringList{});  // nothing leaves yet
  EXPECT_EQ(marked(), (QStringList{"a", "-b", "c"}));
  EXPECT_TRUE(model.data(model.index(1), ChatListRowsModel::RemovingRole).toBool());
  EXPECT_TRUE(model.hasRemovalTimer("b"));

  // Checks both sides of the limit: at 159 ms no frame has been asked for, at 160 ms exactly one
  // has.
  timers.advance(159);
  EXPECT_TRUE(frames.empty());
  timers.advance(1);
  ASSERT_EQ(frames.size(), 1u);  // the timer asks for a frame; the row leaves after it
  EXPECT_EQ(marked(), (QStringList{"a", "-b", "c"}));
  runFrame();
  EXPECT_EQ(takeLog(), (QStringList{"remove 1-1"}));
  EXPECT_EQ(marked(), (QStringList{"a", "c"}));
  EXPECT_FALSE(model.hasRemovalTimer("b"));
  // The index has to follow the removal: c moves from 2 to 1, and an id that has left gives -1.
  EXPECT_EQ(model.indexOf("c"), 1);
  EXPECT_EQ(model.indexOf("b"), -1);
}

TEST_F(RowsFixture, TheRowsOwnShrinkFinishesTheRemovalBeforeItsTimer) {
  show(QStringList{"a", "b", "c"});
  show(QStringList{"b", "c"});
  takeLog();
  // No time passes in this test, so the row can only leave through this call. The timer must be
  // cancelled as well, which the pending count of 0 shows.
  model.finishRemoval("a");
  runFrame();
  EXPECT_EQ(takeLog(), (QStringList{"remove 0-0"}));
  EXPECT_FALSE(model.hasRemovalTimer("a"));
  EXPECT_EQ(timers.pendingCount(), 0);
}

TEST_F(RowsFixture, RemovedRowsStayAtTheirOldPositionClampedToTheNewLength) {
  show(QStringList{"a", "b", "c", "d"});
  show(QStringList{"a"});
  EXPECT_EQ(marked(), (QStringList{"a", "-b", "-c", "-d"}));
  timers.advance(100);
  // This starts the removal of a at 100 ms, while b, c and d have been leaving since 0 ms.
  show(QStringList{"x", "y", "z"});  // b, c and d keep their first timers
  EXPECT_EQ(marked(), (QStringList{"-a", "-b", "-c", "-d", "+x", "+y", "+z"}));
  // x and y start leaving at 100 ms too; z stays and loses its entering mark with this update.
  show(QStringList{"z"});
  EXPECT_EQ(marked(), (QStringList{"-a", "-b", "-c", "-d", "-x", "-y", "z"}));
  // Now at 160 ms, the timers of b, c and d are due. Those of a, x and y started at 100 ms, so
  // they are due at 260 ms, after the next advance.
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
  // The returning chat takes over the row that was still in place, so views must see neither a
  // removal nor an insertion.
  for (const auto& entry : takeLog()) EXPECT_FALSE(entry.startsWith("remove") || entry.startsWith("insert")) << entry.toStdString();

  // It came back after its timer fired but before the frame: it still stays.
  show(QStringList{"a", "c"});
  // The timer has fired and its callback is already in `frames`, so it can no longer be stopped by
  // cancelling the timer. When it runs below, it must find that b is back and leave the row alone.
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
  for (const Case& c : {Case{"search", "false-all-an", 1}, Case{"filter", "false-unread-", 1},
                        Case{"archive", "true-all-", 1}, Case{"session", "false-all-", 2}}) {
    ChatListRowsModel rows{timers};
    QAbstractItemModelTester check{&rows, QAbstractItemModelTester::FailureReportingMode::Fatal};
    int resets = 0;
    QObject::connect(&rows, &QAbstractItemModel::modelReset, [&] { ++resets; });
    const auto list = chats({"a", "b", "c"});
    rows.update({list, 1, "false-all-", 1});
    rows.update({pick(list, {"a", "c"}), 2, "false-all-", 1});
    ASSERT_TRUE(rows.hasRemovalTimer("b"));
    // Clears what the setup may have counted, so that just the change of scope or bucket is
    // measured.
    resets = 0;
    // x is new here and would be entering in an ordinary update; after a reset no row enters,
    // moves or animates.
    rows.update({pick(list, {"c", "x"}), 3, c.scope, c.bucket});
    EXPECT_EQ(resets, 1) << c.name;
    EXPECT_EQ(rows.rows().size(), 2) << c.name;
    EXPECT_FALSE(rows.rows().at(1).entering) << c.name;
    EXPECT_FALSE(rows.rows().at(0).animate) << c.name;
    EXPECT_EQ(rows.moveOffset("c"), 0) << c.name;
    EXPECT_FALSE(rows.hasRemovalTimer("b")) << c.name;
    // The fixture's own model is never updated in this test, so a timer still pending could only
    // come from `rows`.
    EXPECT_EQ(timers.pendingCount(), 0) << c.name;
  }
}

TEST_F(RowsFixture, AChatListedTwiceKeepsItsFirstPlace) {
  const auto list = chats({"a", "b", "c"});
  show(QList<ChatSummaryPtr>{list[0], list[1], list[0]});
  EXPECT_EQ(marked(), (QStringList{"a", "b"}));
  // Repeats are dropped before the comparison: b, c, b, a, c becomes b, c, a. Only c is entering,
  // since a and b were already shown.
  show(QList<ChatSummaryPtr>{list[1], list[2], list[1], list[0], list[2]});
  EXPECT_EQ(marked(), (QStringList{"b", "+c", "a"}));
  EXPECT_EQ(model.indexOf("a"), 2);
}

TEST_F(RowsFixture, TheSameListRevisionDoesNotSynchronise) {
  show(QStringList{"a", "b"});
  // Calls update() directly because show() would raise the revision. With the old revision even a
  // different list is ignored.
  model.update({pick(current, {"b"}), revision, "false-all-", 1});
  EXPECT_EQ(marked(), (QStringList{"a", "b"}));
  EXPECT_EQ(model.syncGeneration(), 0);
}

TEST_F(RowsFixture, WithAnimationsDisabledRemovedRowsLeaveAfterTheNextFrame) {
  model.setAnimationsDisabled(true);
  show(QStringList{"a", "b"});
  show(QStringList{"b"});
  EXPECT_EQ(marked(), (QStringList{"-a", "b"}));
  // The delay is now zero, but the removal still goes through a timer and a frame, so the row is
  // not taken out inside the update itself.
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
  // One advance covers both steps: the removal timer at 160 ms and the frame, which falls back to
  // the same timers.
  timers.advance(160);
  EXPECT_EQ(rows.rows().size(), 1);
}

TEST_F(RowsFixture, DestroyingTheModelCancelsItsTimers) {
  {
    ChatListRowsModel rows{timers};
    const auto list = chats({"a", "b"});
    rows.update({list, 1, "s", 1});
    rows.update({pick(list, {"b"}), 2, "s", 1});
    EXPECT_EQ(timers.pendingCount(), 1);
  }
  EXPECT_EQ(timers.pendingCount(), 0);
  // A callback that outlived the model would run here and touch a destroyed object.
  timers.advance(1000);
}

// Random reorders with insertions and removals: the rows end in the target order (removed rows
// aside), the row index follows them, and the model tester checks every signal.
TEST_F(RowsFixture, RandomChangesReachTheTargetWithConsistentSignals) {
  // The fixed seed makes the generator give the same numbers on each run, so a failing round can
  // be repeated.
  std::mt19937 random(22);
  QStringList ids;
  for (int i = 0; i < 30; ++i) ids << QStringLiteral("c%1").arg(i);
  show(ids.mid(0, 12));
  int next = 12;
  for (int round = 0; round < 200; ++round) {
    QStringList target;
    for (const auto& row : model.rows()) {
      // Rows already leaving are not part of the target, and each other row is dropped with a
      // chance of one in five.
      if (!row.removing && random() % 5 != 0) target << row.summary->id();
    }
    std::shuffle(target.begin(), target.end(), random);
    // Taking the remainder by size + 1 allows a place after the last row and also works for an
    // empty target.
    if (random() % 2 && next < ids.size()) target.insert(int(random() % (target.size() + 1)), ids.at(next++));
    // Starts again at c12, so later chats come back, some while their old row is still leaving; c0
    // to c11 never return once dropped.
    if (next >= ids.size()) next = 12;
    // After the restart the inserted id may still be in the list; such a round is skipped without
    // an update.
    if (target.removeDuplicates() > 0) continue;
    takeLog();
    show(target);
    QStringList visible;
    for (const auto& row : model.rows()) {
      if (!row.removing) visible << row.summary->id();
      // The lookup must also hold for rows that are leaving, so it is checked before they are
      // filtered out of the comparison.
      ASSERT_EQ(model.rows().at(model.indexOf(row.summary->id())).summary, row.summary) << "round " << round;
    }
    ASSERT_EQ(visible, target) << "round " << round;
    // Never more moves than rows that stay.
    ASSERT_LE(takeLog().filter("move").size(), target.size()) << "round " << round;
    // Time passes in about a third of the rounds only, so leaving rows from several updates pile
    // up between them.
    if (random() % 3 == 0) {
      timers.advance(160);
      runFrame();
    }
  }
}

}  // namespace
}  // namespace velmo::chats
