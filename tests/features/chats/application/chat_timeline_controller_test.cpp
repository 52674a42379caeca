/*
 * Drives one chat's timeline controller through a provider scope and a mock repository, and checks
 * the state a screen would see. A test opens the timeline, which loads the newest page, then
 * pages, jumps, refreshes or publishes changes and reads the state back. Held repository calls let
 * a test choose the order in which overlapping results arrive. The rules checked are that a jump
 * outranks a refresh begun before it, that published changes outlive page loads, and that nothing
 * from an earlier build reaches a later one. The scope has to exist before the controller or
 * repository is used.
 */
#include "chat_state_test_support.h"
#include "core/state/subscription.h"

namespace velmo::chats::app_test {
namespace {


class ChatTimelineControllerTest : public ChatStateTest {
 protected:
  // Keeps a screen on the timeline for the whole test.
  state::Subscription<ChatTimelineState> watching;

  // Any custom seed must be set before this call, because the repository is filled when it is
  // built. Settling lets the first page arrive, so tests start from a loaded window.
  void open(const QString& chatId = kAlpha) {
    makeScope();
    watching = scope->subscribe(chatTimelineProvider(chatId), [](const ChatTimelineState&) {});
    settle();
  }
  // Ids run newest first with both ends included, the order of the timeline's own list: range(45,
  // 26) gives alpha-45 down to alpha-26, 20 ids.
  QStringList range(int newest, int oldest) {
    QStringList out;
    for (int n = newest; n >= oldest; --n) out.append(kAlpha + QLatin1Char('-') + QString::number(n));
    return out;
  }
};

TEST_F(ChatTimelineControllerTest, PagesToTheOldestEndAndStopsThere) {
  open();
  ChatTimelineState s = timelineState(kAlpha);
  EXPECT_TRUE(s.loaded);
  EXPECT_FALSE(s.loading);
  EXPECT_TRUE(s.atLatest());
  EXPECT_EQ(ids(s.messages), range(45, 26));
  ASSERT_TRUE(s.nextBeforeId);

  // The first page held 20 of the 45 messages, so these two calls have to bring the remaining 25
  // and clear nextBeforeId.
  await(timeline(kAlpha)->loadOlder());
  await(timeline(kAlpha)->loadOlder());
  s = timelineState(kAlpha);
  EXPECT_EQ(ids(s.messages), range(45, 1));
  EXPECT_FALSE(s.nextBeforeId);
  EXPECT_FALSE(s.loadingOlder);

  // Opening and paging have already counted loads, so the check compares with a snapshot. With
  // nextBeforeId empty, loadOlder must return without asking the repository.
  const int loads = repository().count(QStringLiteral("loadMessages"));
  await(timeline(kAlpha)->loadOlder());
  EXPECT_EQ(repository().count(QStringLiteral("loadMessages")), loads);
}

TEST_F(ChatTimelineControllerTest, JumpsToAMessageAndPagesNewerBackToTheLatestEnd) {
  open();
  EXPECT_TRUE(await(timeline(kAlpha)->loadAround(QStringLiteral("alpha-10"))));
  ChatTimelineState s = timelineState(kAlpha);
  EXPECT_EQ(s.contextMessageId, QStringLiteral("alpha-10"));
  // A set nextAfterId means newer messages exist beyond the window, which is why the window is not
  // at the latest end.
  EXPECT_TRUE(s.nextAfterId);
  EXPECT_FALSE(s.atLatest());
  EXPECT_TRUE(s.find(QStringLiteral("alpha-10")));

  while (timelineState(kAlpha).nextAfterId) await(timeline(kAlpha)->loadNewer());
  s = timelineState(kAlpha);
  EXPECT_TRUE(s.atLatest());
  EXPECT_EQ(s.messages.first()->id(), QStringLiteral("alpha-45"));
  // Paging newer moves the window but keeps the jump target; reaching the latest end alone does
  // not clear it.
  EXPECT_EQ(s.contextMessageId, QStringLiteral("alpha-10"));

  // A refresh goes back to the newest page and forgets the jump.
  await(timeline(kAlpha)->refresh());
  EXPECT_EQ(timelineState(kAlpha).contextMessageId, std::nullopt);

  // A failed jump reports twice, by its false result and by the failure in the state, and must
  // also clear loading or the screen would wait for ever.
  EXPECT_FALSE(await(timeline(kAlpha)->loadAround(QStringLiteral("missing"))));
  EXPECT_EQ(timelineState(kAlpha).failure, ChatFailure::notFound);
  EXPECT_FALSE(timelineState(kAlpha).loading);
}

TEST_F(ChatTimelineControllerTest, ARefreshThatReturnsAfterAJumpIsDropped) {
  open();
  // The refresh starts first but its page is held back. Lifting the hold afterwards affects later
  // calls, while the refresh stays behind its gate until the release, so its page arrives after
  // the jump has finished.
  auto gate = repository().hold(QStringLiteral("loadMessages"));
  auto refresh = timeline(kAlpha)->refresh();
  repository().unhold(QStringLiteral("loadMessages"));
  EXPECT_TRUE(await(timeline(kAlpha)->loadAround(QStringLiteral("alpha-5"))));
  gate->release();
  await(std::move(refresh));
  const ChatTimelineState s = timelineState(kAlpha);
  // Had the late page been applied, the window would be the newest messages and both the context
  // id and alpha-5 would be gone.
  EXPECT_EQ(s.contextMessageId, QStringLiteral("alpha-5"));
  EXPECT_TRUE(s.find(QStringLiteral("alpha-5")));
  EXPECT_FALSE(s.loading);
}

TEST_F(ChatTimelineControllerTest, TheFirstRefreshIsSkippedWhenAJumpCameFirst) {
  makeScope();
  watching = scope->subscribe(chatTimelineProvider(kAlpha), [](const ChatTimelineState&) {});
  // The jump is made before the event loop runs, so the first load that the build scheduled has
  // not begun. Calling settle() first would let it through and break the count below.
  auto jump = timeline(kAlpha)->loadAround(QStringLiteral("alpha-3"));
  EXPECT_TRUE(await(std::move(jump)));
  settle();
  // Zero also shows that a jump does not go through loadMessages, so the count here measures
  // refreshes and paging alone.
  EXPECT_EQ(repository().count(QStringLiteral("loadMessages")), 0);
  EXPECT_EQ(timelineState(kAlpha).contextMessageId, QStringLiteral("alpha-3"));
}

TEST_F(ChatTimelineControllerTest, ADeletedMessageLeavesAtOnceAndNeverComesBack) {
  open();
  const QString id = QStringLiteral("alpha-44");
  // A change with a null message means a deletion. It is applied during publish, so the state is
  // checked with no settling in between.
  repository().publish({kAlpha, id, nullptr});
  EXPECT_FALSE(timelineState(kAlpha).find(id));
  // The repository still has it (the change came from elsewhere): pages do not bring it back.
  await(timeline(kAlpha)->refresh());
  EXPECT_FALSE(timelineState(kAlpha).find(id));
  EXPECT_TRUE(timelineState(kAlpha).find(QStringLiteral("alpha-45")));
  // The deletion recorded by the controller wins over the repository here too: a jump to the id
  // fails although the message is still stored there.
  EXPECT_FALSE(await(timeline(kAlpha)->loadAround(id)));
  EXPECT_EQ(timelineState(kAlpha).failure, ChatFailure::notFound);
}

TEST_F(ChatTimelineControllerTest, ChangesFoldIntoTheWindowOnlyWhereTheyBelong) {
  open();
  // A new message of the chat while the window shows older history: nothing visible changes.
  ASSERT_TRUE(await(timeline(kAlpha)->loadAround(QStringLiteral("alpha-5"))));
  const QList<ChatMessagePtr> before = timelineState(kAlpha).messages;
  // Sending through the engine stores the message without publishing it, so the timeline first
  // hears of alpha-46 from the change published below.
  const ChatMessagePtr stored = await(repository().engine().sendText(kAlpha, QStringLiteral("alpha-46"), QStringLiteral("late"), {}));
  ChatMessage::Changes readChange;
  readChange.status = ChatMessageStatus::read;
  repository().publish({kAlpha, stored->id(), stored->copyWith(readChange)});
  EXPECT_EQ(timelineState(kAlpha).messages, before);

  // Paging newer shows the committed copy (read), not the page's (local).
  while (timelineState(kAlpha).nextAfterId) await(timeline(kAlpha)->loadNewer());
  const ChatMessagePtr shown = timelineState(kAlpha).find(QStringLiteral("alpha-46"));
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->status(), ChatMessageStatus::read);
  EXPECT_EQ(timelineState(kAlpha).messages.first()->id(), QStringLiteral("alpha-46"));

