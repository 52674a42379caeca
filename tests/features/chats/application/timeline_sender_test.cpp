/*
 * Drives the timeline's actions against the mock repository: sending, retrying, editing, deleting,
 * cancelling, reacting, forwarding and submitting attachments. A send first puts a local message
 * into the window, then calls the repository, and its outcome updates that same message by id. The
 * composer is a separate shared state, cleared only if it still holds what was sent. Failures
 * appear as a message status plus sendFailure or mutationFailure, while prepared attachments throw
 * instead. Gates hold calls open to test what happens in between, and the recorded calls show what
 * really reached the repository.
 */
#include "chat_state_test_support.h"
#include "core/state/subscription.h"

#include <QRegularExpression>

namespace velmo::chats::app_test {
namespace {


// The first chat is seeded with three history messages and four outgoing ones: sent, sent with a
// file, queued and local. Each later test picks the one whose status or attachment it needs. The
// second chat is empty and serves as the forward target.
class TimelineSenderTest : public ChatStateTest {
 protected:
  state::Subscription<ChatTimelineState> watching;
  // Used only by the forward test, which needs the target chat's timeline open as well.
  state::Subscription<ChatTimelineState> watchingBeta;

  void SetUp() override {
    seed = [](MockChatRepository& engine) {
      WorkspaceArchive archive = engine.exportArchive();
      archive.chats = {chat({.id = kAlpha, .name = QStringLiteral("Alpha")}),
                       chat({.id = kBeta, .name = QStringLiteral("Beta")})};
      archive.messages = history(kAlpha, 3);
      archive.messages.append({
          message(kAlpha, QStringLiteral("out-sent"), minutesAgo(30), MessageShape{QStringLiteral("Original"), true, ChatMessageStatus::sent}),
          message(kAlpha, QStringLiteral("out-file"), minutesAgo(31),
                  MessageShape{QStringLiteral("Caption"), true, ChatMessageStatus::sent, fileAttachment(QStringLiteral("report.pdf"))}),
          message(kAlpha, QStringLiteral("out-queued"), minutesAgo(32), MessageShape{QStringLiteral("Later"), true, ChatMessageStatus::queued}),
          message(kAlpha, QStringLiteral("out-local"), minutesAgo(33), MessageShape{QStringLiteral("Local"), true, ChatMessageStatus::local}),
      });
      engine.restoreArchive(archive);
    };
    makeScope();
    watching = scope->subscribe(chatTimelineProvider(kAlpha), [](const ChatTimelineState&) {});
    settle();
  }

