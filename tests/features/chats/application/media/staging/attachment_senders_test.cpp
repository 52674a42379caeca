/*
 * Tests the two ways attachments are sent. The first half gives PreparedAttachmentSender a plan
 * and plays its surroundings with lambdas that record, hold or fail each submission. The second
 * half hands drafts to an AttachmentController, which stores each one in the fake store, sends it
 * through a scripted repository and then refreshes the chat. Both halves send the same input again
 * after a failure, because the senders remember what was committed and must skip it. Gates stop a
 * send at a known point so that a test can change the conditions before it goes on.
 */
#include "features/chats/application/chat_state_test_support.h"
#include "features/chats/application/media/staging/attachment_controller.h"
#include "staging_test_support.h"

namespace velmo::chats {
namespace {

using namespace staging_test;
using app_test::ScriptedRepository;

const QString kChat = QStringLiteral("alpha");

QList<StagedAttachment> stagedItems(const QStringList& names) {
  QList<StagedAttachment> items;
  int n = 0;
  for (const QString& name : names) {
    ++n;
    items.append({QStringLiteral("media-5-%1").arg(n), storedAttachment(name, 2048, n), false});
  }
  return items;
}

AttachmentSendPlan planOf(const QList<StagedAttachment>& items) {
  return AttachmentSendPlan::create(FormattedMessageText(QStringLiteral("caption")), true, items, std::nullopt,
                                    SystemClock::instance());
}

// ---- the prepared road -----------------------------------------------------------------------------

class PreparedSenderTest : public ::testing::Test {
 protected:
  // Submissions still suspended at a gate use this fixture through the captured this, so they are
  // let run out here, while the members still exist.
  ~PreparedSenderTest() override {
    gates.openAll();
    test::drainEvents();
  }

  std::shared_ptr<FakeAttachmentStore> store = std::make_shared<FakeAttachmentStore>();
  bool active = true;
  // Read at each submission. Clearing it does not free a submission that already waits; that takes
  // gates.openAll().
  bool hold = false;
  Gates gates;
  QStringList submitted;           // "<chat>:<staged id>" in call order
  QList<PreparedAttachmentMessage> messages;
  QSet<QString> failing;           // staged ids whose submission fails
  QList<QPair<QString, QList<QString>>> discarded;
  // Declared after the fields its lambdas reach through this, so it is built after them and
  // destroyed before them.
  std::shared_ptr<PreparedAttachmentSender> sender = std::make_shared<PreparedAttachmentSender>(
      store, [this] { return active; },
      [this](QString chatId, PreparedAttachmentMessage message) -> QCoro::Task<ChatMessagePtr> {
        // Recorded before the gate and the failure, so submitted also lists attempts that are held
        // or fail.
        submitted << chatId + QLatin1Char(':') + message.staged.id;
        messages << message;
        if (hold) {
          const async::SharedFuture<void> gate = gates.make();
          co_await gate;
        }
        if (failing.contains(message.staged.id)) throw ChatFailureError(ChatFailure::unavailable);
        co_return app_test::message(chatId, message.staged.id, DateTime::utc(2024, 5, 10));
      },
      [this](QString chatId, QList<QString> ids) { discarded.append({chatId, ids}); });

