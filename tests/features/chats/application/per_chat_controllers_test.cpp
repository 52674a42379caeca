/*
 * Checks three per-chat controllers over a recording mock repository: read position, message
 * search and shared media. Each fixture seeds an archive, builds the scope and holds a
 * subscription that keeps the provider under test alive; state is read back through the scope.
 * Time moves only when a test advances the fake timers, and settle() lets started work finish. A
 * gate from hold() stops a repository call midway, so a test can slip a reload, a sign-in or a
 * disposal in before release(). The recurring rule is that a result overtaken in this way must not
 * reach the state.
 */
#include "chat_state_test_support.h"
#include "core/state/subscription.h"

namespace velmo::chats::app_test {
namespace {


// ---- read position -------------------------------------------------------------------------------

class ChatReadPositionTest : public ChatStateTest {
 protected:
  // Keeps the provider alive. Resetting it is how the disposal test makes the controller go away,
  // so it must be the only subscription on this provider.
  state::Subscription<ChatReadPositionState> watching;

  void SetUp() override {
    seed = [](MockChatRepository& engine) {
      WorkspaceArchive archive = engine.exportArchive();
      archive.chats = {chat({.id = kAlpha, .name = QStringLiteral("Alpha"), .unread = 5}),
                       chat({.id = kBeta, .name = QStringLiteral("Beta")})};
      archive.messages = history(kAlpha, 5);
      // With the read cursor at 100 minutes ago, all five messages load as unread, the first being
      // alpha-1.
      archive.readCursors.insert(kAlpha, ChatReadCursor::create(QString(), minutesAgo(100)));
      engine.restoreArchive(archive);
    };
    makeScope();
  }
  void watch() { watching = scope->subscribe(chatReadPositionProvider(kAlpha), [](const ChatReadPositionState&) {}); }
  ChatReadPositionState state() { return scope->read(chatReadPositionProvider(kAlpha)); }
  std::shared_ptr<ChatReadPositionController> controller() {
    return scope->read(chatReadPositionProvider(kAlpha).controller());
  }
};

// Marking through alpha-3 leaves alpha-4 and alpha-5, so the unread count goes from 5 to 2.
TEST_F(ChatReadPositionTest, LoadsAfterTheBuildAndMarksThroughTheRepository) {
  watch();
  EXPECT_TRUE(state().loading);
  // Nothing has run the load yet, so this is the initial 0 and not the seeded 5.
  EXPECT_EQ(state().position.unreadCount, 0);
  settle();
  EXPECT_FALSE(state().loading);
  EXPECT_EQ(state().position.unreadCount, 5);
  EXPECT_EQ(state().position.firstUnreadMessageId, QStringLiteral("alpha-1"));

  // Counted after the first load, so that the comparison below sees only the catalog reload that
  // the mark causes.
  const int listLoads = repository().count(QStringLiteral("loadChats"));
  EXPECT_TRUE(await(controller()->markVisibleThrough(QStringLiteral("alpha-3"))));
  EXPECT_EQ(state().position.readMessageId, QStringLiteral("alpha-3"));
  EXPECT_EQ(state().position.unreadCount, 2);
  EXPECT_EQ(repository().count(QStringLiteral("loadChats")), listLoads + 1);  // the badge follows

  repository().fail(QStringLiteral("markReadThrough"), ChatFailure::notFound);
  // A failed mark answers false instead of throwing, and the position of the last successful one
  // stays with loading switched off.
  EXPECT_FALSE(await(controller()->markVisibleThrough(QStringLiteral("nope"))));
  EXPECT_EQ(state().position.readMessageId, QStringLiteral("alpha-3"));
  EXPECT_FALSE(state().loading);
}

TEST_F(ChatReadPositionTest, ANewerRequestDecidesAndOtherChatsDoNotReload) {
  watch();
  settle();
  // Taken after the initial load. A change in the other chat must leave this number as it is.
  const int loads = repository().count(QStringLiteral("loadReadPosition"));
  const ChatMessagePtr other = message(kBeta, QStringLiteral("b"), testNow());
  repository().publish({kBeta, other->id(), other});
  settle();
  EXPECT_EQ(repository().count(QStringLiteral("loadReadPosition")), loads);

  // A mark overtaken by a reload of a change of this chat returns false; the reload decides.
  auto gate = repository().hold(QStringLiteral("markReadThrough"));
  auto mark = controller()->markVisibleThrough(QStringLiteral("alpha-5"));
  // The mark has to be inside the repository call before the change is published. Otherwise the
  // reload might not overtake it and the test would prove nothing.
  ASSERT_TRUE(processUntil([&] { return gate->entered == 1; }));
  const ChatMessagePtr mine = message(kAlpha, QStringLiteral("alpha-5"), minutesAgo(1));
  repository().publish({kAlpha, mine->id(), mine});
  settle();
  // The held mark has not moved the stored cursor, so the reload still finds all five unread.
  EXPECT_EQ(state().position.unreadCount, 5);
  gate->release();
  EXPECT_FALSE(await(std::move(mark)));
  settle();
  EXPECT_EQ(state().position.unreadCount, 5);  // not the mark's 0: the reload came later
}

// A mark still running when the last subscription goes must end with false instead of touching a
// disposed controller.
TEST_F(ChatReadPositionTest, NothingIsPublishedAfterDisposal) {
  // Only the mark is held. The load that watch() starts uses another repository call and completes
  // in settle().
  auto gate = repository().hold(QStringLiteral("markReadThrough"));
  watch();
  settle();
  auto mark = controller()->markVisibleThrough(QStringLiteral("alpha-5"));
  ASSERT_TRUE(processUntil([&] { return gate->entered == 1; }));
  watching.reset();
  settle();
  // Proves the provider is really gone before the gate opens. If it were still alive, the result
  // below would say nothing about disposal.
  EXPECT_FALSE(scope->exists(chatReadPositionProvider(kAlpha)));
  gate->release();
  EXPECT_FALSE(await(std::move(mark)));
}

// ---- message search ------------------------------------------------------------------------------

class ChatMessageSearchTest : public ChatStateTest {
 protected:
  state::Subscription<ChatMessageSearchState> watching;

