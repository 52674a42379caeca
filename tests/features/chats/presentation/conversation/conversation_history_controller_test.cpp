// The history's decisions on a fake viewport and a fake timeline: paging and read-marking
// thresholds, jumps with generations, the unread restore and the route message, the saved
// position, following new messages, and which moves end the copies of just-sent bubbles.
#include "features/chats/presentation/conversation/conversation_history_controller.h"

#include "core/async/shared_future.h"
#include "core/async/yield.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <deque>

namespace velmo::chats {
namespace {

// Gives every message the same creation time, so the order in these tests comes from the place in
// the list alone. The text repeats the id.
ChatMessagePtr message(const QString& id, bool outgoing = false) {
  ChatMessage::Fields fields;
  fields.id = id;
  fields.chatId = QStringLiteral("c1");
  fields.text = id;
  fields.createdAt = DateTime::utc(2026, 6, 10, 12);
  fields.outgoing = outgoing;
  return ChatMessage::create(fields);
}

// Builds a loaded window from messages listed newest first. nextBeforeId is set, so there are
// older messages to page to; a test that wants a newer side sets nextAfterId itself.
ChatTimelineState loaded(QList<ChatMessagePtr> messages) {
  ChatTimelineState state;
  state.messages = std::move(messages);
  state.loading = false;
  state.loaded = true;
  state.nextBeforeId = QStringLiteral("older");
  return state;
}

// Answers the controller's questions from fields that a test sets, and writes each scroll request
// to a log instead of moving anything. The metrics stay as they were after a scroll, so a test
// that needs another position must set it.
class FakeViewport final : public HistoryViewport {
 public:
  // The first number is the distance from the newest end and the second the distance from the
  // oldest: at the bottom, with 1000 of history above.
  std::optional<HistoryMetrics> shown = HistoryMetrics{0, 1000};
  QSet<QString> visibleRows;
  bool isActive = true;
  std::optional<HistoryAnchor> anchor = HistoryAnchor{QStringLiteral("m1"), 30};
  QStringList log;
  std::function<bool(int)> isCurrent;

  std::optional<HistoryMetrics> metrics() const override { return shown; }
  bool isRowVisible(const QString& rowId) const override { return visibleRows.contains(rowId); }
  std::optional<HistoryAnchor> captureAnchor() const override { return anchor; }
  QCoro::Task<void> scrollToMessage(QString messageId, int generation) override {
    log << QStringLiteral("scroll:%1@%2").arg(messageId).arg(generation);
    co_return;
  }
  QCoro::Task<void> restorePosition(std::optional<HistoryAnchor> a, int generation, double fromNewest) override {
    // The entry reads anchor, offset, generation and distance: m1 with offset 30, restored in
    // generation 3 at 40 from the newest end, gives "restore:m1+30@3:40". A missing anchor is
    // written as "-" with offset 0.
    log << QStringLiteral("restore:%1+%2@%3:%4").arg(a ? a->messageId : QStringLiteral("-")).arg(a ? a->offsetFromBottom : 0).arg(generation).arg(fromNewest);
    co_return;
  }
  void scrollToLatest() override { log << QStringLiteral("latest"); }
  // Yields to the event loop once in place of a frame, so what the controller does after a frame
  // shows only when the test has let events run.
  QCoro::Task<void> afterFrame() override { co_await async::yieldOnce(); }
  bool active() const override { return isActive; }
};

// Records each request and leaves loadAround pending until the test calls finishAround. That lets
// a test look at the controller in the middle of a jump, or start a second jump before the first
// has its answer.
class FakeTimeline final : public HistoryTimeline {
 public:
  ChatTimelineState current = loaded({message("m3"), message("m2"), message("m1")});
  QStringList log;
  std::deque<async::SharedPromise<bool>> around;
  int windows = 0;
  bool restores = true;

