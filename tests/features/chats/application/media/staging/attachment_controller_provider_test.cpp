/*
 * Drives the attachment controller taken from its provider over a scripted chat repository and a
 * fake attachment store. SetUp signs in, overrides the store and subscribes to the chat's
 * timeline; each test then starts sendPrepared while sendText is held behind a gate. That makes it
 * possible to inspect the timeline, or switch the account, in the middle of a send before the gate
 * is released.
 */
#include "features/chats/application/chat_state_test_support.h"
#include "features/chats/application/media/staging/attachment_staging_providers.h"
#include "features/chats/data/media/attachment_repository_provider.h"
#include "staging_test_support.h"

namespace velmo::chats {
namespace {

using namespace staging_test;
using app_test::await;
using app_test::drainEvents;
using app_test::ScriptedRepository;

const QString kAlpha = QStringLiteral("alpha");

// The controller of the provider over the scripted chat repository of the chat state tests.
class AttachmentControllerProviderTest : public app_test::ChatStateTest {
 protected:
  std::shared_ptr<FakeAttachmentStore> store = std::make_shared<FakeAttachmentStore>();
  state::Subscription<ChatTimelineState> watching;

  void SetUp() override {
    makeScope({attachmentRepositoryProvider.overrideWithValue(std::static_pointer_cast<AttachmentRepository>(store))});
    signIn();
    // The wait below lets the first page arrive, so that load is already over when a test takes
    // its counts.
    watching = scope->subscribe(chatTimelineProvider(kAlpha), [](const ChatTimelineState&) {});
    ASSERT_TRUE(app_test::processUntil([&] { return timelineState(kAlpha).loaded; }));
  }
  void TearDown() override { watching.reset(); }

  // The ids depend only on the position, so staged(4).mid(2) yields media-7-3 and media-7-4, which
  // do not clash with the items of staged(2).
  static QList<StagedAttachment> staged(int count) {
    QList<StagedAttachment> items;
    for (int n = 1; n <= count; ++n) {
      items.append({QStringLiteral("media-7-%1").arg(n), storedAttachment(QStringLiteral("p%1.png").arg(n), 512, n),
                    false});
    }
    return items;
  }
  AttachmentSendPlan planOf(const QList<StagedAttachment>& items, bool grouping = true) {
    return AttachmentSendPlan::create(FormattedMessageText(QStringLiteral("Look")), grouping, items, std::nullopt,
                                      *clock);
  }
};

TEST_F(AttachmentControllerProviderTest, PreparedMessagesShowAtOnceCommitAndRefreshTheChat) {
  const std::shared_ptr<AttachmentController> controller = scope->read(attachmentControllerProvider);
  const QList<StagedAttachment> items = staged(2);
  auto gate = repository().hold(QStringLiteral("sendText"));
  QCoro::Task<void> sending = controller->sendPrepared(kAlpha, planOf(items));
  drainEvents();
  ASSERT_TRUE(timelineState(kAlpha).find(items[0].id)) << "shown at once";
  EXPECT_EQ(timelineState(kAlpha).find(items[0].id)->status(), ChatMessageStatus::sending);
  EXPECT_EQ(timelineState(kAlpha).find(items[0].id)->attachment()->albumIndex(), 0);
  // Both counts are taken while the send is held, so the comparisons below see only loads made
  // after the release.
  const int chatLoads = repository().count(QStringLiteral("loadChats"));
  const int pageLoads = repository().count(QStringLiteral("loadMessages"));

  // The hold is lifted before the gate opens: the second message also calls sendText, and would
  // otherwise wait at a gate that the test does not release.
  repository().unhold(QStringLiteral("sendText"));
  gate->release();
  await(std::move(sending));
  for (const StagedAttachment& item : items) {
    ASSERT_TRUE(timelineState(kAlpha).find(item.id));
    EXPECT_EQ(timelineState(kAlpha).find(item.id)->status(), ChatMessageStatus::local);
  }
  EXPECT_EQ(store->confirmed, (QList<MessageAttachmentPtr>{items[0].attachment, items[1].attachment}));
  EXPECT_GT(repository().count(QStringLiteral("loadMessages")), pageLoads) << "the timeline was refreshed";
  EXPECT_GT(repository().count(QStringLiteral("loadChats")), chatLoads) << "so was the chat list";
  EXPECT_FALSE(scope->exists(sharedMediaProvider(kAlpha))) << "an unopened shared-media list is not made";

  // An abandoned preview leaves nothing behind but what was committed.
  const QList<StagedAttachment> more = staged(4).mid(2);
  // The first of the two new messages fails and stays in the timeline, which gives the discard
  // below something to remove.
  repository().fail(QStringLiteral("sendText"), ChatFailure::unavailable);
  EXPECT_TRUE(test::failsWith<ChatFailureError>(controller->sendPrepared(kAlpha, planOf(more))));
  ASSERT_TRUE(timelineState(kAlpha).find(more[0].id));
  // The list mixes a committed id with uncommitted ones; the committed message has to survive.
  controller->discardPreparedMessages(kAlpha, {items[0].id, more[0].id, more[1].id});
  EXPECT_FALSE(timelineState(kAlpha).find(more[0].id));
  EXPECT_TRUE(timelineState(kAlpha).find(items[0].id));
}

TEST_F(AttachmentControllerProviderTest, AnotherAccountStopsTheOldControllerBeforeItsNextMessage) {
  const std::shared_ptr<AttachmentController> controller = scope->read(attachmentControllerProvider);
  // The reference is taken before the account changes, because repository() answers for the new
  // account afterwards and the last checks compare the two.
  ScriptedRepository& first = repository();
  auto gate = first.hold(QStringLiteral("sendText"));
  QCoro::Task<void> sending = controller->sendPrepared(kAlpha, planOf(staged(3), false));
  drainEvents();
  ASSERT_EQ(first.count(QStringLiteral("sendText")), 1);

  signIn(QStringLiteral("Ode"), QStringLiteral("ode@example.org"));
  settle();
  EXPECT_NE(scope->read(attachmentControllerProvider), controller);
  // The held call resumes only after the new controller exists. A count that stays at 1 shows that
  // the second and third message were not submitted.
  gate->release();
  try {
    await(std::move(sending));
  } catch (const ChatFailureError&) {
    // The old timeline may refuse what it no longer shows; either way nothing more is sent.
  }
  EXPECT_EQ(first.count(QStringLiteral("sendText")), 1);
  EXPECT_EQ(repository().count(QStringLiteral("sendText")), 0);
}

}  // namespace
}  // namespace velmo::chats
