/*
 * Follows messages and drafts from the composer through the controllers to the stored records and
 * back after a restart. The tests sign in, act through the timeline and composition controllers,
 * and then compare the state with what the vault holds. Drafts are saved after a debounce on the
 * fake timers, so they reach the vault only when a test advances the time, flushes, or changes the
 * session. Writes and restores finish in the background, which is why many checks poll with
 * processUntil().
 */
#include "stored_chat_state_support.h"

namespace velmo::chats::app_test {
namespace {

const QString kChat = QStringLiteral("irva");  // a demonstration chat

// Shorthands over the fixture's current scope. They look the controllers up on each call, so they
// remain usable after stop() and start(), while a stored controller pointer would belong to the
// old scope.
class StoredChatStateTest : public StoredChatStateFixture {
 protected:
  // What the shell does before the application may be killed: drafts, then the workspace.
  void flushAll() {
    await(compositions()->flushDrafts());
    await(stored()->flush());
  }

  std::shared_ptr<ChatCompositionController> compositions() {
    return scope->read(chatCompositionProvider.controller());
  }
  std::shared_ptr<ChatTimelineController> controller() { return scope->read(chatTimelineProvider(kChat).controller()); }
  ChatSummaryPtr row() { return scope->read(chatCatalogProvider).find(kChat); }
  ChatComposition composition(const QString& chatId = kChat) { return compositions()->read(chatId); }
  void type(const QString& text, const QString& chatId = kChat) { compositions()->updateFormatted(chatId, plain(text)); }
  // The drafts record of an account, read straight from its vault.
  DraftMap draftsOf(const QString& account) {
    // A separate vault object over the same directory and secrets, so the answer comes from what
    // is stored and not from the running state.
    auto vault = std::make_shared<storage::LocalVault>(directory.path() + QStringLiteral("/vault-v1"), secrets, account);
    LocalDraftStore store(storage::PendingVault::ready(vault));
    return await(store.load());
  }
};

TEST_F(StoredChatStateTest, TheRoadOfOneTextMessage) {
  signIn(QStringLiteral("road@example.org"));
  openChat();
  ASSERT_TRUE(stored());

  // Shown at once as a local message, in the conversation and in the chat list.
  type(QStringLiteral("Hello from the road"));
  // Not awaited yet: the checks that follow need the message to be visible before the write has
  // finished.
  auto send = controller()->sendDraft();
  const ChatMessagePtr local = timeline().messages.first();
  EXPECT_TRUE(local->id().startsWith(QStringLiteral("local-")));
  EXPECT_EQ(local->status(), ChatMessageStatus::sending);
  EXPECT_EQ(row()->latestMessageId(), local->id());
  EXPECT_EQ(row()->latestMessageStatus(), ChatMessageStatus::sending);

  // Stored: queued, the list and the shared media follow, the unchanged composer is cleared.
  EXPECT_TRUE(await(std::move(send)));
  settle();
  EXPECT_EQ(timeline().find(local->id())->status(), ChatMessageStatus::queued);
  EXPECT_EQ(row()->latestMessageStatus(), ChatMessageStatus::queued);
  EXPECT_EQ(row()->preview(), QStringLiteral("Hello from the road"));
  // The stored message keeps its local id, so the shared media can be matched by it.
  EXPECT_EQ(media().items.first()->id(), local->id());
  EXPECT_EQ(composition().formatted.text(), QString());

  // A failing repository marks the message failed; a retry sends it under the same id.
  *failWorkspaceWrites = true;
  type(QStringLiteral("Second try"));
  // True although the write fails: the message was accepted into the timeline, and the failure
  // shows in its status and in sendFailure.
  EXPECT_TRUE(await(controller()->sendDraft()));
  const ChatMessagePtr failed = timeline().messages.first();
  EXPECT_EQ(failed->text(), QStringLiteral("Second try"));
  EXPECT_EQ(failed->status(), ChatMessageStatus::failed);
  EXPECT_EQ(timeline().sendFailure, ChatFailure::unavailable);
  EXPECT_EQ(composition().formatted.text(), QStringLiteral("Second try"));
  *failWorkspaceWrites = false;
  // The composer still holds the text of the failed message, so the successful retry clears it.
  await(controller()->retry(failed->id()));
  EXPECT_EQ(timeline().find(failed->id())->status(), ChatMessageStatus::queued);
  EXPECT_EQ(composition().formatted.text(), QString());

  // Text typed while a send runs stays in the composer.
  type(QStringLiteral("Third"));
  auto third = controller()->sendDraft();
  // Typed between the send and its completion. The composer no longer matches what was sent, so it
  // must not be cleared.
  type(QStringLiteral("kept draft"));
  EXPECT_TRUE(await(std::move(third)));
  EXPECT_EQ(composition().formatted.text(), QStringLiteral("kept draft"));

  // After a restart the messages and the draft are back.
  flushAll();
  stop();
  start();
  // The same account has to sign in again, since the vault belongs to the account.
  signIn(QStringLiteral("road@example.org"));
  openChat();
  // The drafts are restored separately from the timeline, so openChat() does not guarantee that
  // they are back.
  EXPECT_TRUE(processUntil([&] { return !compositions()->state().isEmpty(); }));
  const ChatTimelineState restored = timeline();
  ASSERT_TRUE(restored.find(local->id()));
  EXPECT_EQ(restored.find(local->id())->text(), QStringLiteral("Hello from the road"));
  EXPECT_EQ(restored.find(failed->id())->status(), ChatMessageStatus::queued);
  EXPECT_EQ(composition().formatted.text(), QStringLiteral("kept draft"));
  // A restored draft starts at revision 0; it does not count as something the user typed.
  EXPECT_EQ(composition().revision, 0);
}

TEST_F(StoredChatStateTest, RestoredDraftsGiveWayToWhatWasTypedBeforeTheRestoreFinished) {
  signIn(QStringLiteral("drafts@example.org"));
  settle();
  type(QStringLiteral("stored irva"));
  type(QStringLiteral("stored nelya"), QStringLiteral("nelya"));
  // Runs out the debounce, so both drafts are saved in the ordinary way and without a flush.
  timers->advance(DraftPersistence::kDebounceMs);
  ASSERT_TRUE(processUntil([&] { return await(stored()->loadDrafts()).size() == 2; }));
  stop();

  start();
  signIn(QStringLiteral("drafts@example.org"));
  type(QStringLiteral("typed first"));  // before the stored drafts are back
  // Two entries mean that the restore is done: the typed text for one chat and the stored draft
  // for the other.
  EXPECT_TRUE(processUntil([&] { return compositions()->state().size() == 2; }));
  EXPECT_EQ(composition().formatted.text(), QStringLiteral("typed first"));
  EXPECT_EQ(composition(QStringLiteral("nelya")).formatted.text(), QStringLiteral("stored nelya"));
  EXPECT_EQ(composition(QStringLiteral("nelya")).revision, 0);
  // Writes the merged result. The record must then hold the newer text for the first chat without
  // losing the untouched second one.
  await(compositions()->flushDrafts());
  const DraftMap record = await(stored()->loadDrafts());
  EXPECT_EQ(record.value(kChat)->text(), QStringLiteral("typed first"));
  EXPECT_EQ(record.value(QStringLiteral("nelya"))->text(), QStringLiteral("stored nelya"));
}

TEST_F(StoredChatStateTest, ASignOutWithAPendingDraftWritesItToTheOldAccount) {
  signIn(QStringLiteral("first@example.org"));
  settle();
  type(QStringLiteral("not yet saved"));
  // A pending timer shows that the draft is still unsaved. The test does not advance the time
  // afterwards, so the debounce cannot be what saves it.
  ASSERT_GT(timers->pendingCount(), 0);

  signIn(QStringLiteral("second@example.org"));
  settle();
  EXPECT_TRUE(compositions()->state().isEmpty());
  // The old account's draft is written in the background after the switch, so its record is read
  // again until the text appears.
  ASSERT_TRUE(processUntil([&] {
    const std::optional<FormattedMessageText> draft = draftsOf(QStringLiteral("first@example.org")).value(kChat);
    return draft && draft->text() == QStringLiteral("not yet saved");
  }));
  // The draft must not leak into the account that is now signed in.
  EXPECT_TRUE(draftsOf(QStringLiteral("second@example.org")).isEmpty());

  signIn(QStringLiteral("first@example.org"));
  EXPECT_TRUE(processUntil([&] { return !compositions()->state().isEmpty(); }));
  EXPECT_EQ(composition().formatted.text(), QStringLiteral("not yet saved"));
}

}  // namespace
}  // namespace velmo::chats::app_test