  // On top of a window at the latest end a change shows at once; another chat's never.
  const ChatMessagePtr next = message(kAlpha, QStringLiteral("alpha-47"), testNow(), MessageShape{QStringLiteral("now")});
  // alpha-47 is published but not stored, so it can reach the window from the change alone, not
  // from a page.
  repository().publish({kAlpha, next->id(), next});
  EXPECT_EQ(timelineState(kAlpha).messages.first()->id(), QStringLiteral("alpha-47"));
  const ChatMessagePtr elsewhere = message(QStringLiteral("beta"), QStringLiteral("beta-9"), testNow(), MessageShape{QStringLiteral("x")});
  repository().publish({QStringLiteral("beta"), elsewhere->id(), elsewhere});
  EXPECT_FALSE(timelineState(kAlpha).find(QStringLiteral("beta-9")));
}

TEST_F(ChatTimelineControllerTest, ADeliveryStatusNeverGoesBackDown) {
  // Replaces the default history with a single message already marked read, so that a lower status
  // can be offered against it.
  seed = [](MockChatRepository& engine) {
    WorkspaceArchive archive = engine.exportArchive();
    archive.chats = {chat({.id = kAlpha, .name = QStringLiteral("Alpha")})};
    archive.messages = {message(kAlpha, QStringLiteral("out-1"), minutesAgo(1),
                                MessageShape{QStringLiteral("mine"), true, ChatMessageStatus::read})};
    engine.restoreArchive(archive);
  };
  open();
  ChatMessage::Changes sent;
  sent.status = ChatMessageStatus::sent;
  const ChatMessagePtr page = timelineState(kAlpha).find(QStringLiteral("out-1"));
  ASSERT_TRUE(page);
  // The index records a sent copy; the page it loads says read.
  repository().publish({kAlpha, page->id(), page->copyWith(sent)});
  // This covers the page being merged with an earlier recorded change. The publish after it covers
  // the other direction, a lower status arriving on top of a message already shown as read.
  await(timeline(kAlpha)->refresh());
  EXPECT_EQ(timelineState(kAlpha).find(QStringLiteral("out-1"))->status(), ChatMessageStatus::read);
  repository().publish({kAlpha, page->id(), page->copyWith(sent)});
  EXPECT_EQ(timelineState(kAlpha).find(QStringLiteral("out-1"))->status(), ChatMessageStatus::read);
}

TEST_F(ChatTimelineControllerTest, AMessageStillSendingSurvivesARefresh) {
  open();
  // The gate is not kept or released, so the send stays unfinished for the rest of the test.
  repository().hold(QStringLiteral("sendText"));
  compositions()->updateFormatted(kAlpha, plain(QStringLiteral("on its way")));
  auto send = timeline(kAlpha)->sendDraft();
  // Lets the send run up to the held repository call, so its message is in the sending state
  // before the refresh replaces the page.
  drainEvents();
  await(timeline(kAlpha)->refresh());
  // The refreshed page cannot contain a message that the repository has not accepted, so the
  // controller has to put it back on top itself.
  const ChatMessagePtr top = timelineState(kAlpha).messages.first();
  EXPECT_EQ(top->text(), QStringLiteral("on its way"));
  EXPECT_EQ(top->status(), ChatMessageStatus::sending);
}

TEST_F(ChatTimelineControllerTest, ACapturedWindowComesBackOnlyInTheSameBuild) {
  open();
  const std::optional<ChatTimelineWindow> latest = timeline(kAlpha)->captureWindow();
  ASSERT_TRUE(latest);
  ASSERT_TRUE(await(timeline(kAlpha)->loadAround(QStringLiteral("alpha-2"))));
  // Recorded after the capture and newer than its newest message.
  const ChatMessagePtr newer = message(kAlpha, QStringLiteral("alpha-50"), testNow(), MessageShape{QStringLiteral("new")});
  repository().publish({kAlpha, newer->id(), newer});
  EXPECT_FALSE(timelineState(kAlpha).find(newer->id()));  // the window is in the past
  EXPECT_TRUE(timeline(kAlpha)->restoreWindow(*latest));
  ChatTimelineState s = timelineState(kAlpha);
  EXPECT_EQ(s.messages.first()->id(), newer->id());
  // Restoring merges later changes into the captured window: its 20 messages plus alpha-50 make
  // 21.
  EXPECT_EQ(s.messages.size(), latest->messages().size() + 1);
  EXPECT_EQ(s.contextMessageId, std::nullopt);

  // Signing in starts a new session and with it a new build of the timeline, which makes the
  // captured window foreign.
  signIn();
  settle();
  const ChatTimelineState rebuilt = timelineState(kAlpha);
  EXPECT_FALSE(timeline(kAlpha)->restoreWindow(*latest));
  // A refused restore must leave the window as it was, not partly replaced.
  EXPECT_EQ(ids(timelineState(kAlpha).messages), ids(rebuilt.messages));
}

TEST_F(ChatTimelineControllerTest, ResultsOfAnEarlierBuildAreDropped) {
  int builds = 0;
  seed = [&builds](MockChatRepository& engine) {
    // The first account's chat has 45 messages, the next one's 2.
    WorkspaceArchive archive = engine.exportArchive();
    archive.chats = {chat({.id = kAlpha, .name = QStringLiteral("Alpha")})};
    // The seed runs once for each repository built, so the counter tells the two accounts apart:
    // 45 messages on the first run, 2 afterwards.
    archive.messages = history(kAlpha, ++builds == 1 ? 45 : 2);
    engine.restoreArchive(archive);
  };
  makeScope();
  // The gate has to be taken before signing in, since repository() refers to the new session's
  // repository after that.
  auto firstGate = repository().hold(QStringLiteral("loadMessages"));
  watching = scope->subscribe(chatTimelineProvider(kAlpha), [](const ChatTimelineState&) {});
  // Waits until the first build's load is inside the repository. Signing in earlier could end the
  // build before it had a result to drop.
  ASSERT_TRUE(processUntil([&] { return firstGate->entered == 1; }));

  signIn();  // a new session: a new repository and a new build
  settle();
  EXPECT_EQ(timelineState(kAlpha).messages.size(), 2);
  // The old load now returns its page of the 45-message history. Seeing 2 messages still means
  // that result was discarded.
  firstGate->release();
  settle();
  EXPECT_EQ(timelineState(kAlpha).messages.size(), 2);

  // The same for a new conversation version: deleting the chat starts its timeline over.
  auto gate = repository().hold(QStringLiteral("loadMessages"));
  auto refresh = timeline(kAlpha)->refresh();
  ASSERT_TRUE(processUntil([&] { return gate->entered == 1; }));
  // The hold is lifted so that the restarted timeline can make its own first load, while the old
  // refresh remains at the gate.
  repository().unhold(QStringLiteral("loadMessages"));
  EXPECT_TRUE(await(catalog()->deleteChat(kAlpha)));
  settle();
  gate->release();
  // A dropped refresh must still complete, or a caller awaiting it would hang.
  await(std::move(refresh));
  settle();
  const ChatTimelineState s = timelineState(kAlpha);
  EXPECT_TRUE(s.messages.isEmpty());
  EXPECT_EQ(s.failure, ChatFailure::notFound);  // its own first load: the chat is gone
}

}  // namespace
}  // namespace velmo::chats::app_test
