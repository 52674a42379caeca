#include "chat_state_test_support.h"

#include "core/platform/directories.h"
#include "core/platform/secret_store.h"
#include "core/state/override.h"
#include "core/state/provider_scope.h"
#include "core/state/ref.h"
#include "core/state/subscription.h"
#include "core/storage/local_vault.h"
#include "core/storage/storage_providers.h"
#include "features/chats/data/stored_chat_repository.h"

#include <QTemporaryDir>

namespace velmo::chats::app_test {
namespace {

const QString kChat = QStringLiteral("irva");  // a demonstration chat

// A real vault whose workspace writes can be made to fail.
class SwitchableVault final : public storage::LocalVault {
 public:
  SwitchableVault(QString root, std::shared_ptr<platform::SecretStore> secrets, QString accountId,
                  std::shared_ptr<bool> failWorkspaceWrites)
      : LocalVault(std::move(root), std::move(secrets), std::move(accountId)), _fail(std::move(failWorkspaceWrites)) {}

  QCoro::Task<void> write(QString name, QByteArray plaintext) override {
    if (*_fail && name.startsWith(QStringLiteral("workspace"))) throw FileSystemError(QStringLiteral("Disk full"));
    co_await LocalVault::write(name, std::move(plaintext));
  }
  QCoro::Task<void> writeSeries(QList<RecordWrite> records) override {
    co_return co_await writeSeriesOneByOne(std::move(records));
  }

 private:
  std::shared_ptr<bool> _fail;
};

QCoro::Task<std::shared_ptr<storage::LocalVault>> openVault(state::Ref ref, QString root,
                                                            std::shared_ptr<platform::SecretStore> secrets,
                                                            std::shared_ptr<bool> fail) {
  const ClientSessionPtr session = ref.watch(sessionControllerProvider);
  if (!session) throw StateError(QStringLiteral("A local account is required"));
  co_return std::make_shared<SwitchableVault>(root, secrets, session->accountId(), fail);
}

// The chat state over the real stored repository, on a vault in a temporary directory that
// outlives a "restart" (a new root scope).
class StoredChatStateTest : public ::testing::Test {
 protected:
  QTemporaryDir directory;
  std::shared_ptr<platform::FakeSecretStore> secrets = std::make_shared<platform::FakeSecretStore>();
  std::shared_ptr<async::FakeTimers> timers = std::make_shared<async::FakeTimers>();
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(testNow());
  std::shared_ptr<bool> failWorkspaceWrites = std::make_shared<bool>(false);
  std::unique_ptr<state::ProviderScope> scope;
  state::Subscription<ChatTimelineState> timelineWatch;
  state::Subscription<SharedMediaState> mediaWatch;

  void SetUp() override { start(); }
  void TearDown() override { stop(); }

  void start() {
    const QString root = directory.path() + QStringLiteral("/vault-v1");
    auto secretStore = std::static_pointer_cast<platform::SecretStore>(secrets);
    auto fail = failWorkspaceWrites;
    scope = std::make_unique<state::ProviderScope>(std::vector<state::Override>{
        storage::secretStoreProvider.overrideWithValue(secretStore),
        storage::appDirectoriesProvider.overrideWithValue(
            std::make_shared<const platform::FakeDirectories>(directory.path())),
        storage::localVaultProvider.overrideWith(
            [root, secretStore, fail](state::Ref ref) { return openVault(std::move(ref), root, secretStore, fail); }),
        chatTimerServiceProvider.overrideWithValue(timers), chatClockProvider.overrideWithValue(clock)});
  }
  void stop() {
    timelineWatch.reset();
    mediaWatch.reset();
    scope.reset();
    drainEvents(10);
  }
  // What the shell does before the application may be killed: drafts, then the workspace.
  void flushAll() {
    await(compositions()->flushDrafts());
    await(stored()->flush());
  }
  void signIn(const QString& account) {
    scope->read(sessionControllerProvider.controller())
        ->open(ClientProfile(QStringLiteral("Mira")), ClientHistory::examples, account);
    scope->flush();
  }
  void settle() {
    scope->flush();
    drainEvents(10);
    scope->flush();
  }
  void openChat() {
    timelineWatch = scope->subscribe(chatTimelineProvider(kChat), [](const ChatTimelineState&) {});
    mediaWatch = scope->subscribe(sharedMediaProvider(kChat), [](const SharedMediaState&) {});
    ASSERT_TRUE(processUntil([&] { return timeline().loaded && media().loaded; }));
  }