  ChatTimelineState state() const override { return current; }
  void loadOlder() override { log << QStringLiteral("older"); }
  void loadNewer() override { log << QStringLiteral("newer"); }
  QCoro::Task<bool> loadAround(QString messageId) override {
    log << QStringLiteral("around:") + messageId;
    around.emplace_back();
    // The future is kept in the coroutine's own frame, because finishAround removes the promise
    // from the queue while this coroutine may still be finishing.
    const async::SharedFuture<bool> result = around.back().future();
    co_return co_await result;
  }
  QCoro::Task<void> refresh() override {
    log << QStringLiteral("refresh");
    co_return;
  }
  // Windows are numbered from 1 as they are captured, so a restoreWindow entry in the log tells
  // which capture came back.
  Window captureWindow() override { return std::make_shared<int>(++windows); }
  bool restoreWindow(const Window& window) override {
    log << QStringLiteral("restoreWindow:%1").arg(*std::static_pointer_cast<const int>(window));
    return restores;
  }
  void markVisibleThrough(QString messageId) override { log << QStringLiteral("read:") + messageId; }

  // Completes the oldest pending loadAround.
  void finishAround(bool ok) {
    // Completing the promise may resume a jump that asks for another load. That load is appended
    // at the back, so the front is still the promise just completed when it is removed.
    around.front().setValue(ok);
    around.pop_front();
  }
};

class HistoryControllerTest : public testing::Test {
 protected:
  HistoryControllerTest() {
    ConversationHistoryController::Hooks hooks;
    // The row id equals the message id, so the tests can put message ids straight into
    // visibleRows.
    hooks.visibleRowFor = [](const ChatMessagePtr& m) { return m->id(); };
    hooks.fragmentUnavailable = [this] { ++unavailable; };
    hooks.endFlights = [this] { ++flightsEnded; };
    controller = std::make_unique<ConversationHistoryController>(viewport, timeline, hooks);
  }
  // Pending loads are answered while the controller still exists, so no jump stays suspended on a
  // promise that is about to go. The controller goes next, before the viewport and timeline it was
  // given, and the drain runs what is still queued.
  ~HistoryControllerTest() override {
    while (!timeline.around.empty()) timeline.finishAround(false);
    controller.reset();
    test::drainEvents();
  }
  // Reports a read position without an unread message, so no unread restore starts a jump of its
  // own. The first openMessage after it therefore gets generation 1.
  void captureNoUnread() { controller->readPositionChanged(false, std::nullopt, 0); }

