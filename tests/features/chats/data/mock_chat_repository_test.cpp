/*
 * Exercises MockChatRepository from outside: operations are started as tasks, awaited, and judged
 * by the chats, messages and archive the engine then reports. Two tests run one shared table of
 * operations to check when they take effect and how a closed engine answers. Others follow
 * sending, editing, reading and deleting through to the chat summary, and the last ones cover
 * archives and transactions. Comparisons of whole states go through exportArchive and describe,
 * which turn an engine into strings. The fixture's clock drives the times, so tests set it before
 * the action whose time they check.
 */
#include "features/chats/data/mock_chat_repository.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "core/errors/errors.h"
#include "engine_test_support.h"

using namespace velmo;
using namespace velmo::chats;
using namespace velmo::chats::test;

namespace {

// Gives each test its own engine and clock, since GoogleTest builds a new fixture object per test.
// The helpers wait for the engine's tasks, so a test body reads as plain sequential steps.
class EngineTest : public ::testing::Test {
 protected:
  // Has to be declared before engine: members are initialised in declaration order and the
  // engine's initialiser takes the clock.
  FakeClock clock{DateTime::utc(2024, 3, 1, 13, 0)};
  // The name becomes the sender name of sent messages. With true the engine starts with the
  // demonstration chats; with false it has no chats but still its three contacts.
  MockChatRepository engine{u(u"Я"), true, clock};

