/*
 * Runs the chat state on a real vault in a temporary directory, with fake secrets, timers and
 * clock. start() builds a root scope whose vault opens for the signed-in account, and stop() ends
 * it. The directory and the secrets belong to the fixture and not to the scope, so stop(), start()
 * and signIn() with the same account act as an application restart. One shared flag makes
 * workspace writes fail on demand in a vault that is already open.
 */
#pragma once

// The chat state over the real stored repository, on a vault in a temporary directory that
// outlives a "restart" (a new root scope).

#include "chat_state_test_support.h"

#include "core/platform/directories.h"
#include "core/platform/secret_store.h"
#include "core/storage/local_vault.h"
#include "core/storage/storage_providers.h"
#include "features/chats/data/stored_chat_repository.h"

#include <QTemporaryDir>
#include <QThreadPool>

namespace velmo::chats::app_test {

// A real vault whose workspace writes can be made to fail.
class SwitchableVault final : public storage::LocalVault {
 public:
  SwitchableVault(QString root, std::shared_ptr<platform::SecretStore> secrets, QString accountId,
                  std::shared_ptr<bool> failWorkspaceWrites)
      : LocalVault(std::move(root), std::move(secrets), std::move(accountId)), _fail(std::move(failWorkspaceWrites)) {}

  // Only records whose name starts with "workspace" fail, so drafts can still be written while the
  // switch is on. As this is a coroutine, the error is thrown where the task is awaited and not at
  // the call.
  QCoro::Task<void> write(QString name, QByteArray plaintext) override {
    if (*_fail && name.startsWith(QStringLiteral("workspace"))) throw FileSystemError(QStringLiteral("Disk full"));
    co_await LocalVault::write(name, std::move(plaintext));
  }
  // Takes the one-by-one path instead of the base class's own series write, because the failure
  // switch sits in write().
  QCoro::Task<void> writeSeries(QList<RecordWrite> records) override {
    co_return co_await writeSeriesOneByOne(std::move(records));
  }

 private:
  // The same bool the fixture holds, so a test can flip it after the vault has been opened.
  std::shared_ptr<bool> _fail;
};

// The stored chat state of the signed-in account, with fake timers and clock; a demonstration
// chat can be opened with its timeline and shared media. Subclasses add overrides of their own.
class StoredChatStateFixture : public ::testing::Test {
 protected:
  static inline const QString kDemoChat = QStringLiteral("irva");

  // Declared first and therefore destroyed last, after the scope and everything that may still
  // have files open in it.
  QTemporaryDir directory;
  // Shared by all scopes of one test, so a restarted scope finds the same secrets along with the
  // same directory.
  std::shared_ptr<platform::FakeSecretStore> secrets = std::make_shared<platform::FakeSecretStore>();
  std::shared_ptr<async::FakeTimers> timers = std::make_shared<async::FakeTimers>();
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(testNow());
  // While true, every workspace write of the vault fails.
  std::shared_ptr<bool> failWorkspaceWrites = std::make_shared<bool>(false);
  std::unique_ptr<state::ProviderScope> scope;
  state::Subscription<ChatTimelineState> timelineWatch;
  state::Subscription<SharedMediaState> mediaWatch;

  void SetUp() override { start(); }
  void TearDown() override { stop(); }

  // Asked again on each start(), so a subclass must return overrides that are also valid after a
  // restart.
  virtual std::vector<state::Override> extraOverrides() { return {}; }

  // Builds a fresh scope without a session. Call stop() before calling it a second time, and
  // signIn() before reading anything that needs the vault.
  void start() {
    const QString root = directory.path() + QStringLiteral("/vault-v1");
    auto secretStore = std::static_pointer_cast<platform::SecretStore>(secrets);
    auto fail = failWorkspaceWrites;
    std::vector<state::Override> overrides{
        storage::secretStoreProvider.overrideWithValue(secretStore),
        storage::appDirectoriesProvider.overrideWithValue(
            std::make_shared<const platform::FakeDirectories>(directory.path())),
        storage::localVaultProvider.overrideWith(
            [root, secretStore, fail](state::Ref ref) { return openVault(std::move(ref), root, secretStore, fail); }),
        chatTimerServiceProvider.overrideWithValue(timers), chatClockProvider.overrideWithValue(clock)};
    for (state::Override& extra : extraOverrides()) overrides.push_back(std::move(extra));
    scope = std::make_unique<state::ProviderScope>(std::move(overrides));
  }
  // Ends the scope and lets whatever of it still runs in workers finish.
  void stop() {
    // The subscriptions are released before the scope they were taken from.
    timelineWatch.reset();
    mediaWatch.reset();
    scope.reset();
    // Waiting and draining alternate because a finished worker can post an event whose handling
    // starts another worker.
    for (int i = 0; i < 3; ++i) {
      QThreadPool::globalInstance()->waitForDone();
      drainEvents(10);
    }
  }
  void signIn(const QString& account) {
    scope->read(sessionControllerProvider.controller())
        ->open(ClientProfile(QStringLiteral("Mira")), ClientHistory::examples, account);
    scope->flush();
  }
  // The first flush carries out pending state changes, and the second carries out those caused by
  // the events delivered in between.
  void settle() {
    scope->flush();
    drainEvents(10);
    scope->flush();
  }
  void openChat() {
    timelineWatch = scope->subscribe(chatTimelineProvider(kDemoChat), [](const ChatTimelineState&) {});
    mediaWatch = scope->subscribe(sharedMediaProvider(kDemoChat), [](const SharedMediaState&) {});
    // A failed ASSERT leaves only this function, and the calling test runs on.
    ASSERT_TRUE(processUntil([&] { return timeline().loaded && media().loaded; }));
  }

  // Null if the scope provides another kind of repository, so check it once before relying on it.
  std::shared_ptr<StoredChatRepository> stored() {
    return std::dynamic_pointer_cast<StoredChatRepository>(scope->read(chatRepositoryProvider));
  }
  ChatTimelineState timeline() { return scope->read(chatTimelineProvider(kDemoChat)); }
  SharedMediaState media() { return scope->read(sharedMediaProvider(kDemoChat)); }

 private:
  // Takes its arguments by value, because a coroutine's frame outlives the call and references
  // could dangle while it is suspended.
  static QCoro::Task<std::shared_ptr<storage::LocalVault>> openVault(state::Ref ref, QString root,
                                                                     std::shared_ptr<platform::SecretStore> secrets,
                                                                     std::shared_ptr<bool> fail) {
    // Watching the session, and not just reading it, opens a new vault when another account signs
    // in.
    const ClientSessionPtr session = ref.watch(sessionControllerProvider);
    if (!session) throw StateError(QStringLiteral("A local account is required"));
    co_return std::make_shared<SwitchableVault>(root, secrets, session->accountId(), fail);
  }
};

}  // namespace velmo::chats::app_test