  FakeViewport viewport;
  FakeTimeline timeline;
  std::unique_ptr<ConversationHistoryController> controller;
  int unavailable = 0;
  int flightsEnded = 0;
};

// Older messages load below 320 from the oldest end, newer ones below 160 from the newest end and
// only where nextAfterId says there are some. Both limits are exclusive: 319.9 loads and 320 does
// not, 159.9 loads and 160 does not.
TEST_F(HistoryControllerTest, PagesNearEitherEndByThreshold) {
  struct Case {
    double fromNewest;
    double fromOldest;
    bool hasNewer;
    QStringList loads;
  };
  const Case cases[] = {
      {500, 319.9, false, {"older"}}, {500, 320, false, {}},          {159.9, 1000, true, {"newer"}},
      {160, 1000, true, {}},          {10, 10, true, {"older", "newer"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.fromNewest << " / " << c.fromOldest);
    timeline.log.clear();
    timeline.current.nextAfterId = c.hasNewer ? std::optional<QString>(QStringLiteral("newer")) : std::nullopt;
    viewport.shown = HistoryMetrics{c.fromNewest, c.fromOldest};
    controller->updateScroll();
    // A scroll update may log other requests, such as a read mark, so just the two paging entries
    // are compared, in the order they were made.
    QStringList loads = timeline.log.filter(QRegularExpression("^(older|newer)$"));
    EXPECT_EQ(loads, c.loads);
  }
  // A failure or a running load stops paging of that direction.
  timeline.log.clear();
  // The metrics are still those of the last case, 10 from both ends, where an older page would
  // load. The log is not cleared between the two updates, so one check covers the running load and
  // the failure.
  timeline.current.loadingOlder = true;
  controller->updateScroll();
  timeline.current.loadingOlder = false;
  timeline.current.failure = ChatFailure::notFound;
  controller->updateScroll();
  EXPECT_TRUE(timeline.log.filter("older").isEmpty());
}

TEST_F(HistoryControllerTest, MarksTheNewestMessageReadOnlyAtTheBottomAndOnce) {
  timeline.current.nextBeforeId.reset();
  viewport.visibleRows = {"m3"};
  captureNoUnread();
  // The limit of 24 is inclusive: at 24.1 nothing is marked, at 24 the message is. The second
  // update at the same place must not mark it again.
  viewport.shown = HistoryMetrics{24.1, 1000};
  controller->updateScroll();
  EXPECT_TRUE(timeline.log.filter("read:").isEmpty());
  viewport.shown = HistoryMetrics{24, 1000};
  controller->updateScroll();
  controller->updateScroll();
  EXPECT_EQ(timeline.log.filter("read:"), QStringList({"read:m3"}));
  // Paused or resumed: marking may run again for the same message after resumption.
  controller->setAppResumed(false);
  // Resuming marks by itself; no scroll update is needed in between.
  controller->setAppResumed(true);
  EXPECT_EQ(timeline.log.filter("read:"), QStringList({"read:m3", "read:m3"}));
  // Not visible, or a newer window exists: nothing.
  timeline.current.messages.prepend(message("m4"));
  // m4 is now the newest message, but visibleRows still holds only m3, so the count stays at two.
  controller->updateScroll();
  EXPECT_EQ(timeline.log.filter("read:").size(), 2);
}

TEST_F(HistoryControllerTest, NothingPagesOrIsMarkedDuringAJump) {
  captureNoUnread();
  viewport.visibleRows = {"m3"};
  // At 0 from both ends, with older and newer pages to be had, an update outside a jump would load
  // in both directions.
  viewport.shown = HistoryMetrics{0, 0};
  timeline.current.nextAfterId = QStringLiteral("n");
  // The jump runs up to its pending load before the call returns, so jumping is already true on
  // the next line. The log is then cleared of the jump's own entry.
  auto jump = controller->openMessage(QStringLiteral("m1"));
  EXPECT_TRUE(controller->jumping());
  timeline.log.clear();
  controller->updateScroll();
  EXPECT_TRUE(timeline.log.isEmpty());
  // The load must be answered before the jump is awaited, as nothing else would complete it.
  timeline.finishAround(true);
  test::await(std::move(jump));
  EXPECT_FALSE(controller->jumping());
  EXPECT_EQ(controller->highlightedId(), QStringLiteral("m1"));
  EXPECT_TRUE(viewport.log.contains(QStringLiteral("scroll:m1@1")));
}

TEST_F(HistoryControllerTest, RouteMessageWinsOverTheUnreadRestoreAndJumpsOnce) {
  controller->setRouteMessage(QStringLiteral("m2"));
  // The unread position is still recorded for its anchor and count, but it starts no restore
  // because the route message has claimed the opening jump.
  controller->readPositionChanged(false, QStringLiteral("m1"), 2);
  EXPECT_FALSE(controller->unreadRestorePending());
  EXPECT_EQ(controller->unreadAnchorId(), QStringLiteral("m1"));
  EXPECT_EQ(controller->unreadCount(), 2);
  ASSERT_TRUE(test::processUntil([&] { return !timeline.around.empty(); }));
  timeline.finishAround(true);
  test::drainEvents();
  EXPECT_EQ(timeline.log.filter("around:"), QStringList({"around:m2"}));
  // The same route message again does nothing; another one jumps.
  controller->setRouteMessage(QStringLiteral("m2"));
  test::drainEvents();
  EXPECT_TRUE(timeline.around.empty());
  // This load is left unanswered on purpose of the check alone; the fixture's destructor completes
  // it.
  controller->setRouteMessage(QStringLiteral("m3"));
  ASSERT_TRUE(test::processUntil([&] { return !timeline.around.empty(); }));
  EXPECT_EQ(timeline.log.filter("around:"), QStringList({"around:m2", "around:m3"}));
}

TEST_F(HistoryControllerTest, WithoutARouteMessageTheFirstUnreadIsOpenedOnce) {
  controller->readPositionChanged(false, QStringLiteral("m2"), 1);
  EXPECT_TRUE(controller->unreadRestorePending());
  controller->readPositionChanged(false, QStringLiteral("m1"), 5);  // captured once
  ASSERT_TRUE(test::processUntil([&] { return !timeline.around.empty(); }));
  timeline.finishAround(true);
  ASSERT_TRUE(test::processUntil([&] { return !controller->unreadRestorePending(); }));
  EXPECT_EQ(timeline.log.filter("around:"), QStringList({"around:m2"}));
  EXPECT_EQ(controller->highlightedId(), QStringLiteral("m2"));
  // The second report, with m1 and a count of 5, has changed neither the target nor the count.
  EXPECT_EQ(controller->unreadCount(), 1);
  // The reader jumped nowhere: the chat opened at its first unread message, and there is no
  // position to go back to.
  EXPECT_FALSE(controller->hasSavedPosition());
  QCoro::Task<void> jumping = controller->openMessage(QStringLiteral("m1"));
  ASSERT_TRUE(test::processUntil([&] { return !timeline.around.empty(); }));
  // Checked while the load is still pending: the position is saved before the jump has its answer.
  EXPECT_TRUE(controller->hasSavedPosition()) << "a jump of the reader's own saves one";
  timeline.finishAround(true);
  test::await(std::move(jumping));
}

TEST_F(HistoryControllerTest, SeveralJumpsThenBackToThePositionBeforeTheFirst) {
  captureNoUnread();
  // The position to come back to: 40 from the newest end, with the viewport's default anchor of m1
  // and offset 30. The values set before the second jump differ, so the restore shows which of the
  // two was kept.
  viewport.shown = HistoryMetrics{40, 900};
  auto first = controller->openMessage(QStringLiteral("m1"));
  // A newer jump makes the first one stale: its late result changes nothing.
  viewport.shown = HistoryMetrics{700, 200};
  viewport.anchor = HistoryAnchor{QStringLiteral("m2"), 5};
  auto second = controller->openMessage(QStringLiteral("m2"));
  // Answers the first jump's load, which is the oldest in the queue. Although it succeeds, a newer
  // generation has begun, so it neither scrolls nor highlights, and jumping stays true for the
  // second.
  timeline.finishAround(true);
  test::await(std::move(first));
  EXPECT_FALSE(controller->highlightedId().has_value());
  EXPECT_TRUE(controller->jumping());
  timeline.finishAround(true);
  test::await(std::move(second));
  EXPECT_EQ(controller->highlightedId(), QStringLiteral("m2"));
  EXPECT_FALSE(viewport.log.contains(QStringLiteral("scroll:m1@1")));
  EXPECT_TRUE(controller->hasSavedPosition());

  test::await(controller->returnToPosition());
  EXPECT_EQ(timeline.log.filter("restoreWindow"), QStringList({"restoreWindow:1"}));
  // Anchor, offset and distance are those from before the first jump. The generation is 3 because
  // the two jumps took 1 and 2.
  EXPECT_EQ(viewport.log.last(), QStringLiteral("restore:m1+30@3:40"));
  EXPECT_FALSE(controller->hasSavedPosition());
  EXPECT_FALSE(controller->highlightedId().has_value());
  EXPECT_FALSE(controller->jumping());
}

// A load that finds nothing ends the jump and reports the fragment as unavailable once, but the
// way back stays open, as the restore at the end shows.
TEST_F(HistoryControllerTest, AFailedJumpKeepsTheSavedPosition) {
  captureNoUnread();
  auto jump = controller->openMessage(QStringLiteral("gone"));
  timeline.finishAround(false);
  test::await(std::move(jump));
  EXPECT_EQ(unavailable, 1);
  EXPECT_FALSE(controller->jumping());
  EXPECT_TRUE(controller->hasSavedPosition());
  test::await(controller->returnToPosition());
  EXPECT_TRUE(viewport.log.last().startsWith(QStringLiteral("restore:")));
}

TEST_F(HistoryControllerTest, FollowsASentMessageAlwaysAndAnArrivingOneWithin120Px) {
  captureNoUnread();
  timeline.current.nextBeforeId.reset();
  struct Case {
    double fromNewest;
    bool outgoing;
    bool follows;
  };
  // The limit of 120 is inclusive for an arriving message, while a message of the reader's own is
  // followed from any distance, here 5000.
  const Case cases[] = {{120, false, true}, {120.1, false, false}, {5000, true, true}};
  int n = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.fromNewest << (c.outgoing ? " sent" : " arriving"));
    viewport.log.clear();
    viewport.shown = HistoryMetrics{c.fromNewest, 1000};
    // A copy taken before the new message goes in, since timelineChanged works from the difference
    // between the two states.
    const ChatTimelineState before = timeline.current;
    timeline.current.messages.prepend(message(QString::number(++n), c.outgoing));
    controller->timelineChanged(before, timeline.current);
    test::drainEvents();
    EXPECT_EQ(viewport.log.contains(QStringLiteral("latest")), c.follows);
    // True in the last case as well, although the history follows: the fake viewport logs the
    // scroll without changing its metrics.
    EXPECT_EQ(controller->awayFromLatest(), c.fromNewest > 120);
  }
}

// After a jump the window stops short of the newest end, and a sent message shows on top of it,
// past a gap: sending loads the newest end afresh and scrolls there; a message arriving from
// others leaves such a window alone.
TEST_F(HistoryControllerTest, SendingFromAWindowShortOfTheNewestEndLoadsItAndScrollsThere) {
  captureNoUnread();
  // A value here means that newer messages exist beyond the window, which is what sets this test
  // apart from the previous one.
  timeline.current.nextAfterId = QStringLiteral("newer");
  viewport.shown = HistoryMetrics{3000, 100};
  for (const bool outgoing : {false, true}) {
    SCOPED_TRACE(outgoing ? "sent" : "arriving");
    timeline.log.clear();
    viewport.log.clear();
    const ChatTimelineState before = timeline.current;
    timeline.current.messages.prepend(message(outgoing ? QStringLiteral("sent") : QStringLiteral("arrived"), outgoing));
    controller->timelineChanged(before, timeline.current);
    test::drainEvents();
    EXPECT_EQ(timeline.log.contains(QStringLiteral("refresh")), outgoing) << timeline.log.join(' ').toStdString();
    EXPECT_EQ(viewport.log.contains(QStringLiteral("latest")), outgoing) << viewport.log.join(' ').toStdString();
  }
}

TEST_F(HistoryControllerTest, MovesThatTakeTheHistoryAwayEndEveryFlight) {
  captureNoUnread();
  timeline.current.nextBeforeId.reset();
  const auto jumpAndLand = [this] {
    auto jump = controller->openMessage(QStringLiteral("m2"));
    timeline.finishAround(true);
    test::await(std::move(jump));
  };
  const auto sendOne = [this] {
    const ChatTimelineState before = timeline.current;
    timeline.current.messages.prepend(message(QStringLiteral("sent"), true));
    controller->timelineChanged(before, timeline.current);
  };
  struct Case {
    const char* name;
    std::function<void()> before;
    std::function<void()> move;
    bool ends;
  };
  // The cases share one controller and depend on their order. The first leaves a saved position
  // behind, the second uses it up by going back, and so the third really has none.
  const Case cases[] = {
      {"a jump to a message (search result, route, quote)", {}, [this] { controller->openMessage(QStringLiteral("m1")); },
       true},
      {"back to the saved position", jumpAndLand, [this] { controller->returnToPosition(); }, true},
      {"back with no saved position", {}, [this] { controller->returnToPosition(); }, false},
      {"the timeline reloads",
       {},
       [this] {
         ChatTimelineState reloading;
         controller->timelineChanged(timeline.current, reloading);
       },
       true},
      {"the application goes to the background", {}, [this] { controller->setAppResumed(false); }, true},
      // The history follows a sent message to the bottom: its copy must keep flying there.
      {"a sent message brings the history down", {}, sendOne, false},
      {"the way to the latest messages", {}, [this] { controller->goToLatest(); }, false},
      {"paging near the top", {}, [this] {
         viewport.shown = HistoryMetrics{0, 10};
         controller->updateScroll();
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Undoes the case that sends the application to the background, so that the cases after it run
    // resumed.
    controller->setAppResumed(true);
    if (c.before) c.before();
    test::drainEvents();
    // Reset after the preparation, because the jump in jumpAndLand ends flights too and would be
    // counted with the move.
    flightsEnded = 0;
    c.move();
    // Compared before any events run: a move must end the flights within the call itself, and
    // exactly once. Loads it left pending are answered afterwards so that they do not reach into
    // the next case.
    EXPECT_EQ(flightsEnded, c.ends ? 1 : 0);
    while (!timeline.around.empty()) timeline.finishAround(true);
    test::drainEvents();
  }
}

TEST_F(HistoryControllerTest, SelectionKeepsItsOrderAndLosesIdsThatLeaveTheWindow) {
  controller->toggleSelection(QStringLiteral("m2"));
  controller->toggleSelection(QStringLiteral("m3"));
  controller->toggleSelection(QStringLiteral("m1"));
  controller->toggleSelection(QStringLiteral("m3"));  // toggled off
  controller->toggleSelection(QStringLiteral("m3"));  // and on again, now last
  // The order is that of selecting, not of the timeline. Taking m3 off and putting it on again
  // moves it from second place to last.
  EXPECT_EQ(controller->selectedIds(), QStringList({"m2", "m1", "m3"}));
  EXPECT_TRUE(controller->selecting());

  // A newer window without m1 and m3 (a jump moved it): only m2 stays selected.
  const ChatTimelineState before = timeline.current;
  timeline.current = loaded({message("m4"), message("m2")});
  controller->timelineChanged(before, timeline.current);
  EXPECT_EQ(controller->selectedIds(), QStringList({"m2"}));

  controller->clearSelection();
  EXPECT_FALSE(controller->selecting());
}

TEST_F(HistoryControllerTest, ABusySelectionIgnoresChangesUntilItsRunEndsOrGoesStale) {
  controller->toggleSelection(QStringLiteral("m1"));
  controller->toggleSelection(QStringLiteral("m2"));
  // The returned number identifies the run. While it is busy, toggling and clearing are ignored,
  // whereas deselect still works, so that the run can drop the messages it has dealt with.
  const int run = controller->beginSelectionRun();
  EXPECT_TRUE(controller->selectionBusy());
  controller->toggleSelection(QStringLiteral("m3"));
  controller->clearSelection();
  EXPECT_EQ(controller->selectedIds(), QStringList({"m1", "m2"}));
  // The run handled m1; the rest stays selected for another try.
  controller->deselect(QStringLiteral("m1"));
  controller->finishSelectionRun(run);
  EXPECT_FALSE(controller->selectionBusy());
  EXPECT_EQ(controller->selectedIds(), QStringList({"m2"}));

  // The timeline is built anew while a second run waits: the run is stale and busy is cleared;
  // ending it late changes nothing of a newer run.
  const int stale = controller->beginSelectionRun();
  // A loading state without messages stands for the rebuilt timeline. It makes the run stale, and
  // it also empties the selection, since m2 is no longer in the window.
  ChatTimelineState rebuilt;
  rebuilt.loading = true;
  controller->timelineChanged(timeline.current, rebuilt);
  EXPECT_FALSE(controller->isSelectionRunCurrent(stale));
  EXPECT_FALSE(controller->selectionBusy());
  EXPECT_FALSE(controller->selecting());  // the empty window holds none of them
  const int newer = controller->beginSelectionRun();
  // Finishing with the old number must leave the newer run busy; only the newer run's own number
  // ends it.
  controller->finishSelectionRun(stale);
  EXPECT_TRUE(controller->selectionBusy());
  controller->finishSelectionRun(newer);
  EXPECT_FALSE(controller->selectionBusy());
}

}  // namespace
}  // namespace velmo::chats