  // Asks the engine again on each call, so comparing two results shows whether the engine replaced
  // the summary object in between. Gives nullptr when the chat is not listed, which tests use to
  // check that a chat is gone.
  ChatSummaryPtr chat(const QString& id) {
    for (const ChatSummaryPtr& c : await(engine.loadChats())) {
      if (c->id() == id) return c;
    }
    return nullptr;
  }
  QStringList chatOrder() {
    QStringList ids;
    for (const ChatSummaryPtr& c : await(engine.loadChats())) ids.append(c->id());
    return ids;
  }
  ChatMessagePtr send(const QString& chatId, const QString& id, const QString& text,
                      MessageAttachmentPtr attachment = nullptr) {
    return await(engine.sendText(chatId, id, text, {}, std::move(attachment)));
  }
  // Saves the stored contact again with one field changed, so its name and other details survive.
  // An unknown id passes through the loop without any effect or error.
  void block(const QString& contactId) {
    for (const ContactProfilePtr& c : await(engine.loadContacts())) {
      if (c->id() != contactId) continue;
      ContactProfile::Fields fields = c->fields();
      fields.blocked = true;
      await(engine.saveContact(ContactProfile::create(fields)));
    }
  }
  // Puts one more message, in the given status, into the engine through a restore.
  void addMessage(const QString& chatId, const QString& id, ChatMessageStatus status, bool outgoing = true) {
    // The whole state goes out and comes back with one record more, because sendText stores its
    // messages as local and cannot produce a status such as sending. Appending at the end is
    // enough, since a restore sorts the histories. The time is one second before the clock's
    // present.
    WorkspaceArchive archive = engine.exportArchive();
    archive.messages.append(
        message(chatId, id, clock.now().addSeconds(-1), {"status " + id, outgoing, nullptr, status}));
    engine.restoreArchive(archive);
  }
};

// An operation started on an engine, its result dropped.
using Check = std::function<QCoro::Task<void>(MockChatRepository&)>;

// Turns tasks of different result types into one type, so that they fit the same table. The task
// is taken by value and so lives in this coroutine until it ends; a failure in it passes on
// through co_await to whoever waits for the outer task.
template <typename T>
QCoro::Task<void> discard(QCoro::Task<T> task) {
  co_await task;
}

// The default of expected lets a row that should succeed leave it out; nullopt stands for
// completion without a failure. A result such as false from cancelQueuedMessage is dropped by
// discard and counts as success too.
struct OperationCase {
  const char* name;
  Check run;
  std::optional<ChatFailure> expected = std::nullopt;  // on the demonstration engine
};

// Every asynchronous operation, with arguments that would succeed on the demonstration engine.
QList<OperationCase> everyOperation() {
  using E = MockChatRepository;
  // Two tests walk through this table, so an operation added to the engine needs a row here to be
  // covered by both. Rows only start their call and return the task, leaving the waiting to the
  // test. leaveGroup is the one row expected to fail on an open engine.
  return {
      {"loadChats", [](E& e) { return discard(e.loadChats()); }},
      {"loadMessages", [](E& e) { return discard(e.loadMessages("irva")); }},
      {"loadMessagesAround", [](E& e) { return discard(e.loadMessagesAround("irva", "irva-example-3")); }},
      {"loadMessagesAfter", [](E& e) { return discard(e.loadMessagesAfter("irva", "irva-example-3")); }},
      {"searchMessages", [](E& e) { return discard(e.searchMessages("irva", "море")); }},
      {"sendText", [](E& e) { return discard(e.sendText("irva", "x1", "hi", {})); }},
      {"forwardMessage", [](E& e) { return discard(e.forwardMessage("nelya", "x2", "irva-example-3", "irva")); }},
      {"editMessage",
       [](E& e) { return discard(e.editMessage("irva", "irva-example-22", FormattedMessageText("edited"))); }},
      {"deleteMessage", [](E& e) { return discard(e.deleteMessage("irva", "irva-example-2")); }},
      {"cancelQueuedMessage", [](E& e) { return discard(e.cancelQueuedMessage("irva", "irva-example-2")); }},
      {"toggleReaction", [](E& e) { return discard(e.toggleReaction("irva", "irva-example-4", "+1")); }},
      {"markRead", [](E& e) { return discard(e.markRead("team")); }},
      {"markReadThrough", [](E& e) { return discard(e.markReadThrough("team", "team-example-2")); }},
      {"loadReadPosition", [](E& e) { return discard(e.loadReadPosition("team")); }},
      {"setPinned", [](E& e) { return discard(e.setPinned("team", true)); }},
      {"setMuted", [](E& e) { return discard(e.setMuted("team", true)); }},
      {"setArchived", [](E& e) { return discard(e.setArchived("team", true)); }},
      {"setMarkedUnread", [](E& e) { return discard(e.setMarkedUnread("team", true)); }},
      {"deleteChat", [](E& e) { return discard(e.deleteChat("books")); }},
      {"openContact", [](E& e) { return discard(e.openContact("saved")); }},
      {"loadContacts", [](E& e) { return discard(e.loadContacts()); }},
      {"saveContact",
       [](E& e) {
         return discard(e.saveContact(ContactProfile::create({"zoe", "Zoe"})));
       }},
      {"removeContact", [](E& e) { return discard(e.removeContact("nelya")); }},
      {"loadGroup", [](E& e) { return discard(e.loadGroup("team")); }},
      {"createGroup", [](E& e) { return discard(e.createGroup("Trip", {"irva"})); }},
      {"updateGroup",
       [](E& e) {
         return discard(e.updateGroup(ChatGroup::create("team", "Team", "", {{"self", GroupRole::owner}})));
       }},
      {"leaveGroup", [](E& e) { return discard(e.leaveGroup("travel")); }, ChatFailure::forbidden},
  };
}

// Pins down the order of events: calling an operation gives a task that is still waiting, with the
// engine unchanged, and the work happens once the event loop gets its turn.
TEST_F(EngineTest, EveryOperationCompletesOnALaterTurn) {
  for (const OperationCase& op : everyOperation()) {
    SCOPED_TRACE(op.name);
    // A new engine per row keeps deletions and other changes of one operation from deciding the
    // outcome of the next.
    MockChatRepository fresh(u(u"Я"), true, clock);
    const QStringList before = describe(fresh.exportArchive());
    QCoro::Task<void> task = op.run(fresh);
    // Nothing has been awaited since the call, so a finished task here would mean that the
    // operation ran inside the call itself.
    EXPECT_FALSE(task.isReady()) << "completed synchronously";
    EXPECT_EQ(describe(fresh.exportArchive()), before) << "changed the engine before yielding";
    EXPECT_EQ(failureOf(std::move(task)), op.expected);
  }
}

// Covers two moments of closing: before an operation starts, and while it is already waiting. The
// synchronous exportArchive, contacts and isClosed still answer on a closed engine, and the test
// relies on that for its comparisons.
TEST_F(EngineTest, ClosedOrDestroyedEngineRefusesEveryOperationButContacts) {
  for (const OperationCase& op : everyOperation()) {
    SCOPED_TRACE(op.name);
    MockChatRepository closed(u(u"Я"), true, clock);
    const QStringList before = describe(closed.exportArchive());
    closed.close();
    // The rows' own expectations do not apply here: even leaveGroup, forbidden on an open engine,
    // must answer unavailable, so the closed state is reported ahead of the operation's own
    // checks.
    EXPECT_EQ(failureOf(op.run(closed)), ChatFailure::unavailable);
    EXPECT_EQ(describe(closed.exportArchive()), before) << "a refused operation changed the engine";
  }
  MockChatRepository closed(u(u"Я"), false, clock);
  closed.close();
  EXPECT_TRUE(closed.isClosed());
  EXPECT_EQ(closed.contacts().size(), 3);

  // An operation already waiting for its turn when the engine is closed or goes away.
  auto pending = std::make_unique<MockChatRepository>(u(u"Я"), true, clock);
  // Both tasks start while the engine is open, so a check made at the call would let them through.
  // They must look again when they resume, after close().
  QCoro::Task<ChatMessagePtr> send = pending->sendText("irva", "late", "hi", {});
  QCoro::Task<QList<ChatSummaryPtr>> load = pending->loadChats();
  pending->close();
  EXPECT_EQ(failureOf(std::move(send)), ChatFailure::unavailable);
  auto gone = std::make_unique<MockChatRepository>(u(u"Я"), true, clock);
  QCoro::Task<ChatMessagePtr> orphan = gone->sendText("irva", "late", "hi", {});
  // The task outlives its engine. When it resumes it must notice that the engine is gone and
  // report unavailable instead of reaching into the destroyed object.
  gone.reset();
  EXPECT_EQ(failureOf(std::move(orphan)), ChatFailure::unavailable);
  // Belongs to the engine that was closed, not the destroyed one. Awaiting the other tasks has
  // already let the event loop run, and the outcome must still be there when asked for.
  EXPECT_EQ(failureOf(std::move(load)), ChatFailure::unavailable);
}

// The rows share one engine and run in order, so the preparation below holds for the whole table:
// tarvin is blocked, "busy" is being sent and irva-example-1 is deleted. The block survives the
// restore inside addMessage because contacts travel in the archive.
TEST_F(EngineTest, OperationsCheckInOrderAndChangeNothingWhenTheyFail) {
  block("tarvin");
  addMessage("irva", "busy", ChatMessageStatus::sending);
  await(engine.deleteMessage("irva", "irva-example-1"));
  // The range reaches 99 while the rows send the one-character text "x", so the entity cannot fit.
  const QList<TextEntity> badEntities{TextEntity(TextEntityType::bold, 0, 99)};
  using E = MockChatRepository;
  // A name of the form "A before B" marks a call that breaks several rules at once, with expected
  // telling which is reported. Sending to "nowhere" with an empty id and a blank text gives
  // notFound, so the chat is looked up before the message is judged. Changing the order of checks
  // in the engine changes these results.
  struct Case {
    const char* name;
    Check run;
    // With nullopt the call must complete normally. Deleted ids differ from unknown ones here:
    // paging from the deleted irva-example-1 and deleting it again both complete, while paging
    // from the unknown "x" gives notFound.
    std::optional<ChatFailure> expected;
  } const cases[] = {
      {"send: missing chat before an empty id", [](E& e) { return discard(e.sendText("nowhere", "", " ", {})); },
       ChatFailure::notFound},
      {"send: blocked contact before bad entities",
       [&](E& e) { return discard(e.sendText("tarvin", "", "x", badEntities)); }, ChatFailure::forbidden},
      {"send: bad entities before an empty id", [&](E& e) { return discard(e.sendText("irva", "", "x", badEntities)); },
       ChatFailure::invalidMessage},
      {"send: deleted id before a blank text",
       [](E& e) { return discard(e.sendText("irva", "irva-example-1", " ", {})); }, ChatFailure::notFound},
      {"send: existing id returns the stored message",
       [](E& e) { return discard(e.sendText("irva", "irva-example-3", " ", {})); }, std::nullopt},
      {"send: 4001 code points", [](E& e) { return discard(e.sendText("irva", "long", u(u"😀").repeated(4001), {})); },
       ChatFailure::invalidMessage},
      {"send: quote of a missing message",
       [](E& e) { return discard(e.sendText("irva", "q", "re", {}, nullptr, MessageQuote("no", "", "x"))); },
       ChatFailure::notFound},
      {"forward: missing target",
       [](E& e) { return discard(e.forwardMessage("nowhere", "f", "irva-example-3", "irva")); }, ChatFailure::notFound},
      {"forward: blocked target before a missing source chat",
       [](E& e) { return discard(e.forwardMessage("tarvin", "f", "x", "nowhere")); }, ChatFailure::forbidden},
      {"forward: missing source chat",
       [](E& e) { return discard(e.forwardMessage("nelya", "f", "irva-example-3", "nowhere")); },
       ChatFailure::notFound},
      {"forward: empty new id before a missing source message",
       [](E& e) { return discard(e.forwardMessage("nelya", "", "missing", "irva")); }, ChatFailure::invalidMessage},
      {"forward: missing source message",
       [](E& e) { return discard(e.forwardMessage("nelya", "f", "missing", "irva")); }, ChatFailure::notFound},
      {"forward: a message being sent", [](E& e) { return discard(e.forwardMessage("nelya", "f", "busy", "irva")); },
       ChatFailure::forbidden},
      {"edit: missing chat", [](E& e) { return discard(e.editMessage("nowhere", "x", FormattedMessageText("x"))); },
       ChatFailure::notFound},
      {"edit: incoming message",
       [](E& e) { return discard(e.editMessage("irva", "irva-example-0", FormattedMessageText("x"))); },
       ChatFailure::forbidden},
      {"edit: blank text",
       [](E& e) { return discard(e.editMessage("irva", "irva-example-22", FormattedMessageText(" "))); },
       ChatFailure::invalidMessage},
      {"delete: missing chat", [](E& e) { return discard(e.deleteMessage("nowhere", "x")); }, ChatFailure::notFound},
      {"delete: missing message", [](E& e) { return discard(e.deleteMessage("irva", "x")); }, ChatFailure::notFound},
      {"delete: a message being sent", [](E& e) { return discard(e.deleteMessage("irva", "busy")); },
       ChatFailure::forbidden},
      {"delete: already deleted", [](E& e) { return discard(e.deleteMessage("irva", "irva-example-1")); },
       std::nullopt},
      {"react: missing chat before a blank emoji", [](E& e) { return discard(e.toggleReaction("nowhere", "x", " ")); },
       ChatFailure::notFound},
      {"react: blank emoji before a missing message", [](E& e) { return discard(e.toggleReaction("irva", "x", " ")); },
       ChatFailure::invalidMessage},
      {"react: a message being sent", [](E& e) { return discard(e.toggleReaction("irva", "busy", "+")); },
       ChatFailure::forbidden},
      {"read through: missing chat", [](E& e) { return discard(e.markReadThrough("nowhere", "x")); },
       ChatFailure::notFound},
      {"read through: missing message", [](E& e) { return discard(e.markReadThrough("irva", "irva-example-1")); },
       ChatFailure::notFound},
      {"page: deleted anchor", [](E& e) { return discard(e.loadMessages("irva", "irva-example-1")); }, std::nullopt},
      {"page: unknown anchor", [](E& e) { return discard(e.loadMessages("irva", "x")); }, ChatFailure::notFound},
      {"page: missing chat before the limit", [](E& e) { return discard(e.loadMessages("nowhere", std::nullopt, 0)); },
       ChatFailure::notFound},
      {"around: message not in the chat", [](E& e) { return discard(e.loadMessagesAround("irva", "team-example-1")); },
       std::nullopt},
      {"around: missing chat", [](E& e) { return discard(e.loadMessagesAround("nowhere", "x")); },
       ChatFailure::notFound},
      {"after: unknown id", [](E& e) { return discard(e.loadMessagesAfter("irva", "x")); }, ChatFailure::notFound},
      {"search: missing chat", [](E& e) { return discard(e.searchMessages("nowhere", "x")); }, ChatFailure::notFound},
      {"read position: missing chat", [](E& e) { return discard(e.loadReadPosition("nowhere")); },
       ChatFailure::notFound},
      {"mark read: missing chat", [](E& e) { return discard(e.markRead("nowhere")); }, ChatFailure::notFound},
      {"pin: missing chat", [](E& e) { return discard(e.setPinned("nowhere", true)); }, ChatFailure::notFound},
      {"mute: missing chat", [](E& e) { return discard(e.setMuted("nowhere", true)); }, ChatFailure::notFound},
      {"archive: missing chat", [](E& e) { return discard(e.setArchived("nowhere", true)); }, ChatFailure::notFound},
      {"mark unread: missing chat", [](E& e) { return discard(e.setMarkedUnread("nowhere", true)); },
       ChatFailure::notFound},
      {"delete chat: missing chat", [](E& e) { return discard(e.deleteChat("nowhere")); }, ChatFailure::notFound},
      {"open: unknown contact", [](E& e) { return discard(e.openContact("stranger")); }, ChatFailure::notFound},
      {"save contact: the user's id",
       [](E& e) {
         // "self" is the id under which the user appears as a group member, so a contact may not
         // take it.
         return discard(e.saveContact(ContactProfile::create({"self", "Me"})));
       },
       ChatFailure::invalidMessage},
      {"remove contact: unknown id", [](E& e) { return discard(e.removeContact("stranger")); }, std::nullopt},
      {"load group: no group", [](E& e) { return discard(e.loadGroup("irva")); }, std::nullopt},
      {"create group: a member who is no contact", [](E& e) { return discard(e.createGroup("Trip", {"stranger"})); },
       ChatFailure::invalidMessage},
      {"update group: unknown group",
       [](E& e) {
         // The group value is well formed and a chat "irva" exists, but it is a direct chat
         // without a group, and that is what makes the answer notFound.
         return discard(e.updateGroup(ChatGroup::create("irva", "T", "", {{"self", GroupRole::owner}})));
       },
       ChatFailure::notFound},
      {"leave group: unknown group", [](E& e) { return discard(e.leaveGroup("irva")); }, ChatFailure::notFound},
      {"leave group: owner with members", [](E& e) { return discard(e.leaveGroup("team")); }, ChatFailure::forbidden},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QStringList before = describe(engine.exportArchive());
    EXPECT_EQ(failureOf(c.run(engine)), c.expected);
    // Rows that complete are left out of this comparison; the promise tested is that a refused
    // operation leaves no trace in the archive.
    if (c.expected) {
      EXPECT_EQ(describe(engine.exportArchive()), before);
    }
  }
  // A limit of zero is an error of the caller, thrown as ArgumentError and not as a ChatFailure.
  // It shows only for an existing chat: the row with "nowhere" and limit 0 above gets notFound
  // first.
  EXPECT_THROW(await(engine.loadMessages("irva", std::nullopt, 0)), ArgumentError);
  EXPECT_THROW(await(engine.searchMessages("irva", "x", std::nullopt, 0)), ArgumentError);
}

// Follows one message into the summary of its chat. The chat starts at index 6 and must move to
// index 1, directly behind the pinned irva.
TEST_F(EngineTest, SendingRefreshesTheChatAndItsPlaceInTheList) {
  clock.set(DateTime::utc(2024, 3, 1, 13, 5));
  EXPECT_EQ(chatOrder().indexOf("nelya"), 6);
  // Surrounding blanks and the spoiler marks are removed from the stored text, giving "secret
  // plan". The preview keeps the spoiler hidden, with one dot for each of the six letters of
  // "secret".
  const ChatMessagePtr sent = await(engine.sendText("nelya", "s1", " ||secret|| plan ", {}));
  EXPECT_EQ(sent->text(), "secret plan");
  EXPECT_EQ(sent->status(), ChatMessageStatus::local);
  EXPECT_EQ(sent->senderName(), u(u"Я"));
  const ChatSummaryPtr nelya = chat("nelya");
  EXPECT_EQ(nelya->preview(), u(u"•••••• plan"));
  EXPECT_EQ(nelya->updatedAt(), clock.now());
  EXPECT_EQ(nelya->latestMessageId(), "s1");
  EXPECT_EQ(nelya->latestMessageOutgoing(), true);
  EXPECT_EQ(chatOrder().mid(0, 2), (QStringList{"irva", "nelya"})) << "pinned first, then the newest activity";

  // The same id again stores nothing and leaves the chat object alone.
  EXPECT_EQ(await(engine.sendText("nelya", "s1", "other", {})), sent);
  EXPECT_EQ(chat("nelya"), nelya);

  // An attachment makes a blank text acceptable and shows up in the preview fields.
  const MessageAttachmentPtr photo = attachment("photo.png");
  // The text is only a blank, so the preview text comes out empty and the attachment alone
  // describes the message.
  send("nelya", "s2", " ", photo);
  EXPECT_EQ(chat("nelya")->previewAttachment(), photo);
  EXPECT_EQ(chat("nelya")->preview(), "");
}

TEST_F(EngineTest, EditingAndDeletingReprojectTheChatWithoutMakingItNewer) {
  // Later than the messages concerned, so an edit or deletion that took the present time would
  // show in updatedAt.
  clock.set(DateTime::utc(2024, 3, 1, 14, 0));
  // Edits the newest message of the chat, which is why the preview follows the new text.
  await(engine.editMessage("weekend", "weekend-example-1", FormattedMessageText("Столик на восемь")));
  ChatSummaryPtr weekend = chat("weekend");
  EXPECT_EQ(weekend->preview(), u(u"Столик на восемь"));
  EXPECT_EQ(weekend->updatedAt(), DateTime::utc(2024, 3, 1, 11, 56)) << "an edit never makes a chat newer";

  const ChatSummaryPtr before = chat("irva");
  const ChatMessagePtr reacted = await(engine.toggleReaction("irva", "irva-example-23", u(u"🌊")));
  EXPECT_EQ(reacted->reactions(), (QList<MessageReaction>{{u(u"🌊"), true, 1}}));
  EXPECT_EQ(chat("irva"), before) << "a reaction leaves the chat alone";

  // With the newest message gone, the summary falls back to the one before it: id, preview and
  // time all come from weekend-example-0, and updatedAt moves back from 11:56 to 11:55.
  await(engine.deleteMessage("weekend", "weekend-example-1"));
  weekend = chat("weekend");
  EXPECT_EQ(weekend->latestMessageId(), "weekend-example-0");
  EXPECT_EQ(weekend->preview(), u(u"Кто за ужин в субботу?"));
  EXPECT_EQ(weekend->updatedAt(), DateTime::utc(2024, 3, 1, 11, 55));
  await(engine.deleteMessage("weekend", "weekend-example-1"));
  EXPECT_EQ(chat("weekend"), weekend) << "deleting a deleted message changes nothing";

  // Empties the chat. There is no message left to take a time from, so updatedAt stays at the last
  // known 11:55, which keeps the chat's place in the list.
  await(engine.deleteMessage("weekend", "weekend-example-0"));
  weekend = chat("weekend");
  EXPECT_EQ(weekend->preview(), "");
  EXPECT_FALSE(weekend->latestMessageId());
  EXPECT_EQ(weekend->updatedAt(), DateTime::utc(2024, 3, 1, 11, 55));
}

// Queuing changes the status of a stored message and the status shown in the summary, while the
// preview and the list order stay as they were after sending.
TEST_F(EngineTest, QueuedMessagesCanBeCancelledAndKeepTheChatInPlace) {
  clock.set(DateTime::utc(2024, 3, 1, 13, 30));
  send("family", "q1", "Позвоню вечером");
  const ChatSummaryPtr family = chat("family");
  const QStringList order = chatOrder();
  // Called without a status, this sets queued. The call is synchronous: it returns the new message
  // object directly, and a failure is thrown from the call itself, which is why syncFailureOf is
  // used below instead of failureOf.
  const ChatMessagePtr queued = engine.setMessageStatus("family", "q1");
  EXPECT_EQ(queued->status(), ChatMessageStatus::queued);
  EXPECT_EQ(engine.findStoredMessage("family", "q1"), queued);
  EXPECT_EQ(chat("family")->latestMessageStatus(), ChatMessageStatus::queued);
  EXPECT_EQ(chat("family")->preview(), family->preview());
  EXPECT_EQ(chatOrder(), order);
  EXPECT_EQ(syncFailureOf([&] { engine.setMessageStatus("family", "missing"); }), ChatFailure::notFound);

  // Cancelling answers false where there is nothing to cancel, even for a missing chat, where
  // other operations fail with notFound. The order of the rows matters: "already cancelled" relies
  // on the row before it having removed q1.
  struct Case {
    const char* name;
    QString chat;
    QString id;
    bool cancelled;
  } const cases[] = {
      {"not queued", "family", "family-example-0", false},
      {"incoming", "family", "family-example-1", false},
      {"missing", "family", "missing", false},
      {"missing chat", "nowhere", "q1", false},
      {"queued outgoing", "family", "q1", true},
      {"already cancelled", "family", "q1", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(await(engine.cancelQueuedMessage(c.chat, c.id)), c.cancelled);
  }
  EXPECT_FALSE(engine.findStoredMessage("family", "q1"));
  // Cancelling removes the message like a deletion would, so the summary returns to the message
  // before it.
  EXPECT_EQ(chat("family")->latestMessageId(), "family-example-1");
}

// Walks the read cursor of one chat forward from its start to the newest message, comparing the
// cursor with the unread count in the summary on the way.
TEST_F(EngineTest, ReadingMovesTheCursorAndClearsTheCounts) {
  EXPECT_EQ(chat("team")->unread(), 2);
  const ChatReadPosition start = await(engine.loadReadPosition("team"));
  EXPECT_EQ(start.firstUnreadMessageId, "team-example-0");
  EXPECT_FALSE(start.readMessageId) << "the seeded cursor lies before the oldest message";

  // The cursor lands on the named message and the count is worked out anew from there: 2 unread
  // before, 1 after.
  const ChatReadPosition through = await(engine.markReadThrough("team", "team-example-1"));
  EXPECT_EQ(through.readMessageId, "team-example-1");
  EXPECT_EQ(through.unreadCount, 1);
  EXPECT_EQ(chat("team")->unread(), 1);

  // The manual mark is kept apart from the count: it is set here while one message is still
  // unread, and markRead has to clear both.
  await(engine.setMarkedUnread("team", true));
  EXPECT_TRUE(chat("team")->markedUnread());
  await(engine.markRead("team"));
  EXPECT_EQ(chat("team")->unread(), 0);
  EXPECT_FALSE(chat("team")->markedUnread());
  EXPECT_EQ(await(engine.loadReadPosition("team")).readMessageId, "team-example-2");

  // A chat without messages can still be marked and read.
  await(engine.openContact("saved"));
  await(engine.setMarkedUnread("saved", true));
  // There is no message for the cursor to land on, yet the manual mark must still be cleared.
  await(engine.markRead("saved"));
  EXPECT_FALSE(chat("saved")->markedUnread());
}

// Each flag is set in a separate call, and the final summary must carry all three, so one setter
// may not drop what another has set. Time and preview stay, as a flag is not activity.
TEST_F(EngineTest, FlagsChangeOnlyThemselves) {
  const ChatSummaryPtr team = chat("team");
  await(engine.setPinned("team", true));
  await(engine.setMuted("team", true));
  await(engine.setArchived("team", true));
  const ChatSummaryPtr changed = chat("team");
  EXPECT_TRUE(changed->pinned() && changed->muted() && changed->archived());
  EXPECT_EQ(changed->updatedAt(), team->updatedAt());
  EXPECT_EQ(changed->preview(), team->preview());
  await(engine.setMuted("team", true));
  EXPECT_EQ(chat("team"), changed) << "setting a flag to its value changes nothing";
}

TEST_F(EngineTest, OpenContactCreatesChatsOnce) {
  clock.set(DateTime::utc(2024, 3, 1, 15, 0));
  // The contact already has a chat, so opening it returns that same summary object instead of a
  // new one.
  EXPECT_EQ(await(engine.openContact("irva")), chat("irva"));

  MockChatRepository empty(u(u"Вы"), false, clock);
  const ChatSummaryPtr saved = await(empty.openContact("saved"));
  // The description spells out a new chat without messages: the creation time comes from the
  // clock, the kind is saved and the unread count is 0.
  EXPECT_EQ(describe(*saved), u(u"saved|Избранное|||-||-|-|-|2024-03-01T15:00:00.000Z|saved|0||-|-|-"));
  // Moving the clock makes a second creation visible, since a chat made again would carry 16:00
  // instead of 15:00.
  clock.set(DateTime::utc(2024, 3, 1, 16, 0));
  EXPECT_EQ(await(empty.openContact("saved")), saved);
  const ChatSummaryPtr irva = await(empty.openContact("irva"));
  // A direct chat takes its name, handle and picture from the contact, with the initials "ИК"
  // formed for "Ирва Кравина".
  EXPECT_EQ(describe(*irva), u(u"irva|Ирва Кравина|ИК||-||-|-|-|2024-03-01T16:00:00.000Z|direct|0||@irva.kr|"
                               u"assets/illustrations/avatar-irva.svg|-"));
  EXPECT_TRUE(await(empty.loadMessages("irva")).messages.isEmpty());
  EXPECT_EQ(await(empty.loadChats()).size(), 2);
}

TEST_F(EngineTest, DeletingOrLeavingAChatDropsEverythingOfIt) {
  // Leaves a deletion record behind, so that the check of archive.deleted below has something of
  // this chat to look for.
  await(engine.deleteMessage("team", "team-example-1"));
  await(engine.deleteChat("team"));
  EXPECT_FALSE(chat("team"));
  EXPECT_FALSE(await(engine.loadGroup("team")));
  const WorkspaceArchive archive = engine.exportArchive();
  for (const ChatMessagePtr& m : archive.messages) EXPECT_NE(m->chatId(), "team");
  for (const DeletedMessagePtr& d : archive.deleted) EXPECT_NE(d->chatId(), "team");
  EXPECT_FALSE(archive.readCursors.contains("team"));

  // Leaving: an owner alone in a new group.
  const ChatSummaryPtr group = await(engine.createGroup("Solo", {"irva"}));
  // An owner may not leave while other members remain, so irva is first taken out by saving the
  // group with the user as its sole member.
  await(engine.updateGroup(ChatGroup::create(group->id(), "Solo", "", {{"self", GroupRole::owner}})));
  send(group->id(), "g1", "hello");
  // Together with the message sent before, this gives the group a cursor and a history, both of
  // which leaving must drop.
  await(engine.markRead(group->id()));
  await(engine.leaveGroup(group->id()));
  EXPECT_FALSE(chat(group->id()));
  EXPECT_FALSE(engine.exportArchive().readCursors.contains(group->id()));
  EXPECT_FALSE(engine.findStoredMessage(group->id(), "g1"));

  // A contact's chat outlives the contact; saving a contact renames its chat.
  await(engine.saveContact(ContactProfile::create({"nelya", u(u"Нела З.")})));
  EXPECT_EQ(chat("nelya")->name(), u(u"Нела З."));
  await(engine.removeContact("nelya"));
  EXPECT_TRUE(chat("nelya"));
  // Of the three initial contacts one was removed; renaming added none.
  EXPECT_EQ(engine.contacts().size(), 2);
}

// Builds up a state with many kinds of records: an album, a quote, a forwarded message, a
// reaction, a deletion, a moved cursor, a queued message, a group, a contact and a manual mark. A
// new kind of stored record belongs here too, or its loss in the archive would go unnoticed.
TEST_F(EngineTest, ExportedArchiveRestoresTheSameEngine) {
  clock.set(DateTime::utc(2024, 3, 1, 13, 10));
  send("irva", "a1", "**План** на субботу", attachment("map.png", "alb", 0));
  send("irva", "a2", "", attachment("sea.png", "alb", 1));
  await(
      engine.sendText("irva", "r1", "Да!", {}, nullptr, MessageQuote("irva-example-23", "", u(u"Тогда в субботу? 🌿"))));
  await(engine.forwardMessage("nelya", "f1", "a1", "irva"));
  await(engine.toggleReaction("irva", "irva-example-20", u(u"👍")));
  await(engine.deleteMessage("irva", "irva-example-5"));
  await(engine.markReadThrough("team", "team-example-1"));
  engine.setMessageStatus("irva", "r1");
  const ChatSummaryPtr group = await(engine.createGroup("Поход", {"irva", "nelya"}));
  await(engine.saveContact(ContactProfile::create({"zoe", "Zoe", "@zoe", "+1", "z@x", true})));
  await(engine.setMarkedUnread("design", true));

  const WorkspaceArchive archive = engine.exportArchive();
  // Starts without demonstration chats, so those found after the restore can only have come from
  // the archive.
  MockChatRepository restored(u(u"Я"), false, clock);
  restored.restoreArchive(archive);
  EXPECT_EQ(describe(restored.exportArchive()), describe(archive));

  QStringList originalChats, restoredChats;
  // Compares the lists in order, so the restored engine must also sort its chats alike, not merely
  // hold the same ones.
  for (const auto& c : await(engine.loadChats())) originalChats.append(describe(*c));
  for (const auto& c : await(restored.loadChats())) restoredChats.append(describe(*c));
  EXPECT_EQ(restoredChats, originalChats);
  for (const QString id : {"irva", "team", "design", "tarvin"}) {
    const ChatReadPosition a = await(engine.loadReadPosition(id));
    const ChatReadPosition b = await(restored.loadReadPosition(id));
    EXPECT_EQ(a.readMessageId, b.readMessageId);
    EXPECT_EQ(a.firstUnreadMessageId, b.firstUnreadMessageId);
    EXPECT_EQ(a.unreadCount, b.unreadCount);
  }
  // The anchor was deleted before the export. Its deletion record must keep its place in the
  // history, so that paging continues with the two next older messages, 4 and 3.
  EXPECT_EQ(ids(await(restored.loadMessages("irva", QStringLiteral("irva-example-5"), 2)).messages),
            (QStringList{"irva-example-4", "irva-example-3"}));
  EXPECT_EQ(describe(*await(restored.loadGroup(group->id()))), describe(*await(engine.loadGroup(group->id()))));
  EXPECT_EQ(restored.contacts().last()->imageAsset(), std::nullopt);
  EXPECT_EQ(restored.contacts().first()->imageAsset(), "assets/illustrations/avatar-irva.svg");
  // The restored deletion record also blocks reuse of the id: sending under it is refused instead
  // of bringing the message back.
  EXPECT_EQ(failureOf(restored.sendText("irva", "irva-example-5", "x", {})), ChatFailure::notFound);
}

// Separates what a restore takes from the chat record from what it works out of the messages. The
// record's preview and time match none of the messages, so it shows which source was used.
TEST_F(EngineTest, RestoreSortsHistoriesAndRederivesWhatTheRecordsLeaveOut) {
  WorkspaceArchive archive;
  ChatSummary::Fields fields;
  fields.id = "c";
  fields.name = "C";
  fields.preview = "kept preview";
  // Later than the newest message at minute 5, so a time recomputed from the history would be
  // noticed.
  fields.updatedAt = minute(50);
  fields.unread = 2;
  archive.chats = {ChatSummary::create(fields)};
  // Out of order, an album as the newest messages, no cursor.
  archive.messages = {
      message("c", "m2", minute(2), {"two"}),
      message("c", "p1", minute(5), {"", false, attachment("b.png", "alb", 1)}),
      message("c", "m1", minute(1), {"one"}),
      message("c", "p0", minute(4), {"caption", false, attachment("a.png", "alb", 0)}),
      message("c", "m3", minute(3), {"three", true}),
  };
  engine.restoreArchive(archive);
  EXPECT_EQ(ids(await(engine.loadMessages("c")).messages), (QStringList{"p1", "p0", "m3", "m2", "m1"}));
  const ChatSummaryPtr c = chat("c");
  EXPECT_EQ(c->preview(), "kept preview");
  EXPECT_EQ(c->updatedAt(), minute(50));
  // The record names no latest message, so this is derived from the sorted history, even though
  // the preview beside it is kept as stored.
  EXPECT_EQ(c->latestMessageId(), "p1");
  EXPECT_EQ(c->previewAttachments().size(), 2);
  // Album parts are ordered by their album index, not by time: a.png has index 0 and comes first,
  // although b.png is in the newer message.
  EXPECT_EQ(c->previewAttachments().first()->name(), "a.png");
  EXPECT_EQ(c->unread(), 2);
  // Without a cursor the position follows from the unread count. Counting 2 incoming messages back
  // from the newest gives p1 and p0, so p0 is the first unread one.
  EXPECT_EQ(await(engine.loadReadPosition("c")).firstUnreadMessageId, "p0");
  EXPECT_TRUE(await(engine.loadContacts()).isEmpty()) << "the archive's contacts replace the seeded ones";
  EXPECT_EQ(engine.contacts().size(), 0);
}

// --- Transactions ---

struct DeltaKeys {
  // The table below fills these by position, so their order is part of its meaning: a row's sixth
  // list is cursors and its seventh is removed histories. Lists left out at the end are expected
  // to be empty.
  QStringList chats = {}, messages = {}, deleted = {}, contacts = {}, groups = {}, cursors = {}, removed = {};
};

// Makes the changes readable and comparable as strings. A message key joins chat id and message id
// with a null character, shown here as a slash, and an entry without a value stands for a removal:
// a deleted message reads "tarvin/tarvin-example-0=none". The result follows the map's own order.
template <typename V>
QStringList keysOf(const OrderedMap<QString, V>& map) {
  QStringList out;
  for (const auto& [k, v] : map) out.append(QString(k).replace(QChar(0), QLatin1Char('/')) + (v ? "" : "=none"));
  return out;
}

// Runs each change inside a transaction, compares the recorded keys with the table, replays the
// delta on the earlier archive, and finally rolls back. Rows with an empty expectation show that
// an operation without effect records nothing.
TEST_F(EngineTest, TransactionChangesHoldExactlyTheChangedRecordsAndRollBack) {
  using E = MockChatRepository;
  // In the row that deletes a whole chat, the message list is empty on purpose: the history is
  // reported as a whole in removed, while its deletion record, group and cursor are listed singly
  // as removals.
  struct Case {
    const char* name;
    // Runs before the transaction begins, so its changes belong to the starting state and must not
    // appear in the delta. A null function means there is nothing to prepare.
    std::function<void(E&)> setup;
    std::function<void(E&)> run;
    DeltaKeys expected;
  } const cases[] = {
      {"reaction",
       nullptr,
       [](E& e) { await(e.toggleReaction("irva", "irva-example-4", "+")); },
       {{}, {"irva/irva-example-4"}}},
      {"send", nullptr, [](E& e) { await(e.sendText("nelya", "n1", "hi", {})); }, {{"nelya"}, {"nelya/n1"}}},
      {"delete an older message",
       nullptr,
       [](E& e) { await(e.deleteMessage("tarvin", "tarvin-example-0")); },
       {{"tarvin"}, {"tarvin/tarvin-example-0=none"}, {"tarvin/tarvin-example-0"}}},
      {"delete the unread message",
       nullptr,
       [](E& e) { await(e.deleteMessage("tarvin", "tarvin-example-1")); },
       {{"tarvin"}, {"tarvin/tarvin-example-1=none"}, {"tarvin/tarvin-example-1"}}},
      {"mark read", nullptr, [](E& e) { await(e.markRead("team")); }, {{"team"}, {}, {}, {}, {}, {"team"}}},
      {"read chat read again", nullptr, [](E& e) { await(e.markRead("irva")); }, {}},
      {"pin to the same value", nullptr, [](E& e) { await(e.setPinned("irva", true)); }, {}},
      {"existing saved chat", nullptr, [](E& e) { await(e.openContact("saved")); }, {}},
      {"new contact and its chat",
       nullptr,
       [](E& e) {
         // Two operations in one transaction add up in a single delta, here one contact and one
         // chat.
         await(e.saveContact(ContactProfile::create({"zoe", "Zoe"})));
         await(e.openContact("zoe"));
       },
       {{"zoe"}, {}, {}, {"zoe"}}},
      {"rename a group",
       nullptr,
       [](E& e) {
         const ChatGroupPtr g = await(e.loadGroup("family"));
         // Passes the members on unchanged, so only the title differs; the chat is recorded as
         // well because its summary shows the group's name.
         await(e.updateGroup(ChatGroup::create("family", "Родные", "", g->members())));
       },
       {{"family"}, {}, {}, {}, {"family"}}},
      {"delete a chat with tombstones",
       [](E& e) { await(e.deleteMessage("books", "books-example-0")); },
       [](E& e) { await(e.deleteChat("books")); },
       {{"books=none"}, {}, {"books/books-example-0=none"}, {}, {"books=none"}, {"books=none"}, {"books"}}},
      {"queue a sent message",
       nullptr,
       [](E& e) {
         await(e.sendText("irva", "q", "hi", {}));
         // Changes the message a second time within the transaction. The delta holds one entry per
         // key, so sending and queuing appear as the single record irva/q.
         e.setMessageStatus("irva", "q");
       },
       {{"irva"}, {"irva/q"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MockChatRepository e(u(u"Я"), true, clock);
    if (c.setup) c.setup(e);
    // Taken after the setup and before the transaction, this is both the base for the delta and
    // the state that the rollback must bring back.
    const WorkspaceArchive before = e.exportArchive();
    const std::shared_ptr<LocalWorkspaceTransaction> transaction = e.beginTransaction();
    c.run(e);
    // Read while the transaction is still open, since the rollback below undoes the changes it
    // describes.
    const WorkspaceDelta delta = e.transactionChanges(*transaction);
    const DeltaKeys& x = c.expected;
    EXPECT_EQ(keysOf(delta.chats), x.chats);
    EXPECT_EQ(keysOf(delta.messages), x.messages);
    EXPECT_EQ(keysOf(delta.deleted), x.deleted);
    EXPECT_EQ(keysOf(delta.contacts), x.contacts);
    EXPECT_EQ(keysOf(delta.groups), x.groups);
    EXPECT_EQ(keysOf(delta.readCursors), x.cursors);
    EXPECT_EQ(delta.removedHistories, x.removed);
    EXPECT_TRUE(delta.operations.isEmpty());
    // The lists of deletions and removed histories are left out of this condition. That holds
    // because the rows using them also list a chat; a row with a deletion alone would need them
    // added.
    EXPECT_EQ(delta.isEmpty(), x.chats.isEmpty() && x.messages.isEmpty() && x.contacts.isEmpty() &&
                                   x.groups.isEmpty() && x.cursors.isEmpty());
    // The delta turns the state before into the state after.
    EXPECT_EQ(describe(applyDelta(before, delta)), describe(e.exportArchive()));

    e.rollbackTransaction(transaction);
    EXPECT_EQ(describe(e.exportArchive()), describe(before));
    // Lookups work on the restored histories, and a new transaction can begin.
    EXPECT_EQ(await(e.loadMessages("irva", QStringLiteral("irva-example-1"))).messages.size(), 1);
    e.beginTransaction();
    // Transactions do not nest: a second one is refused with StateError while the first is open.
    EXPECT_THROW(e.beginTransaction(), StateError);
    e.finishTransaction();
  }
}

}  // namespace