  void SetUp() override {
    seed = [](MockChatRepository& engine) {
      WorkspaceArchive archive = engine.exportArchive();
      archive.chats = {chat({.id = kAlpha, .name = QStringLiteral("Alpha")})};
      // 130 messages make three search pages of 50, 50 and 30 when the query matches them all.
      archive.messages = history(kAlpha, 130);
      engine.restoreArchive(archive);
    };
    makeScope();
    // Subscribed for the whole test, so the delay timer and the hits survive between two reads of
    // the state.
    watching = scope->subscribe(chatMessageSearchProvider(kAlpha), [](const ChatMessageSearchState&) {});
    settle();
  }
  ChatMessageSearchState state() { return scope->read(chatMessageSearchProvider(kAlpha)); }
  std::shared_ptr<ChatMessageSearchController> controller() {
    return scope->read(chatMessageSearchProvider(kAlpha).controller());
  }
  // The recorded searches in call order, as "limit:query". Cutting the 15 characters of
  // "searchMessages:" turns "searchMessages:50:message 12" into "50:message 12".
  QStringList searches() {
    QStringList out;
    for (const QString& call : repository().calls) {
      if (call.startsWith(QStringLiteral("searchMessages:"))) out.append(call.mid(15));
    }
    return out;
  }
  // Moves the fake clock by exactly the search delay, which fires the timer, then lets the search
  // it started deliver its result.
  void waitOutTheDelay() {
    timers->advance(ChatMessageSearchController::kDelayMs);
    settle();
  }
};

// Every keystroke restarts the delay. The three come at 0, 100 and 200 ms, so the single search
// starts at 380 ms, 180 ms after the last one.
TEST_F(ChatMessageSearchTest, QuickKeystrokesSearchOnceForTheLastTrimmedText) {
  controller()->search(QStringLiteral("m"));
  timers->advance(100);
  controller()->search(QStringLiteral("me"));
  timers->advance(100);
  controller()->search(QStringLiteral("  message 12 "));
  // Loading is already shown during the delay, before a repository call exists.
  EXPECT_TRUE(state().loading);
  timers->advance(179);
  settle();
  EXPECT_TRUE(searches().isEmpty());
  timers->advance(1);
  settle();
  // The repository gets the trimmed text and a page limit of 50, while the state below keeps the
  // query as it was typed, spaces included.
  EXPECT_EQ(searches(), QStringList{"50:message 12"});
  const ChatMessageSearchState s = state();
  EXPECT_EQ(s.query, QStringLiteral("  message 12 "));
  EXPECT_FALSE(s.loading);
  EXPECT_EQ(s.totalMatches, 11);  // 12 and 120..129
  EXPECT_EQ(s.activeIndex, 0);

  // A blank query takes effect at once: the hits go and loading ends without waiting for the
  // timer.
  controller()->search(QStringLiteral("   "));
  EXPECT_FALSE(state().loading);
  EXPECT_TRUE(state().results.isEmpty());
  EXPECT_EQ(state().failure, std::nullopt);
  waitOutTheDelay();
  // Still the one search from before, so the blank text did not reach the repository even after
  // the delay.
  EXPECT_EQ(searches().size(), 1);
  // While the query is blank, changes start nothing.
  const ChatMessagePtr changed = message(kAlpha, QStringLiteral("alpha-1"), minutesAgo(130));
  repository().publish({kAlpha, changed->id(), changed});
  waitOutTheDelay();
  EXPECT_EQ(searches().size(), 1);
}

// The active hit is followed by message id and not by index. Only when that message has gone does
// the index decide.
TEST_F(ChatMessageSearchTest, AChangeSearchesAgainAndKeepsTheActiveMessage) {
  controller()->search(QStringLiteral("message"));
  waitOutTheDelay();
  EXPECT_EQ(state().results.size(), 50);
  // The hits grow from 50 to 100 to 130. Both pages are needed for the limit checked further down.
  await(controller()->loadMore());
  await(controller()->loadMore());
  ASSERT_EQ(state().results.size(), 130);
  ASSERT_TRUE(controller()->selectResult(37));
  const QString activeId = state().results.at(37).message->id();

  // A newer matching message arrives: the same message stays active at its new place.
  await(repository().engine().sendText(kAlpha, QStringLiteral("alpha-131"), QStringLiteral("message new"), {}));
  const ChatMessagePtr arrived = message(kAlpha, QStringLiteral("alpha-131"), testNow());
  repository().publish({kAlpha, arrived->id(), arrived});
  // Read before the delay has passed: a change schedules a new search but does not empty the list
  // in the meantime.
  EXPECT_EQ(state().results.size(), 130);  // the hits stay while it searches
  waitOutTheDelay();
  // The repeated search asks for as many hits as are shown. A plain first page of 50 would drop
  // the 80 that loadMore() added.
  EXPECT_EQ(searches().last(), QStringLiteral("130:message"));
  EXPECT_EQ(state().results.at(state().activeIndex).message->id(), activeId);
  // The new message is placed ahead of the older hits, which pushes the active one from 37 to 38.
  EXPECT_EQ(state().activeIndex, 38);

  // The active message is gone: its index stays, clamped to the hits.
  await(repository().engine().deleteMessage(kAlpha, activeId));
  repository().publish({kAlpha, activeId, nullptr});
  waitOutTheDelay();
  EXPECT_EQ(state().activeIndex, 38);
  // The next older hit has moved up into index 38, so the index is the same but the message
  // differs.
  EXPECT_NE(state().results.at(38).message->id(), activeId);
}

TEST_F(ChatMessageSearchTest, StepsThroughTheHitsLoadingOlderPagesWhenNeeded) {
  controller()->search(QStringLiteral("message 1"));  // 1, 10..19, 100..130: 42 hits
  waitOutTheDelay();
  ASSERT_EQ(state().totalMatches, 42);
  // At index 0 there is nothing before the active hit. Stepping back answers empty and does not
  // wrap around to the last one.
  EXPECT_FALSE(await(controller()->previousMatch()));
  // An index beyond the 42 hits is refused and leaves the selection alone.
  EXPECT_FALSE(controller()->selectResult(99));
  EXPECT_EQ(state().activeIndex, 0);
  ASSERT_TRUE(controller()->selectResult(41));
  EXPECT_FALSE(await(controller()->nextMatch()));  // no older page
  EXPECT_EQ(state().activeIndex, 41);

  controller()->search(QStringLiteral("message"));
  waitOutTheDelay();
  // Index 49 is the last hit of the first page, so the next step has to fetch the second page
  // before it can move to index 50.
  ASSERT_TRUE(controller()->selectResult(49));
  const std::optional<MessageSearchResult> next = await(controller()->nextMatch());
  ASSERT_TRUE(next);
  EXPECT_EQ(state().activeIndex, 50);
  EXPECT_EQ(state().results.size(), 100);
  EXPECT_EQ(next->message->id(), state().results.at(50).message->id());

  // loadMore while a search waits does nothing.
  controller()->search(QStringLiteral("message 2"));
  // The new query is still waiting for its timer. A page loaded now would belong to the old query.
  await(controller()->loadMore());
  EXPECT_EQ(searches().size(), 3);  // the two searches and the page of nextMatch
}

TEST_F(ChatMessageSearchTest, AFailedSearchKeepsTheHitsAndTheNextSearchClearsTheFailure) {
  controller()->search(QStringLiteral("message 3"));
  waitOutTheDelay();
  const int hits = state().results.size();
  // A failure given without a ChatFailure code surfaces as unavailable.
  repository().fail(QStringLiteral("searchMessages"), std::nullopt);
  controller()->search(QStringLiteral("message 4"));
  waitOutTheDelay();
  EXPECT_EQ(state().failure, ChatFailure::unavailable);
  EXPECT_FALSE(state().loading);
  repository().succeed(QStringLiteral("searchMessages"));
  controller()->search(QStringLiteral("message 3"));
  // Checked before the delay has passed: the call to search() itself clears the failure, not the
  // successful result.
  EXPECT_EQ(state().failure, std::nullopt);
  waitOutTheDelay();
  EXPECT_EQ(state().results.size(), hits);
}

// The sign-in resets the search state while a search is held. Its late result belongs to the
// earlier session and must not fill the new, blank state.
TEST_F(ChatMessageSearchTest, ASearchThatEndsAfterASessionChangePublishesNothing) {
  auto gate = repository().hold(QStringLiteral("searchMessages"));
  controller()->search(QStringLiteral("message 7"));
  timers->advance(ChatMessageSearchController::kDelayMs);
  ASSERT_TRUE(processUntil([&] { return gate->entered == 1; }));
  signIn();
  settle();
  // Blank before the gate opens, so the same check after release() shows that the late result
  // changed nothing.
  EXPECT_EQ(state().query, QString());
  gate->release();
  settle();
  const ChatMessageSearchState s = state();
  EXPECT_EQ(s.query, QString());
  EXPECT_TRUE(s.results.isEmpty());
  EXPECT_FALSE(s.loading);
}

// ---- shared media --------------------------------------------------------------------------------

class SharedMediaTest : public ChatStateTest {
 protected:
  // Holds the shared media of one chat at a time. A second watch() replaces the subscription.
  state::Subscription<SharedMediaState> watching;

