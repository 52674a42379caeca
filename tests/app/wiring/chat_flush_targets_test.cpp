#include "core/services/chat_presence.h"
#include "core/services/workspace_flush.h"
#include "app/wiring/chat_flush_targets.h"
#include "core/async/timers.h"
#include "core/platform/directories.h"
#include "core/platform/file_dialogs.h"
#include "core/platform/platform_providers.h"
#include "core/platform/secret_store.h"
#include "core/session/client_session.h"
#include "core/storage/storage_providers.h"
#include "features/chats/application/chat_providers.h"
#include "features/chats/application/chat_services.h"
#include "features/chats/data/media/attachment_repository_provider.h"
#include "features/chats/data/stored_chat_repository.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "support/test_support.h"

namespace velmo::app {
namespace {

using chats::chatRepositoryProvider;

class ChatFlushTargetsTest : public ::testing::Test {
 protected:
  QTemporaryDir directory;
  std::shared_ptr<platform::FakeSecretStore> secrets = std::make_shared<platform::FakeSecretStore>();
  std::shared_ptr<async::FakeTimers> timers = std::make_shared<async::FakeTimers>();
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(DateTime::utc(2024, 6, 1));
  std::unique_ptr<state::ProviderScope> scope;

  void SetUp() override {
    scope = std::make_unique<state::ProviderScope>(std::vector<state::Override>{
        storage::secretStoreProvider.overrideWithValue(secrets),
        storage::appDirectoriesProvider.overrideWithValue(
            std::make_shared<const platform::FakeDirectories>(directory.path())),
        chats::chatTimerServiceProvider.overrideWithValue(timers),
        platform::clockProvider.overrideWithValue(std::shared_ptr<const Clock>(clock)),
        platform::fileDialogsProvider.overrideWithValue(
            std::shared_ptr<platform::FileDialogs>(std::make_shared<platform::FakeFileDialogs>())),
        chatWorkspaceFlushTargetsOverride(),
        hasChatsFromCatalogOverride()});
  }
  void TearDown() override {
    scope.reset();
    test::drainEvents();
  }
  void signIn(const QString& account) {
    scope->read(sessionControllerProvider.controller())
        ->open(ClientProfile(QStringLiteral("Mira")), ClientHistory::examples, account);
    scope->flush();
  }
};

TEST_F(ChatFlushTargetsTest, TargetsFollowTheSessionsStoredRepository) {
  services::WorkspaceFlushTargets anonymous = scope->read(services::workspaceFlushTargetsProvider);
  EXPECT_TRUE(anonymous.drafts);
  EXPECT_FALSE(anonymous.workspace);  // the in-memory engine alone has nothing to write
  test::await(services::flushLocalWorkspace(scope.get()));

  signIn(QStringLiteral("first@example.org"));
  const auto first = scope->read(chatRepositoryProvider);
  ASSERT_TRUE(std::dynamic_pointer_cast<chats::StoredChatRepository>(first));
  EXPECT_TRUE(scope->read(services::workspaceFlushTargetsProvider).workspace);
  EXPECT_EQ(test::await(first->loadChats()).size(), 10);
  test::await(services::flushLocalWorkspace(scope.get()));

  // Another account: the next flush must reach the new repository, never the closed one.
  signIn(QStringLiteral("second@example.org"));
  const auto second = scope->read(chatRepositoryProvider);
  ASSERT_NE(first, second);
  EXPECT_EQ(test::await(second->loadChats()).size(), 10);
  EXPECT_NO_THROW(test::await(services::flushLocalWorkspace(scope.get())));
}

// The sign-out of the settings home followed at once by a sign-in to the same account, with a
// send and a draft debounce still in flight: the sign-out's flush writes both before the session
// closes, the new session restores after the old one has finished, and a restart over the same
// files still opens every record.
TEST_F(ChatFlushTargetsTest, SigningOutAndStraightBackInKeepsTheLastSendAndTheLastDraft) {
  const QString account = QStringLiteral("ana@example.org");
  signIn(account);
  const auto repository = scope->read(chatRepositoryProvider);
  const QList<chats::ChatSummaryPtr> chatList = test::await(repository->loadChats());
  ASSERT_FALSE(chatList.isEmpty());
  const QString chatId = chatList.first()->id();
  auto composition = scope->read(chats::chatCompositionProvider.controller());
  composition->updateFormatted(chatId, chats::FormattedMessageText(QStringLiteral("first draft")));
  timers->advance(300);  // that draft is saved
  test::drainEvents();

  // In flight: a send, and a newer draft whose debounce has not run.
  QCoro::Task<chats::ChatMessagePtr> sending =
      repository->sendText(chatId, QStringLiteral("sent-before-sign-out"), QStringLiteral("see you"), {});
  composition->updateFormatted(chatId, chats::FormattedMessageText(QStringLiteral("last draft")));

  // Sign out as the settings home does (drafts, then the workspace, then close), and straight back in.
  test::await(services::flushLocalWorkspace(scope.get()));
  scope->read(sessionControllerProvider.controller())->close();
  scope->flush();
  signIn(account);
  EXPECT_EQ(test::await(std::move(sending))->id(), QStringLiteral("sent-before-sign-out"));

  auto expectKept = [&](const char* where) {
    SCOPED_TRACE(where);
    const auto current = scope->read(chatRepositoryProvider);
    const chats::MessagePage page = test::await(current->loadMessages(chatId));
    QStringList ids;
    for (const chats::ChatMessagePtr& message : page.messages) ids << message->id();
    EXPECT_TRUE(ids.contains(QStringLiteral("sent-before-sign-out"))) << ids.join(',').toStdString();
    auto drafts = scope->read(chats::chatCompositionProvider.controller());
    EXPECT_TRUE(test::processUntil(
        [&] { return drafts->read(chatId).formatted.text() == QStringLiteral("last draft"); }))
        << drafts->read(chatId).formatted.text().toStdString();
  };
  expectKept("signed straight back in");

  // A restart over the same files: every record opens and holds the same.
  test::await(services::flushLocalWorkspace(scope.get()));
  scope.reset();
  test::drainEvents();
  SetUp();
  signIn(account);
  expectKept("after a restart");
}

// The flush collects the account's assets that no stored message refers to once they are a day
// old; an asset that a sent message carries stays, also across a restart.
TEST_F(ChatFlushTargetsTest, TheFlushCollectsUnreferencedAssetsOfTheAccount) {
  const QString account = QStringLiteral("ana@example.org");
  signIn(account);
  const auto repository = scope->read(chatRepositoryProvider);
  const QString chatId = test::await(repository->loadChats()).first()->id();
  const std::shared_ptr<chats::AttachmentRepository> assets = scope->read(chats::attachmentRepositoryProvider);
  EXPECT_TRUE(scope->read(services::workspaceFlushTargetsProvider).assets);

  auto storeDraft = [&](const char* bytes) {
    chats::AttachmentDraft draft;
    draft.name = QStringLiteral("note.txt");
    draft.bytes = bytes;
    return test::await(assets->store(std::move(draft)));
  };
  const chats::MessageAttachmentPtr sent = storeDraft("sent with a message");
  test::await(repository->sendText(chatId, QStringLiteral("with-attachment"), QString(), {}, sent));
  assets->confirmStored(sent);
  const chats::MessageAttachmentPtr dropped = storeDraft("never sent");
  assets->confirmStored(dropped);

  clock->advanceMicroseconds(qint64(25) * 3600 * 1'000'000);
  test::await(services::flushLocalWorkspace(scope.get()));
  EXPECT_EQ(test::await(assets->read(sent)), QByteArray("sent with a message"));
  EXPECT_TRUE(test::failsWith<FileSystemError>(assets->read(dropped)));

  // A restart: the kept asset is still there under the new session's store.
  scope.reset();
  test::drainEvents();
  SetUp();
  signIn(account);
  const auto restarted = scope->read(chats::attachmentRepositoryProvider);
  EXPECT_NE(restarted, assets);
  EXPECT_EQ(test::await(restarted->read(sent)), QByteArray("sent with a message"));
  test::await(services::flushLocalWorkspace(scope.get()));
  EXPECT_EQ(test::await(restarted->read(sent)), QByteArray("sent with a message"));
}

TEST_F(ChatFlushTargetsTest, HasChatsFollowsTheCatalogOfTheSession) {
  std::optional<bool> latest;
  auto subscription = scope->subscribe(services::hasChatsProvider, [&](bool, bool next) { latest = next; });
  EXPECT_FALSE(subscription.read());

  signIn(QStringLiteral("demo@example.org"));
  EXPECT_TRUE(test::processUntil([&] { return subscription.read(); }));

  scope->read(sessionControllerProvider.controller())->close();
  scope->flush();
  EXPECT_TRUE(test::processUntil([&] { return !subscription.read(); }));
}

}  // namespace
}  // namespace velmo::app