  // The commit counter is captured as a pointer and must outlive the returned task.
  QCoro::Task<void> send(const AttachmentSendPlan& plan, int* commits = nullptr,
                         PreparedAttachmentSender::ShouldContinue shouldContinue = nullptr, QString chatId = kChat) {
    return sender->send(std::move(chatId), plan, std::move(shouldContinue), [commits] {
      if (commits) ++*commits;
    });
  }
};

TEST_F(PreparedSenderTest, SendsInOrderConfirmsTheStagedObjectsAndResumesAfterAFailure) {
  const QList<StagedAttachment> items =
      stagedItems({QStringLiteral("a.png"), QStringLiteral("b.png"), QStringLiteral("c.pdf")});
  const AttachmentSendPlan plan = planOf(items);
  // The second of three messages fails: the first is committed, the second is attempted and the
  // third is not reached, so two submissions go with one commit.
  failing = {items[1].id};
  int commits = 0;
  EXPECT_TRUE(test::failsWith<ChatFailureError>(send(plan, &commits)));
  EXPECT_EQ(submitted, (QStringList{kChat + QStringLiteral(":media-5-1"), kChat + QStringLiteral(":media-5-2")}));
  EXPECT_EQ(commits, 1);
  ASSERT_EQ(store->confirmed.size(), 1);
  EXPECT_EQ(store->confirmed[0], items[0].attachment) << "the staged object, not the album copy";
  EXPECT_NE(messages[0].attachment, items[0].attachment);

  // Sent again: the committed message is skipped, the rest go in order.
  failing.clear();
  submitted.clear();
  test::await(send(plan, &commits));
  EXPECT_EQ(submitted, (QStringList{kChat + QStringLiteral(":media-5-2"), kChat + QStringLiteral(":media-5-3")}));
  // The counter runs on over both sends: one commit from the first and two from the second.
  EXPECT_EQ(commits, 3);
  EXPECT_EQ(store->confirmed, (QList<MessageAttachmentPtr>{items[0].attachment, items[1].attachment,
                                                          items[2].attachment}));
  submitted.clear();
  test::await(send(plan, &commits));
  EXPECT_TRUE(submitted.isEmpty()) << "everything was committed";
  EXPECT_EQ(commits, 3);

  // Commits are per chat.
  test::await(send(plan, &commits, nullptr, QStringLiteral("beta")));
  // The same three ids go out again, since what was committed for one chat does not count for
  // another.
  EXPECT_EQ(submitted.size(), 3);
}

TEST_F(PreparedSenderTest, ASecondSubmissionOfARunningMessageFailsAndTheFirstGoesOn) {
  const AttachmentSendPlan plan = planOf(stagedItems({QStringLiteral("a.png"), QStringLiteral("b.png")}));
  // Holding keeps the first message in flight while the same plan is sent a second time. The
  // second call has to throw, since the message is neither free to send nor committed yet.
  hold = true;
  QCoro::Task<void> first = send(plan);
  ASSERT_EQ(gates.waiting(), 1);
  try {
    test::await(send(plan));
    FAIL() << "a second submission should fail";
  } catch (const StateError& error) {
    EXPECT_EQ(error.message(), QStringLiteral("Attachment is already being sent"));
  }
  // Cleared before the gates open; otherwise the second message would stop at a new gate and the
  // await would not end.
  hold = false;
  gates.openAll();
  test::await(std::move(first));
  // Two submissions for two messages: the refused call added none.
  EXPECT_EQ(submitted.size(), 2);
  EXPECT_EQ(store->confirmed.size(), 2);
}

TEST_F(PreparedSenderTest, StopsBeforeTheNextMessageWhenToldOrInactive) {
  const AttachmentSendPlan plan =
      planOf(stagedItems({QStringLiteral("a.png"), QStringLiteral("b.png"), QStringLiteral("c.png")}));
  int asked = 0;
  // The first question is answered with 1 < 2, true, and the second with 2 < 2, false, so one
  // message goes out and the send ends without an error.
  test::await(send(plan, nullptr, [&asked] { return ++asked < 2; }));
  EXPECT_EQ(submitted.size(), 1);
  active = false;
  // Two messages of the plan are still uncommitted here, so it is the inactive state that keeps
  // the count at 1.
  test::await(send(plan));
  EXPECT_EQ(submitted.size(), 1);
}

TEST_F(PreparedSenderTest, DiscardingPassesOnlyUncommittedIdsAndNothingOnceInactive) {
  const QList<StagedAttachment> items = stagedItems(repeated(QStringLiteral("p.png"), 5));
  QList<QString> ids;
  for (const StagedAttachment& item : items) ids << item.id;
  // The answer is true with 0 and 1 submissions and false with 2, which leaves the first two items
  // committed and the last three not. Those three are what ids.mid(2) holds.
  test::await(send(planOf(items), nullptr, [this] { return submitted.size() < 2; }));
  sender->discardUncommitted(kChat, ids);
  ASSERT_EQ(discarded.size(), 1);
  EXPECT_EQ(discarded[0].first, kChat);
  EXPECT_EQ(discarded[0].second, ids.mid(2));
  // Both ids are committed, so the callback is not called at all, not even with an empty list.
  sender->discardUncommitted(kChat, ids.mid(0, 2));
  EXPECT_EQ(discarded.size(), 1) << "nothing left to discard";
  active = false;
  // Three of these ids are still uncommitted and would be passed on if the sender were active.
  sender->discardUncommitted(kChat, ids);
  EXPECT_EQ(discarded.size(), 1);
}

// ---- the draft road and the controller -------------------------------------------------------------

AttachmentDraftPtr draft(const QString& name, qint64 size = 16) {
  // The tests that retry pass the same draft pointers again, since a second draft with equal
  // content would be another object.
  AttachmentDraft made;
  made.name = name;
  made.kind = kindOfName(name);
  made.bytes = QByteArray(size, 'd');
  return std::make_shared<const AttachmentDraft>(std::move(made));
}

// Over the in-memory engine seeded with the chat tests' chats, without a root scope.
class DraftSendTest : public app_test::ChatStateTest {
 protected:
  DraftSendTest() { seedDefault(repository->engine()); }
  // Frees held repository calls as well as held stores, then drains the events, so that no
  // suspended send outlives the members it uses.
  ~DraftSendTest() override {
    repository->releaseAll();
    store->gates.openAll();
    test::drainEvents();
  }

