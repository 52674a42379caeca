/*
 * Tests the chat list from three sides: the filtering of a plain state value, the controller that
 * loads the list and runs actions on it, and the projection that lays unsent messages over the
 * stored rows. The controller tests use a scripted repository whose operations can be told to fail
 * or be held at a gate, which makes otherwise brief moments observable. Tasks started before a
 * gate opens are kept and awaited afterwards, so the order of hold, start, release and await
 * matters. The projection tests need no controller and feed messages and reloads in directly.
 */
#include "chat_state_test_support.h"
#include "core/state/async_value.h"

namespace velmo::chats::app_test {
namespace {

using Catalog = state::AsyncValue<QList<ChatSummaryPtr>>;

// The archive flag picks which chats are looked at, then the filter and the query both have to
// match. Results keep the order of the catalog.
TEST(ChatCatalogStateTest, VisibleChatsFollowArchiveFilterAndQuery) {
  ChatCatalogState base;
  base.catalog = Catalog::data({
      chat({.id = QStringLiteral("project"), .name = QStringLiteral("Project"), .work = true,
            .preview = QStringLiteral("Plan draft")}),
      chat({.id = QStringLiteral("uma"), .name = QStringLiteral("Uma"), .unread = 2}),
      chat({.id = QStringLiteral("max"), .name = QStringLiteral("Max"), .markedUnread = true}),
      chat({.id = QStringLiteral("old"), .name = QStringLiteral("Old times"), .unread = 1, .archived = true,
            .preview = QStringLiteral("İstanbul, Η ΟΔΟΣ")}),
      chat({.id = QStringLiteral("saved"), .name = QStringLiteral("Избранное"), .kind = ChatKind::saved}),
      chat({.id = QStringLiteral("files"), .name = QStringLiteral("Files"), .previewAttachment = fileAttachment(QStringLiteral("plan.pdf"))}),
  });

  struct Case {
    const char* name;
    bool archive;
    ChatListFilter filter;
    QString query;
    QStringList expected;
  };
  // "max" has no unread messages but carries the manual mark, so it passes the unread filter.
  // "Plan" is found in the preview of "project" and, ignoring case, in the attachment name
  // "plan.pdf" of "files".
  const Case cases[] = {
      {"main list", false, ChatListFilter::all, QString(), {"project", "uma", "max", "saved", "files"}},
      {"unread counts the manual mark", false, ChatListFilter::unread, QString(), {"uma", "max"}},
      {"work", false, ChatListFilter::work, QString(), {"project"}},
      {"archive", true, ChatListFilter::all, QString(), {"old"}},
      {"archive unread", true, ChatListFilter::unread, QString(), {"old"}},
      {"query trimmed, preview and attachment name", false, ChatListFilter::all, QStringLiteral("  Plan "),
       {"project", "files"}},
      {"saved chat found by its title", false, ChatListFilter::all, QStringLiteral("saved MESS"), {"saved"}},
      {"saved chat not found by its stored name", false, ChatListFilter::all, QStringLiteral("избранное"), {}},
      {"query within the filter", false, ChatListFilter::unread, QStringLiteral("u"), {"uma"}},
      // Compared as message search compares: "İ" is an "i", a final sigma one of the others.
      {"case folded", true, ChatListFilter::all, QStringLiteral("ISTANBUL, η οδος"), {"old"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChatCatalogState s = base;
    s.archive = c.archive;
    s.filter = c.filter;
    s.query = c.query;
    // The title of the saved chat is passed in and takes the place of its stored name in the
    // search, so "saved MESS" matches and "избранное" does not.
    EXPECT_EQ(chatIds(s.visibleChats(QStringLiteral("Saved messages"))), c.expected);
  }
  EXPECT_EQ(base.archivedCount(), 1);
  // The archived chat is left out; counting its unread message as well would give 3.
  EXPECT_EQ(base.unreadCount(), 2);
  EXPECT_EQ(base.find(QStringLiteral("max"))->name(), QStringLiteral("Max"));
  EXPECT_EQ(base.find(QStringLiteral("none")), nullptr);
}

class ChatCatalogControllerTest : public ChatStateTest {};

// A failed load becomes the catalog's error only while there is no list to show. Once there is
// one, a failed refresh keeps it and is reported through actionFailure.
TEST_F(ChatCatalogControllerTest, LoadFailuresUseTheErrorFormUntilAListIsShownThenTheActionFailure) {
  makeScope();
  scope->read(chatCatalogProvider);  // creates the repository
  // The failure has to be set after the read that creates the repository and before settle() lets
  // the first load finish.
  repository().fail(QStringLiteral("loadChats"), ChatFailure::unavailable);
  settle();
  ChatCatalogState s = catalogState();
  ASSERT_TRUE(s.catalog.hasError());
  EXPECT_FALSE(s.catalog.hasValue());
  EXPECT_EQ(s.catalog.errorAs<ChatFailureError>()->failure(), ChatFailure::unavailable);

  repository().succeed(QStringLiteral("loadChats"));
  await(catalog()->refresh());
  s = catalogState();
  ASSERT_TRUE(s.catalog.isData());
  EXPECT_EQ(chatIds(s.chats()), (QStringList{"alpha", "beta", "gamma"}));

  // Any other error counts as unavailable; the list stays.
  repository().fail(QStringLiteral("loadChats"), std::nullopt);
  await(catalog()->refresh());
  s = catalogState();
  EXPECT_TRUE(s.catalog.isData());
  EXPECT_EQ(s.chats().size(), 3);
  EXPECT_EQ(s.actionFailure, ChatFailure::unavailable);

  // Changing the query also clears the last failure from the state it returns.
  EXPECT_EQ(catalog()->setQuery(QStringLiteral("al")).actionFailure, std::nullopt);
}

TEST_F(ChatCatalogControllerTest, ARefreshOvertakenByANewerOnePublishesNothing) {
  makeScope();
  settle();
  // The first refresh gets stuck at this gate. Lifting the hold lets later loads pass but does not
  // release the one already waiting, so the newer refresh finishes first.
  auto gate = repository().hold(QStringLiteral("loadChats"));
  auto older = catalog()->refresh();
  repository().unhold(QStringLiteral("loadChats"));
  await(catalog()->refresh());
  // The older load now reads a changed workspace; its result must not be shown.
  await(repository().engine().setPinned(QStringLiteral("gamma"), true));
  gate->release();
  await(std::move(older));
  settle();
  EXPECT_FALSE(catalogState().find(QStringLiteral("gamma"))->pinned());
}

// A chat is busy from the start of an action until its end. A second action on it returns false
// without reaching the repository, which is why the count stays at 1.
TEST_F(ChatCatalogControllerTest, GuardedActionsRefuseABusyChatAndReportFailures) {
  makeScope();
  settle();
  auto gate = repository().hold(QStringLiteral("setPinned"));
  auto first = catalog()->setPinned(QStringLiteral("beta"), true);
  drainEvents();
  EXPECT_TRUE(catalogState().busyChatIds.contains(QStringLiteral("beta")));
  EXPECT_FALSE(await(catalog()->setPinned(QStringLiteral("beta"), false)));
  EXPECT_EQ(repository().count(QStringLiteral("setPinned")), 1);
  gate->release();
  EXPECT_TRUE(await(std::move(first)));
  EXPECT_TRUE(catalogState().find(QStringLiteral("beta"))->pinned());
  EXPECT_TRUE(catalogState().busyChatIds.isEmpty());
  EXPECT_EQ(chatIds(catalogState().chats()).first(), QStringLiteral("beta"));  // pinned first

  struct Case {
    const char* name;
    QString operation;
    std::optional<ChatFailure> failure;
    std::function<QCoro::Task<bool>(ChatCatalogController&)> act;
    ChatFailure expected;
  };
  // Each action runs twice, first failing and then succeeding. An error that is not a ChatFailure
  // is reported as unavailable. setUnread() uses two operations: true goes to setMarkedUnread,
  // false to markRead.
  const Case cases[] = {
      {"muted forbidden", "setMuted", ChatFailure::forbidden,
       [](ChatCatalogController& c) { return c.setMuted(QStringLiteral("alpha"), true); }, ChatFailure::forbidden},
      {"archive by other error", "setArchived", std::nullopt,
       [](ChatCatalogController& c) { return c.setArchived(QStringLiteral("alpha"), true); }, ChatFailure::unavailable},
      {"unread mark", "setMarkedUnread", ChatFailure::notFound,
       [](ChatCatalogController& c) { return c.setUnread(QStringLiteral("alpha"), true); }, ChatFailure::notFound},
      {"read clears through markRead", "markRead", ChatFailure::unavailable,
       [](ChatCatalogController& c) { return c.setUnread(QStringLiteral("alpha"), false); }, ChatFailure::unavailable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    repository().fail(c.operation, c.failure);
    EXPECT_FALSE(await(c.act(*catalog())));
    EXPECT_EQ(catalogState().actionFailure, c.expected);
    EXPECT_TRUE(catalogState().busyChatIds.isEmpty());
    repository().succeed(c.operation);
    EXPECT_TRUE(await(c.act(*catalog())));
    // A later success clears the failure left by the attempt before it.
    EXPECT_EQ(catalogState().actionFailure, std::nullopt);
  }
  // The cases build on one another: the third marks "alpha" unread and the fourth clears the mark
  // again. find() also returns archived chats, so "alpha" is still found.
  const ChatSummaryPtr alpha = catalogState().find(QStringLiteral("alpha"));
  EXPECT_TRUE(alpha->muted());
  EXPECT_TRUE(alpha->archived());
  EXPECT_FALSE(alpha->markedUnread());
}

TEST_F(ChatCatalogControllerTest, AnActionThatEndsAfterASessionChangeCountsForNothing) {
  makeScope();
  settle();
  auto gate = repository().hold(QStringLiteral("setMuted"));
  auto mute = catalog()->setMuted(QStringLiteral("alpha"), true);
  // Waits until the action is inside the repository; a sign-in before that point would test a
  // different path.
  ASSERT_TRUE(processUntil([&] { return gate->entered == 1; }));
  signIn();
  settle();
  EXPECT_TRUE(catalogState().busyChatIds.isEmpty());
  gate->release();
  // The held call itself goes through, yet the action reports false because it belongs to the
  // previous session. It must not touch the busy set or the list of the new one.
  EXPECT_FALSE(await(std::move(mute)));
  settle();
  EXPECT_TRUE(catalogState().busyChatIds.isEmpty());
  EXPECT_FALSE(catalogState().find(QStringLiteral("alpha"))->muted());  // the new account's list
}

// The conversation version starts at 0 and goes up only when the deletion succeeds; a failed one
// leaves the chat, and its version, in place.
TEST_F(ChatCatalogControllerTest, DeletingAChatRemovesItAtOnceAndAdvancesItsVersion) {
  makeScope();
  settle();
  repository().fail(QStringLiteral("deleteChat"), ChatFailure::notFound);
  EXPECT_FALSE(await(catalog()->deleteChat(QStringLiteral("beta"))));
  EXPECT_NE(catalogState().find(QStringLiteral("beta")), nullptr);
  EXPECT_EQ(catalogState().actionFailure, ChatFailure::notFound);
  EXPECT_EQ(catalogState().conversationVersion(QStringLiteral("beta")), 0);

  repository().succeed(QStringLiteral("deleteChat"));
  // Holding the reload exposes the state between the deletion and the new list.
  auto reload = repository().hold(QStringLiteral("loadChats"));
  auto deletion = catalog()->deleteChat(QStringLiteral("beta"));
  ASSERT_TRUE(processUntil([&] { return reload->entered == 1; }));
  // Before the list reloads: gone, version advanced, still busy.
  EXPECT_EQ(catalogState().find(QStringLiteral("beta")), nullptr);
  EXPECT_EQ(catalogState().conversationVersion(QStringLiteral("beta")), 1);
  EXPECT_TRUE(catalogState().busyChatIds.contains(QStringLiteral("beta")));
  reload->release();
  EXPECT_TRUE(await(std::move(deletion)));
  EXPECT_EQ(chatIds(catalogState().chats()), (QStringList{"alpha", "gamma"}));
  EXPECT_TRUE(catalogState().busyChatIds.isEmpty());
}

// A chat opened from a contact has the contact's id. The first opening adds it to the list and
// raises its version to 1; opening it again finds it listed and leaves the version alone.
TEST_F(ChatCatalogControllerTest, OpeningAContactAdvancesTheVersionOnlyForAChatNotListedBefore) {
  makeScope();
  settle();
  const QString contactId = repository().contacts().first()->id();
  const ChatSummaryPtr opened = await(catalog()->openContact(contactId));
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(opened->id(), contactId);
  EXPECT_NE(catalogState().find(contactId), nullptr);
  EXPECT_EQ(catalogState().conversationVersion(contactId), 1);
  EXPECT_NE(await(catalog()->openContact(contactId)), nullptr);
  EXPECT_EQ(catalogState().conversationVersion(contactId), 1);

  // An unknown contact gives a null chat, and the reason is left in actionFailure.
  EXPECT_EQ(await(catalog()->openContact(QStringLiteral("nobody"))), nullptr);
  EXPECT_EQ(catalogState().actionFailure, ChatFailure::notFound);
}

TEST_F(ChatCatalogControllerTest, ListViewOperations) {
  makeScope();
  settle();
  catalog()->setFilter(ChatListFilter::unread);
  // Switching to the archive drops the unread filter set just before, so the archive opens
  // unfiltered.
  ChatCatalogState s = catalog()->toggleArchive();
  EXPECT_TRUE(s.archive);
  EXPECT_EQ(s.filter, ChatListFilter::all);
  catalog()->setFilter(ChatListFilter::work);
  catalog()->setQuery(QStringLiteral("x"));
  // Undoes the archive view, the filter and the query in one step.
  s = catalog()->reset();
  EXPECT_FALSE(s.archive);
  EXPECT_EQ(s.filter, ChatListFilter::all);
  EXPECT_EQ(s.query, QString());
}

// ---- projection ----------------------------------------------------------------------------------

class ChatCatalogProjectionTest : public ::testing::Test {
 protected:
  ChatCatalogProjection projection;
  const QString chatId = QStringLiteral("alpha");

  // One stored row, last updated ten minutes ago by message "m". Both values matter below: pending
  // messages are compared with the time first and with this id on a tie.
  void SetUp() override {
    ChatSummary::Fields fields;
    fields.id = chatId;
    fields.name = QStringLiteral("Alpha");
    fields.preview = QStringLiteral("stored preview");
    fields.updatedAt = minutesAgo(10);
    fields.latestMessageId = QStringLiteral("m");
    projection.replaceChats({ChatSummary::create(fields)});
  }
  ChatMessagePtr outgoing(const QString& id, DateTime at, ChatMessageStatus status, const QString& text) {
    return message(chatId, id, at, MessageShape{text, true, status});
  }
  // catalog() gives the rows with pending messages laid over them, while chats() gives the stored
  // ones; the tests pass the latter back in to imitate a reload.
  ChatSummaryPtr row() { return projection.catalog().first(); }
};

TEST_F(ChatCatalogProjectionTest, PendingMessagesShowInTheRowUnlessOlderThanTheChat) {
  struct Case {
    const char* name;
    DateTime at;
    QString id;
    QString preview;
  };
  // At equal times the larger id wins: "z" sorts after "m" and is shown, "a" sorts before it and
  // is not. A message the row does not show is still accepted, so the call returns true in all
  // four cases.
  const Case cases[] = {
      {"newer message", minutesAgo(1), QStringLiteral("local-1"), QStringLiteral("sending now")},
      {"older than the chat", minutesAgo(20), QStringLiteral("local-2"), QStringLiteral("stored preview")},
      {"same time, smaller id", minutesAgo(10), QStringLiteral("a"), QStringLiteral("stored preview")},
      {"same time, larger id", minutesAgo(10), QStringLiteral("z"), QStringLiteral("sending now")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Works on a copy, so no case sees the pending message of another.
    ChatCatalogProjection p = projection;
    ASSERT_TRUE(p.projectPendingMessages({outgoing(c.id, c.at, ChatMessageStatus::sending, QStringLiteral("sending now"))}, c.id));
    EXPECT_EQ(p.catalog().first()->preview(), c.preview);
  }
  // The changed id is not among the messages passed in, so nothing is projected and the call
  // returns false.
  EXPECT_FALSE(projection.projectPendingMessages({outgoing(QStringLiteral("x"), minutesAgo(1), ChatMessageStatus::sending, QStringLiteral("x"))},
                                                 QStringLiteral("other")));
  EXPECT_EQ(row()->preview(), QStringLiteral("stored preview"));
}

// Statuses can arrive out of order, so a message that was already read must not drop back to
// queued. A pending message stays across reloads until a change reports it as stored, and the next
// reload then lets it go.
TEST_F(ChatCatalogProjectionTest, AReadReceiptOutranksALaterQueuedCopyAndCommittedMessagesLeaveOnReload) {
  const ChatMessagePtr sending = outgoing(QStringLiteral("local-1"), minutesAgo(1), ChatMessageStatus::sending, QStringLiteral("hi"));
  ASSERT_TRUE(projection.projectPendingMessages({sending}, sending->id()));
  EXPECT_EQ(row()->latestMessageStatus(), ChatMessageStatus::sending);
  const QString key = catalogMessageKey(chatId, sending->id());

  // A reload while the message is still being stored keeps it.
  projection.replaceChats(projection.chats());
  EXPECT_NE(projection.pendingMessage(key), nullptr);

  // This change reports the message as read, which both sets its receipt and marks it as committed
  // for the reload further down.
  projection.applyMessageChange({chatId, sending->id(), outgoing(sending->id(), minutesAgo(1), ChatMessageStatus::read, QStringLiteral("hi"))});
  ASSERT_TRUE(projection.projectPendingMessages(
      {outgoing(sending->id(), minutesAgo(1), ChatMessageStatus::queued, QStringLiteral("hi"))}, sending->id()));
  EXPECT_EQ(projection.pendingMessage(key)->status(), ChatMessageStatus::read);
  EXPECT_EQ(row()->latestMessageStatus(), ChatMessageStatus::read);

  // Committed and reloaded: the row comes from the repository again.
  projection.replaceChats(projection.chats());
  EXPECT_EQ(projection.pendingMessage(key), nullptr);
  EXPECT_EQ(row()->preview(), QStringLiteral("stored preview"));
}

TEST_F(ChatCatalogProjectionTest, DeletionsAndRemovedChatsForgetTheirMessages) {
  const ChatMessagePtr m = outgoing(QStringLiteral("local-1"), minutesAgo(1), ChatMessageStatus::sending, QStringLiteral("hi"));
  projection.projectPendingMessages({m}, m->id());
  // A change without a message means that it was deleted; the row returns to the stored preview at
  // once, without a reload.
  projection.applyMessageChange({chatId, m->id(), nullptr});
  EXPECT_EQ(projection.pendingMessage(catalogMessageKey(chatId, m->id())), nullptr);
  EXPECT_EQ(row()->preview(), QStringLiteral("stored preview"));

  projection.projectPendingMessages({m}, m->id());
  // The message is now reported as sent, so removing the chat has to clear its receipt along with
  // the row.
  projection.applyMessageChange({chatId, m->id(), outgoing(m->id(), minutesAgo(1), ChatMessageStatus::sent, QStringLiteral("hi"))});
  projection.removeChat(chatId);
  EXPECT_TRUE(projection.catalog().isEmpty());
  EXPECT_EQ(projection.receipt(catalogMessageKey(chatId, m->id())), std::nullopt);
}

}  // namespace
}  // namespace velmo::chats::app_test