  std::shared_ptr<StoredChatRepository> stored() {
    return std::dynamic_pointer_cast<StoredChatRepository>(scope->read(chatRepositoryProvider));
  }
  std::shared_ptr<ChatCompositionController> compositions() {
    return scope->read(chatCompositionProvider.controller());
  }
  std::shared_ptr<ChatTimelineController> controller() { return scope->read(chatTimelineProvider(kChat).controller()); }
  ChatTimelineState timeline() { return scope->read(chatTimelineProvider(kChat)); }
  SharedMediaState media() { return scope->read(sharedMediaProvider(kChat)); }
  ChatSummaryPtr row() { return scope->read(chatCatalogProvider).find(kChat); }
  ChatComposition composition(const QString& chatId = kChat) { return compositions()->read(chatId); }
  void type(const QString& text, const QString& chatId = kChat) { compositions()->updateFormatted(chatId, plain(text)); }
  // The drafts record of an account, read straight from its vault.
  DraftMap draftsOf(const QString& account) {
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
  EXPECT_EQ(media().items.first()->id(), local->id());
  EXPECT_EQ(composition().formatted.text(), QString());

  // A failing repository marks the message failed; a retry sends it under the same id.
  *failWorkspaceWrites = true;
  type(QStringLiteral("Second try"));
  EXPECT_TRUE(await(controller()->sendDraft()));
  const ChatMessagePtr failed = timeline().messages.first();
  EXPECT_EQ(failed->text(), QStringLiteral("Second try"));
  EXPECT_EQ(failed->status(), ChatMessageStatus::failed);
  EXPECT_EQ(timeline().sendFailure, ChatFailure::unavailable);
  EXPECT_EQ(composition().formatted.text(), QStringLiteral("Second try"));
  *failWorkspaceWrites = false;
  await(controller()->retry(failed->id()));
  EXPECT_EQ(timeline().find(failed->id())->status(), ChatMessageStatus::queued);
  EXPECT_EQ(composition().formatted.text(), QString());

  // Text typed while a send runs stays in the composer.
  type(QStringLiteral("Third"));
  auto third = controller()->sendDraft();
  type(QStringLiteral("kept draft"));
  EXPECT_TRUE(await(std::move(third)));
  EXPECT_EQ(composition().formatted.text(), QStringLiteral("kept draft"));

  // After a restart the messages and the draft are back.
  flushAll();
  stop();
  start();
  signIn(QStringLiteral("road@example.org"));
  openChat();
  EXPECT_TRUE(processUntil([&] { return !compositions()->state().isEmpty(); }));
  const ChatTimelineState restored = timeline();
  ASSERT_TRUE(restored.find(local->id()));
  EXPECT_EQ(restored.find(local->id())->text(), QStringLiteral("Hello from the road"));
  EXPECT_EQ(restored.find(failed->id())->status(), ChatMessageStatus::queued);
  EXPECT_EQ(composition().formatted.text(), QStringLiteral("kept draft"));
  EXPECT_EQ(composition().revision, 0);
}

TEST_F(StoredChatStateTest, RestoredDraftsGiveWayToWhatWasTypedBeforeTheRestoreFinished) {
  signIn(QStringLiteral("drafts@example.org"));
  settle();
  type(QStringLiteral("stored irva"));
  type(QStringLiteral("stored nelya"), QStringLiteral("nelya"));
  timers->advance(DraftPersistence::kDebounceMs);
  ASSERT_TRUE(processUntil([&] { return await(stored()->loadDrafts()).size() == 2; }));
  stop();

  start();
  signIn(QStringLiteral("drafts@example.org"));
  type(QStringLiteral("typed first"));  // before the stored drafts are back
  EXPECT_TRUE(processUntil([&] { return compositions()->state().size() == 2; }));
  EXPECT_EQ(composition().formatted.text(), QStringLiteral("typed first"));
  EXPECT_EQ(composition(QStringLiteral("nelya")).formatted.text(), QStringLiteral("stored nelya"));
  EXPECT_EQ(composition(QStringLiteral("nelya")).revision, 0);
  await(compositions()->flushDrafts());
  const DraftMap record = await(stored()->loadDrafts());
  EXPECT_EQ(record.value(kChat)->text(), QStringLiteral("typed first"));
  EXPECT_EQ(record.value(QStringLiteral("nelya"))->text(), QStringLiteral("stored nelya"));
}

TEST_F(StoredChatStateTest, ASignOutWithAPendingDraftWritesItToTheOldAccount) {
  signIn(QStringLiteral("first@example.org"));
  settle();
  type(QStringLiteral("not yet saved"));
  ASSERT_GT(timers->pendingCount(), 0);

  signIn(QStringLiteral("second@example.org"));
  settle();
  EXPECT_TRUE(compositions()->state().isEmpty());
  ASSERT_TRUE(processUntil([&] {
    const std::optional<FormattedMessageText> draft = draftsOf(QStringLiteral("first@example.org")).value(kChat);
    return draft && draft->text() == QStringLiteral("not yet saved");
  }));
  EXPECT_TRUE(draftsOf(QStringLiteral("second@example.org")).isEmpty());

  signIn(QStringLiteral("first@example.org"));
  EXPECT_TRUE(processUntil([&] { return !compositions()->state().isEmpty(); }));
  EXPECT_EQ(composition().formatted.text(), QStringLiteral("not yet saved"));
}

}  // namespace
}  // namespace velmo::chats::app_test