  std::shared_ptr<FakeAttachmentStore> store = std::make_shared<FakeAttachmentStore>();
  std::shared_ptr<ScriptedRepository> repository =
      std::make_shared<ScriptedRepository>(std::make_shared<MockChatRepository>(QStringLiteral("Mira"), false, *clock));
  bool active = true;
  QStringList refreshes;
  std::optional<QString> refreshFailure;
  // The draft tests use only send() and drafts(), so two of the callbacks stay null.
  std::shared_ptr<AttachmentController> controller = std::make_shared<AttachmentController>(
      store, repository,
      AttachmentController::Callbacks{
          [this] { return active; }, nullptr, nullptr,
          [this](QString chatId) -> QCoro::Task<void> {
            // Noted before the failure is thrown, so a refresh that fails is counted as well.
            refreshes << chatId;
            if (refreshFailure) throw FileSystemError(*refreshFailure);
            co_return;
          }},
      clock);

  // The sent messages of the chat, oldest first, that carry an attachment.
  QList<ChatMessagePtr> sent() {
    QList<ChatMessagePtr> out;
    // Reads from the engine behind the scripted repository, so this load is not subject to
    // scripted failures. The page comes newest first, and prepending turns it round.
    const MessagePage page = test::await(repository->engine().loadMessages(kChat, std::nullopt, 100));
    for (const ChatMessagePtr& message : page.messages) {
      if (message->attachment()) out.prepend(message);
    }
    return out;
  }
  // Gives the message of the error that ended the send, or "no error" when it went through.
  QString failure(QList<AttachmentDraftPtr> drafts, QString caption = {}) {
    return failureOf(controller->send(kChat, std::move(drafts), FormattedMessageText(caption)));
  }
};

TEST_F(DraftSendTest, BatchesOfOneToTenDraftsUpTo50MiBAreSent) {
  const QString invalid = QStringLiteral("Invalid attachment batch");
  QList<AttachmentDraftPtr> eleven;
  for (int i = 0; i < 11; ++i) eleven << draft(QStringLiteral("f%1.pdf").arg(i));
  EXPECT_EQ(failure({}), invalid);
  EXPECT_EQ(failure(eleven), invalid);
  EXPECT_EQ(failure({draft(QStringLiteral("a.pdf"))}, QString(4001, QLatin1Char('c'))), invalid);
  // 52'428'800 bytes are 50 MiB, and this is a quarter of it, 13'107'200. Four such drafts meet
  // the limit exactly and are accepted further down; one byte more in the last refuses the batch.
  const qint64 third = 52'428'800 / 4;
  EXPECT_EQ(failure({draft(QStringLiteral("a.pdf"), third), draft(QStringLiteral("b.pdf"), third),
                     draft(QStringLiteral("c.pdf"), third), draft(QStringLiteral("d.pdf"), third + 1)}),
            invalid);
  EXPECT_TRUE(store->storedNames.isEmpty()) << "nothing is stored for a refused batch";
  EXPECT_TRUE(refreshes.isEmpty());

  EXPECT_EQ(failure({draft(QStringLiteral("a.pdf"), third), draft(QStringLiteral("b.pdf"), third),
                     draft(QStringLiteral("c.pdf"), third), draft(QStringLiteral("d.pdf"), third)}),
            QStringLiteral("no error"));
  // Ten drafts remain, the largest batch allowed. With the four sent before, that makes the 14
  // messages expected below, and one refresh for each of the two batches.
  eleven.removeLast();
  EXPECT_EQ(failure(eleven), QStringLiteral("no error"));
  EXPECT_EQ(sent().size(), 14);
  EXPECT_EQ(refreshes, (QStringList{kChat, kChat}));
  EXPECT_EQ(store->confirmed.size(), 14);
}

TEST_F(DraftSendTest, VisualBatchesShareAnAlbumWithTheCaptionAndReplyOnTheFirst) {
  const MessageQuote reply(QStringLiteral("alpha-45"), QStringLiteral("Alpha"), QStringLiteral("message 45"));
  test::await(controller->send(kChat, {draft(QStringLiteral("a.png")), draft(QStringLiteral("b.mp4"))},
                               FormattedMessageText(QStringLiteral("two")), reply));
  // The second batch mixes an image with a voice note, which is enough to keep both out of an
  // album.
  test::await(controller->send(kChat, {draft(QStringLiteral("c.png")), draft(QStringLiteral("voice.m4a"))},
                               FormattedMessageText::empty()));
  const QList<ChatMessagePtr> messages = sent();
  ASSERT_EQ(messages.size(), 4);
  const std::optional<QString> album = messages[0]->attachment()->albumId();
  ASSERT_TRUE(album);
  EXPECT_TRUE(album->startsWith(QStringLiteral("album-")));
  EXPECT_EQ(messages[1]->attachment()->albumId(), album);
  EXPECT_EQ(messages[0]->attachment()->albumIndex(), 0);
  EXPECT_EQ(messages[1]->attachment()->albumIndex(), 1);
  EXPECT_EQ(messages[0]->text(), QStringLiteral("two"));
  EXPECT_EQ(messages[0]->replyTo(), reply);
  EXPECT_EQ(messages[1]->text(), QString());
  EXPECT_FALSE(messages[1]->replyTo());
  EXPECT_FALSE(messages[2]->attachment()->albumId()) << "a voice note makes no album";
  EXPECT_FALSE(messages[3]->attachment()->albumId());
  for (const ChatMessagePtr& message : messages) EXPECT_TRUE(message->id().startsWith(QStringLiteral("media-")));
}

TEST_F(DraftSendTest, ARetryReusesTheStoredAttachmentTheClientIdAndTheAlbumId) {
  QList<AttachmentDraftPtr> drafts{draft(QStringLiteral("a.png")), draft(QStringLiteral("b.png")),
                                         draft(QStringLiteral("c.png"))};
  // Each draft is stored and sent before the next is stored. Holding the store of b.png therefore
  // stops the send when a.png is already committed and lets the failure be set for b.png alone.
  store->holdStoreNames = {QStringLiteral("b.png")};
  QCoro::Task<void> sending = controller->send(kChat, drafts, FormattedMessageText::empty());
  ASSERT_TRUE(test::processUntil([&] { return store->gates.waiting() == 1; }));
  repository->fail(QStringLiteral("sendText"), ChatFailure::unavailable);
  store->gates.openAll();
  EXPECT_TRUE(test::failsWith<ChatFailureError>(std::move(sending)));
  EXPECT_EQ(refreshes.size(), 1) << "the first draft was committed";
  EXPECT_EQ(repository->calls.filter(QStringLiteral("sendText")).size(), 2);

  repository->succeed(QStringLiteral("sendText"));
  store->holdStoreNames.clear();
  test::await(controller->send(kChat, drafts, FormattedMessageText::empty()));
  // b.png was stored before its submission failed, so the retry takes up that stored attachment
  // and only c.png is new.
  EXPECT_EQ(store->storedNames, (QStringList{QStringLiteral("a.png"), QStringLiteral("b.png"), QStringLiteral("c.png")}))
      << "nothing is stored twice";
  const QStringList sends = repository->calls.filter(QStringLiteral("sendText"));
  // The calls are a.png, b.png failing, b.png again and c.png. Equal records at 1 and 2 mean the
  // retry used the same client id, so a repeat can be recognised as the same message.
  ASSERT_EQ(sends.size(), 4);
  EXPECT_EQ(sends[2], sends[1]) << "the failed draft is sent again under its id";
  EXPECT_NE(sends[3], sends[1]);
  const QList<ChatMessagePtr> messages = sent();
  ASSERT_EQ(messages.size(), 3);
  for (const ChatMessagePtr& message : messages) {
    // The album id has to last across the two calls, or the retried photos would fall out of the
    // album that a.png began.
    EXPECT_EQ(message->attachment()->albumId(), messages[0]->attachment()->albumId());
  }
  EXPECT_EQ(messages[2]->attachment()->albumIndex(), 2);
  EXPECT_TRUE(controller->drafts()->hasCommitted(drafts));

  // The sender does not keep the drafts alive.
  const std::weak_ptr<const AttachmentDraft> kept = drafts[0];
  // The test's list holds the last strong references, so the weak pointer expires at once unless
  // the sender kept a draft.
  drafts.clear();
  EXPECT_TRUE(kept.expired());
}

TEST_F(DraftSendTest, AVoiceNoteRetriedAfterAFailureKeepsItsClientId) {
  const AttachmentDraftPtr voice = draft(QStringLiteral("voice.m4a"));
  repository->fail(QStringLiteral("sendText"), ChatFailure::unavailable);
  EXPECT_TRUE(test::failsWith<ChatFailureError>(controller->send(kChat, {voice}, FormattedMessageText::empty())));
  EXPECT_TRUE(refreshes.isEmpty()) << "nothing was committed";
  EXPECT_FALSE(controller->drafts()->hasCommitted({voice}));
  EXPECT_TRUE(store->confirmed.isEmpty());

  repository->succeed(QStringLiteral("sendText"));
  // From here the send itself succeeds and only the refresh after it throws. That error must go to
  // the error report and not to the caller, who would take the message for unsent.
  refreshFailure = QStringLiteral("Refresh failed");
  ScopedErrorCapture errors;
  test::await(controller->send(kChat, {voice}, FormattedMessageText::empty()));
  const QStringList sends = repository->calls.filter(QStringLiteral("sendText"));
  ASSERT_EQ(sends.size(), 2);
  EXPECT_EQ(sends[0], sends[1]);
  EXPECT_EQ(store->storedNames.size(), 1);
  ASSERT_EQ(store->confirmed.size(), 1);
  // Confirming takes the attachment out of the store's owned set; one that stays unconfirmed
  // remains there, as the last test shows.
  EXPECT_TRUE(store->owned.isEmpty());
  EXPECT_EQ(refreshes, QStringList{kChat});
  ASSERT_EQ(errors.reports().size(), 1U) << "a failed refresh is reported, the send succeeds";
  EXPECT_EQ(errors.reports()[0].context, QStringLiteral("attachment refresh"));

  // Sent once more: nothing happens.
  test::await(controller->send(kChat, {voice}, FormattedMessageText::empty()));
  EXPECT_EQ(repository->calls.filter(QStringLiteral("sendText")).size(), 2);
}

TEST_F(DraftSendTest, ASenderThatTurnsInactiveWhileStoringSendsNothing) {
  store->holdStores = true;
  QCoro::Task<void> sending = controller->send(kChat, {draft(QStringLiteral("voice.m4a"))}, FormattedMessageText::empty());
  // Waits until the store call is really held. Turning inactive any earlier could end the send
  // before it stored anything, which is another case.
  ASSERT_TRUE(test::processUntil([&] { return store->gates.waiting() == 1; }));
  active = false;
  store->gates.openAll();
  // The send ends without an exception, although its message was not submitted.
  test::await(std::move(sending));
  EXPECT_TRUE(repository->calls.filter(QStringLiteral("sendText")).isEmpty());
  EXPECT_EQ(store->owned.size(), 1) << "stored, left unconfirmed for the collection";
  EXPECT_TRUE(refreshes.isEmpty());
}

}  // namespace
}  // namespace velmo::chats