  void SetUp() override {
    seed = [](MockChatRepository& engine) {
      WorkspaceArchive archive = engine.exportArchive();
      archive.chats = {chat({.id = kAlpha, .name = QStringLiteral("Alpha")}),
                       chat({.id = kBeta, .name = QStringLiteral("Beta")})};
      // 85 messages load as pages of 40, 40 and 5, so both a full page and a short last page
      // occur.
      archive.messages = history(kAlpha, 85);
      engine.restoreArchive(archive);
    };
    makeScope();
  }
  void watch(const QString& chatId = kAlpha) {
    watching = scope->subscribe(sharedMediaProvider(chatId), [](const SharedMediaState&) {});
    settle();
  }
  SharedMediaState state(const QString& chatId = kAlpha) { return scope->read(sharedMediaProvider(chatId)); }
  std::shared_ptr<SharedMediaController> controller() { return scope->read(sharedMediaProvider(kAlpha).controller()); }
};

TEST_F(SharedMediaTest, LoadsPageByPageFromTheNewest) {
  watch();
  SharedMediaState s = state();
  EXPECT_TRUE(s.loaded);
  EXPECT_EQ(s.items.size(), 40);
  // A set nextBeforeId means that an older page exists. It is empty once the last page is in.
  EXPECT_TRUE(s.nextBeforeId);
  await(controller()->loadMore());
  await(controller()->loadMore());
  s = state();
  EXPECT_EQ(s.items.size(), 85);
  EXPECT_FALSE(s.nextBeforeId);
  const int loads = repository().count(QStringLiteral("loadMessages"));
  await(controller()->loadMore());
  // With no older page left, loadMore() returns without asking the repository.
  EXPECT_EQ(repository().count(QStringLiteral("loadMessages")), loads);

  // A refresh asks for at least as many as are loaded.
  await(controller()->refresh());
  EXPECT_EQ(repository().calls.last(), QStringLiteral("loadMessages:85"));
  EXPECT_EQ(state().items.size(), 85);
}

// Loaded with no items is a state of its own, distinct from not having loaded yet.
TEST_F(SharedMediaTest, AnEmptyChatEndsLoadedWithoutItems) {
  watch(kBeta);
  const SharedMediaState s = state(kBeta);
  EXPECT_TRUE(s.loaded);
  EXPECT_TRUE(s.items.isEmpty());
  EXPECT_FALSE(s.nextBeforeId);
}

TEST_F(SharedMediaTest, ARefreshDropsTheRunningPageLoadAndAFailedRefreshIsRetried) {
  watch();
  auto gate = repository().hold(QStringLiteral("loadMessages"));
  auto page = controller()->loadMore();
  ASSERT_TRUE(processUntil([&] { return gate->entered == 1; }));
  // Lets new calls through while the page load already at the gate keeps waiting, so the refresh
  // can finish first.
  repository().unhold(QStringLiteral("loadMessages"));
  await(controller()->refresh());
  gate->release();
  await(std::move(page));
  // Still 40 and not 80: the page that came back after the refresh was dropped.
  EXPECT_EQ(state().items.size(), 40);
  EXPECT_FALSE(state().loading);

  repository().fail(QStringLiteral("loadMessages"), ChatFailure::unavailable);
  await(controller()->refresh());
  EXPECT_TRUE(state().failed);
  EXPECT_EQ(state().items.size(), 40);
  repository().succeed(QStringLiteral("loadMessages"));
  // After a failed refresh, loadMore() repeats the refresh. An older page would have raised the
  // count to 80, but it stays at 40.
  await(controller()->loadMore());
  EXPECT_EQ(repository().calls.last(), QStringLiteral("loadMessages:40"));  // the refresh again
  EXPECT_FALSE(state().failed);
  EXPECT_EQ(state().items.size(), 40);
}

TEST_F(SharedMediaTest, APageThatArrivesAfterDisposalIsDropped) {
  // Held before watch(), so that the very first load is the one caught by the gate.
  auto gate = repository().hold(QStringLiteral("loadMessages"));
  watch();
  ASSERT_TRUE(processUntil([&] { return gate->entered == 1; }));
  // The shared pointer keeps the controller object readable after the provider has been disposed.
  const auto held = controller();
  watching.reset();
  settle();
  EXPECT_FALSE(scope->exists(sharedMediaProvider(kAlpha)));
  gate->release();
  settle();
  EXPECT_FALSE(held->mounted());
  EXPECT_TRUE(held->state().loading);  // the last state it published before it went
}

// The media view learns of the message through the send alone; the test calls no refresh().
TEST_F(SharedMediaTest, ASentMessageRefreshesAnOpenSharedMediaView) {
  watch();
  // The timeline needs its own subscription to stay alive while it sends.
  state::Subscription<ChatTimelineState> timelineWatch =
      scope->subscribe(chatTimelineProvider(kAlpha), [](const ChatTimelineState&) {});
  settle();
  compositions()->updateFormatted(kAlpha, plain(QStringLiteral("new media message")));
  EXPECT_TRUE(await(timeline(kAlpha)->sendDraft()));
  settle();
  EXPECT_EQ(state().items.first()->text(), QStringLiteral("new media message"));
}

}  // namespace
}  // namespace velmo::chats::app_test