  ChatTimelineState state() { return timelineState(kAlpha); }
  ChatComposition composition() { return compositions()->read(kAlpha); }
  // Replaces the whole composer text, as if the user had typed it; it does not append.
  void type(const QString& text) { compositions()->updateFormatted(kAlpha, plain(text)); }
  // Returns all messages with this text, so that a test can tell a resend from an unwanted second
  // message.
  QList<ChatMessagePtr> withText(const QString& text) {
    QList<ChatMessagePtr> found;
    for (const ChatMessagePtr& m : state().messages) {
      if (m->text() == text) found.append(m);
    }
    return found;
  }
};

TEST_F(TimelineSenderTest, TheRoadOfOneMessage) {
  type(QStringLiteral("Hello there"));
  // Remembered to show that clearing the composer after the send counts as exactly one further
  // revision.
  const int revision = composition().revision;
  auto gate = repository().hold(QStringLiteral("sendText"));
  ChatMessagePtr local;
  // The callback delivers the local message before sendDraft() returns, which is why it can be
  // checked without awaiting anything.
  auto send = timeline(kAlpha)->sendDraft([&local](ChatMessagePtr m) { local = m; });

  // At once: a local message in the window and in the chat list.
  ASSERT_TRUE(local);
  // The id is "local-", a time in microseconds, and a counter that starts at 1 for this controller
  // build.
  static const QRegularExpression idForm(QStringLiteral("^local-(\\d+)-1$"));
  const QRegularExpressionMatch match = idForm.match(local->id());
  ASSERT_TRUE(match.hasMatch()) << local->id().toStdString();
  EXPECT_GE(match.captured(1).toLongLong(), testNow().microsecondsSinceEpoch());
  EXPECT_EQ(state().messages.first()->id(), local->id());
  EXPECT_EQ(state().messages.first()->status(), ChatMessageStatus::sending);
  EXPECT_TRUE(local->outgoing());
  const ChatSummaryPtr row = catalogState().find(kAlpha);
  EXPECT_EQ(row->preview(), QStringLiteral("Hello there"));
  EXPECT_EQ(row->latestMessageStatus(), ChatMessageStatus::sending);
  // The text stays in the composer until the repository has stored the message, so a failure does
  // not lose it.
  EXPECT_EQ(composition().formatted.text(), QStringLiteral("Hello there"));

  gate->release();
  EXPECT_TRUE(await(std::move(send)));
  settle();
  const ChatMessagePtr stored = state().messages.first();
  // Storing replaces the local message under the same id, so the window does not show it twice.
  EXPECT_EQ(stored->id(), local->id());
  EXPECT_EQ(stored->status(), ChatMessageStatus::local);  // the engine's status for a stored message
  EXPECT_EQ(composition().formatted.text(), QString());
  EXPECT_EQ(composition().revision, revision + 1);
  EXPECT_EQ(catalogState().find(kAlpha)->latestMessageId(), local->id());

  // The next message of this build counts on.
  type(QStringLiteral("Second"));
  ChatMessagePtr second;
  EXPECT_TRUE(await(timeline(kAlpha)->sendDraft([&second](ChatMessagePtr m) { second = m; })));
  ASSERT_TRUE(second);
  // The counter goes from 1 to 2, which keeps ids apart even when the fake clock stands still.
  EXPECT_TRUE(second->id().endsWith(QStringLiteral("-2")));
}

// The composer is cleared by comparing its content, not merely because a send has finished.
TEST_F(TimelineSenderTest, TextTypedAfterSendingSurvivesTheSend) {
  type(QStringLiteral("first"));
  auto gate = repository().hold(QStringLiteral("sendText"));
  auto send = timeline(kAlpha)->sendDraft();
  type(QStringLiteral("still typing"));
  gate->release();
  EXPECT_TRUE(await(std::move(send)));
  EXPECT_EQ(composition().formatted.text(), QStringLiteral("still typing"));
  EXPECT_EQ(withText(QStringLiteral("first")).size(), 1);
}

TEST_F(TimelineSenderTest, BlankAndTooLongTextsAreRefused) {
  // One code point but two UTF-16 units. With 3999 letters before it the text has 4001 units and
  // 4000 code points, and it is accepted, so the limit counts code points.
  const QString astral = QString::fromUtf16(u"\U0001F600");
  // One composer text and whether it may be sent. The longest accepted text and the one just
  // beyond it are both covered.
  struct Case {
    const char* name;
    QString text;
    bool accepted;
  };
  const Case cases[] = {
      {"spaces", QStringLiteral("   "), false},
      {"line breaks and no-break spaces", QString::fromUtf16(u"\n\u00A0\uFEFF"), false},
      {"4000 code points", QString(4000, QLatin1Char('a')), true},
      {"4000 code points with one outside the basic plane", QString(3999, QLatin1Char('b')) + astral, true},
      {"4001 code points", QString(4001, QLatin1Char('c')), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int before = state().messages.size();
    type(c.text);
    // A refused text answers false and adds no message to the window. Only sendFailure tells the
    // user why.
    EXPECT_EQ(await(timeline(kAlpha)->sendDraft()), c.accepted);
    EXPECT_EQ(state().messages.size(), before + (c.accepted ? 1 : 0));
    EXPECT_EQ(state().sendFailure, c.accepted ? std::nullopt : std::optional(ChatFailure::invalidMessage));
    // The failure would otherwise remain in the state and blur the next case.
    timeline(kAlpha)->clearSendFailure();
  }
}

TEST_F(TimelineSenderTest, PressingSendTwiceWhileSendingMakesOneMessage) {
  type(QStringLiteral("once"));
  auto gate = repository().hold(QStringLiteral("sendText"));
  auto first = timeline(kAlpha)->sendDraft();
  // The first send is held in the repository, so this second press finds it running and is turned
  // away without a call of its own.
  EXPECT_FALSE(await(timeline(kAlpha)->sendDraft()));
  gate->release();
  EXPECT_TRUE(await(std::move(first)));
  EXPECT_EQ(repository().count(QStringLiteral("sendText")), 1);
  EXPECT_EQ(withText(QStringLiteral("once")).size(), 1);
}

TEST_F(TimelineSenderTest, AFailedMessageIsSentAgainUnderItsOwnId) {
  repository().fail(QStringLiteral("sendText"), ChatFailure::forbidden);
  type(QStringLiteral("try me"));
  // The result says that the message was taken over into the timeline, not that it was stored. The
  // status checks below tell the rest.
  EXPECT_TRUE(await(timeline(kAlpha)->sendDraft()));
  QList<ChatMessagePtr> sent = withText(QStringLiteral("try me"));
  ASSERT_EQ(sent.size(), 1);
  const QString id = sent.first()->id();
  EXPECT_EQ(sent.first()->status(), ChatMessageStatus::failed);
  EXPECT_EQ(state().sendFailure, ChatFailure::forbidden);
  EXPECT_EQ(catalogState().find(kAlpha)->latestMessageStatus(), ChatMessageStatus::failed);
  EXPECT_EQ(composition().formatted.text(), QStringLiteral("try me"));  // kept for another try

  // Sending the same text again resends the failed message instead of making a second one.
  repository().succeed(QStringLiteral("sendText"));
  // The composer still holds the failed message's text, so this send picks up that message and its
  // id.
  EXPECT_TRUE(await(timeline(kAlpha)->sendDraft()));
  sent = withText(QStringLiteral("try me"));
  ASSERT_EQ(sent.size(), 1);
  EXPECT_EQ(sent.first()->id(), id);
  EXPECT_EQ(sent.first()->status(), ChatMessageStatus::local);
  EXPECT_EQ(state().sendFailure, std::nullopt);
  EXPECT_EQ(composition().formatted.text(), QString());
}

TEST_F(TimelineSenderTest, ARetryClearsTheComposerOnlyWhenItHoldsThatMessage) {
  // What the user does between the failure and the retry, and what the composer must hold
  // afterwards.
  struct Case {
    const char* name;
    std::function<void()> afterFailure;
    QString composerAfterRetry;
  };
  const Case cases[] = {
      {"same text", [] {}, QString()},
      {"other text", [this] { type(QStringLiteral("something else")); }, QStringLiteral("something else")},
      {"editing",
       [this] { ASSERT_TRUE(compositions()->startEdit(kAlpha, state().find(QStringLiteral("out-sent")))); },
       QStringLiteral("Original")},
  };
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Ends an edit that an earlier case may have left open, so the cases do not depend on their
    // order.
    compositions()->cancelContext(kAlpha);
    // Each round gets its own text, "retry 1" to "retry 3", so that withText() finds this round's
    // message and not an earlier one.
    const QString text = QStringLiteral("retry %1").arg(++round);
    repository().fail(QStringLiteral("sendText"), std::nullopt);
    type(text);
    await(timeline(kAlpha)->sendDraft());
    const ChatMessagePtr failed = withText(text).first();
    ASSERT_EQ(failed->status(), ChatMessageStatus::failed);
    EXPECT_EQ(state().sendFailure, ChatFailure::unavailable);
    // An ASSERT that fails inside this callback leaves only the callback; the loop goes on.
    c.afterFailure();
    repository().succeed(QStringLiteral("sendText"));
    await(timeline(kAlpha)->retry(failed->id()));
    EXPECT_EQ(state().find(failed->id())->status(), ChatMessageStatus::local);
    // In the editing case the composer shows the text of the edited message, "Original", and the
    // retry must leave that edit alone.
    EXPECT_EQ(composition().formatted.text(), c.composerAfterRetry);
  }
}

// Another source may report the message as sent while the send call is still open. That knowledge
// outweighs the error the call ends with.
TEST_F(TimelineSenderTest, ASendFailureOfAMessageKnownAsDeliveredIsNoFailure) {
  type(QStringLiteral("delivered anyway"));
  auto gate = repository().hold(QStringLiteral("sendText"));
  ChatMessagePtr local;
  auto send = timeline(kAlpha)->sendDraft([&local](ChatMessagePtr m) { local = m; });
  ASSERT_TRUE(local);
  ChatMessage::Changes sent;
  sent.status = ChatMessageStatus::sent;
  // Published while the send is held, so the window already shows the message as sent when the
  // failure arrives.
  repository().publish({kAlpha, local->id(), local->copyWith(sent)});
  repository().fail(QStringLiteral("sendText"), ChatFailure::unavailable);
  gate->release();
  EXPECT_TRUE(await(std::move(send)));
  EXPECT_EQ(state().find(local->id())->status(), ChatMessageStatus::sent);
  EXPECT_EQ(state().sendFailure, std::nullopt);
}

TEST_F(TimelineSenderTest, EditsNeedTextExceptForACaption) {
  // An edit of a seeded message. Only the message with a file may end up without text.
  struct Case {
    const char* name;
    QString messageId;
    QString newText;
    bool accepted;
  };
  const Case cases[] = {
      {"text message", QStringLiteral("out-sent"), QStringLiteral("Changed"), true},
      {"text message to blank", QStringLiteral("out-sent"), QStringLiteral("  "), false},
      {"caption emptied", QStringLiteral("out-file"), QString(), true},
  };
  // Typed before the edits, so each accepted edit can be checked for bringing it back.
  type(QStringLiteral("my draft"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(compositions()->startEdit(kAlpha, state().find(c.messageId)));
    type(c.newText);
    EXPECT_EQ(await(timeline(kAlpha)->sendDraft()), c.accepted);
    if (c.accepted) {
      EXPECT_EQ(state().find(c.messageId)->text(), c.newText);
      EXPECT_TRUE(state().find(c.messageId)->editedAt());
      // The draft from before the edit comes back.
      EXPECT_EQ(composition().formatted.text(), QStringLiteral("my draft"));
      EXPECT_FALSE(composition().editingMessageId);
    } else {
      EXPECT_EQ(state().sendFailure, ChatFailure::invalidMessage);
      // A refused edit stays open. Cancelling it returns the composer to the draft, which the next
      // case expects to find again.
      compositions()->cancelContext(kAlpha);
    }
  }
  // Two calls for three cases: the blank edit was refused before it reached the repository.
  EXPECT_EQ(repository().count(QStringLiteral("editMessage")), 2);
}

TEST_F(TimelineSenderTest, DeletingAndCancelling) {
  // A failed message the repository never stored: its notFound counts as success.
  repository().fail(QStringLiteral("sendText"), ChatFailure::unavailable);
  type(QStringLiteral("never stored"));
  await(timeline(kAlpha)->sendDraft());
  const ChatMessagePtr failed = withText(QStringLiteral("never stored")).first();
  // The send failed, so the repository does not know this message. Its absence there is the result
  // the user asked for, and the delete succeeds.
  EXPECT_TRUE(await(timeline(kAlpha)->deleteMessage(failed->id())));
  EXPECT_FALSE(state().find(failed->id()));

  // Deleting a queued message cancels it.
  EXPECT_TRUE(await(timeline(kAlpha)->deleteMessage(QStringLiteral("out-queued"))));
  EXPECT_EQ(repository().count(QStringLiteral("cancelQueuedMessage")), 1);
  // The one call is that of the failed message above; the queued one went through
  // cancelQueuedMessage instead.
  EXPECT_EQ(repository().count(QStringLiteral("deleteMessage")), 1);
  EXPECT_FALSE(state().find(QStringLiteral("out-queued")));

  // A cancel the repository refuses: the window shows it queued, the repository knows better.
  const ChatMessagePtr local = state().find(QStringLiteral("out-local"));
  ChatMessage::Changes queued;
  queued.status = ChatMessageStatus::queued;
  // Changes what the window shows but not what the repository stores, so the two disagree on the
  // status when the cancel is tried.
  repository().publish({kAlpha, local->id(), local->copyWith(queued)});
  EXPECT_FALSE(await(timeline(kAlpha)->cancelSend(local->id())));
  EXPECT_EQ(state().mutationFailure, ChatFailure::forbidden);
  EXPECT_TRUE(state().find(local->id()));
  // The message must be released after a failure too, or no further action on it would be
  // accepted.
  EXPECT_TRUE(state().busyMessageIds.isEmpty());

  // A delete that fails for another reason is reported and keeps the message.
  repository().fail(QStringLiteral("deleteMessage"), ChatFailure::forbidden);
  EXPECT_FALSE(await(timeline(kAlpha)->deleteMessage(QStringLiteral("out-sent"))));
  EXPECT_EQ(state().mutationFailure, ChatFailure::forbidden);
  EXPECT_TRUE(state().find(QStringLiteral("out-sent")));
}

TEST_F(TimelineSenderTest, AnActionRunsOncePerMessageAtATime) {
  auto gate = repository().hold(QStringLiteral("toggleReaction"));
  auto react = timeline(kAlpha)->toggleReaction(QStringLiteral("alpha-3"), QStringLiteral("👍"));
  // Lets the action start and mark its message as busy.
  drainEvents();
  EXPECT_TRUE(state().busyMessageIds.contains(QStringLiteral("alpha-3")));
  // A different emoji is refused as well: the lock is on the message, not on the particular
  // reaction.
  EXPECT_FALSE(await(timeline(kAlpha)->toggleReaction(QStringLiteral("alpha-3"), QStringLiteral("🔥"))));
  gate->release();
  EXPECT_TRUE(await(std::move(react)));
  const ChatMessagePtr reacted = state().find(QStringLiteral("alpha-3"));
  ASSERT_EQ(reacted->reactions().size(), 1);
  EXPECT_EQ(reacted->reactions().first().emoji, QStringLiteral("👍"));
  EXPECT_TRUE(state().busyMessageIds.isEmpty());
}

// A failed forward keeps its id for the next attempt, so a repeat cannot create a second copy.
// After a success, the same forward is a new one with a new id.
TEST_F(TimelineSenderTest, AFailedForwardIsRepeatedUnderTheSameId) {
  watchingBeta = scope->subscribe(chatTimelineProvider(kBeta), [](const ChatTimelineState&) {});
  settle();
  repository().fail(QStringLiteral("forwardMessage"), ChatFailure::unavailable);
  EXPECT_FALSE(await(timeline(kAlpha)->forwardMessage(QStringLiteral("alpha-2"), kBeta)));
  EXPECT_EQ(state().mutationFailure, ChatFailure::unavailable);
  repository().succeed(QStringLiteral("forwardMessage"));
  EXPECT_TRUE(await(timeline(kAlpha)->forwardMessage(QStringLiteral("alpha-2"), kBeta)));
  EXPECT_TRUE(await(timeline(kAlpha)->forwardMessage(QStringLiteral("alpha-2"), kBeta)));

  QStringList forwardIds;
  for (const QString& call : repository().calls) {
    // Keeps only the id by cutting the 15 characters of "forwardMessage:".
    if (call.startsWith(QStringLiteral("forwardMessage:"))) forwardIds.append(call.mid(15));
  }
  ASSERT_EQ(forwardIds.size(), 3);
  // The failed attempt and its repeat share an id, while the third call, made after the success,
  // gets another.
  EXPECT_EQ(forwardIds[0], forwardIds[1]);
  EXPECT_NE(forwardIds[1], forwardIds[2]);
  EXPECT_TRUE(forwardIds[0].startsWith(QStringLiteral("forward-")));
  EXPECT_TRUE(forwardIds[0].endsWith(QStringLiteral("-1")));
  // The target's timeline was refreshed and shows both copies.
  EXPECT_TRUE(timelineState(kBeta).find(forwardIds[1]));
  EXPECT_TRUE(timelineState(kBeta).find(forwardIds[2]));
}

TEST_F(TimelineSenderTest, PreparedAttachmentsAreSentOnceAndDiscardedUnlessInFlight) {
  // Builds a prepared message with a caption made from the file name. The staged id becomes the id
  // of the chat message, which is why the checks below look messages up by it.
  auto prepared = [](const QString& id, const QString& name) {
    PreparedAttachmentMessage p;
    p.staged.id = id;
    p.attachment = fileAttachment(name);
    p.staged.attachment = p.attachment;
    p.caption = plain(QStringLiteral("caption ") + name);
    return p;
  };
  // One fails and stays as a failed prepared message.
  repository().fail(QStringLiteral("sendText"), ChatFailure::invalidMessage);
  try {
    await(timeline(kAlpha)->submitPreparedAttachment(prepared(QStringLiteral("staged-a"), QStringLiteral("a.pdf"))));
    // Reached only if nothing was thrown. Unlike sendDraft(), this call passes the failure on to
    // its caller.
    ADD_FAILURE() << "a failed send throws";
  } catch (const ChatFailureError& error) {
    EXPECT_EQ(error.failure(), ChatFailure::invalidMessage);
  }
  EXPECT_EQ(state().find(QStringLiteral("staged-a"))->status(), ChatMessageStatus::failed);
  repository().succeed(QStringLiteral("sendText"));

  // Another is still in flight when both are discarded.
  auto gate = repository().hold(QStringLiteral("sendText"));
  auto inFlight = timeline(kAlpha)->submitPreparedAttachment(prepared(QStringLiteral("staged-b"), QStringLiteral("b.pdf")));
  // Gets the second send under way, so that the discard meets one failed message and one in
  // flight.
  drainEvents();
  timeline(kAlpha)->discardPreparedAttachments({QStringLiteral("staged-a"), QStringLiteral("staged-b")});
  // The failed one disappears, but the one in flight stays, since the repository may still store
  // it.
  EXPECT_FALSE(state().find(QStringLiteral("staged-a")));
  ASSERT_TRUE(state().find(QStringLiteral("staged-b")));
  gate->release();
  const ChatMessagePtr stored = await(std::move(inFlight));
  EXPECT_EQ(stored->id(), QStringLiteral("staged-b"));
  EXPECT_EQ(stored->attachment()->name(), QStringLiteral("b.pdf"));
  EXPECT_EQ(state().find(QStringLiteral("staged-b"))->status(), ChatMessageStatus::local);

  // Submitting it again returns what is stored.
  EXPECT_EQ(await(timeline(kAlpha)->submitPreparedAttachment(prepared(QStringLiteral("staged-b"), QStringLiteral("b.pdf"))))->id(),
            QStringLiteral("staged-b"));
  // One call for each staged id, the failed one included. The repeated submit was answered from
  // the stored message without a further send.
  EXPECT_EQ(repository().count(QStringLiteral("sendText")), 2);
}

}  // namespace
}  // namespace velmo::chats::app_test
