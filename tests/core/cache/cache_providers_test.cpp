/*
 * Resolves the cache providers from a scope whose secret store, directories and preferences are
 * fakes, and checks what they deliver. The fixture builds a new scope for each test, and its
 * helpers reach the session and the vault through that scope, so a test signs accounts in and then
 * asks the registry or the policy repository what it sees. Measured bytes are compared with the
 * sizes of record files on disk, and saved policies with the raw text in the fake preferences.
 */
#include "core/cache/cache_providers.h"
#include "core/platform/directories.h"
#include "core/platform/preferences.h"
#include "core/platform/secret_store.h"
#include "core/session/client_session.h"
#include "core/state/override.h"
#include "core/state/provider_scope.h"
#include "core/storage/storage_providers.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace velmo::cache {
namespace {

using test::await;

class CacheProvidersTest : public ::testing::Test {
 protected:
  // Members are destroyed in reverse order, so the directory goes last, after the scope and the
  // fakes that were given its path.
  QTemporaryDir directory;
  std::shared_ptr<platform::FakeSecretStore> secrets = std::make_shared<platform::FakeSecretStore>();
  std::shared_ptr<platform::FakePreferences> preferences = std::make_shared<platform::FakePreferences>();
  std::unique_ptr<state::ProviderScope> scope;

  void SetUp() override {
    ASSERT_TRUE(directory.isValid());
    scope = std::make_unique<state::ProviderScope>(std::vector<state::Override>{
        storage::secretStoreProvider.overrideWithValue(secrets),
        storage::appDirectoriesProvider.overrideWithValue(
            std::make_shared<const platform::FakeDirectories>(directory.path())),
        platform::preferencesProvider.overrideWithValue(std::shared_ptr<platform::Preferences>(preferences))});
  }
  void TearDown() override {
    // The scope goes first and the events are drained after it, so whatever its disposal posted
    // runs while the fakes and the directory still exist.
    scope.reset();
    test::drainEvents();
  }

  std::shared_ptr<SessionController> session() { return scope->read(sessionControllerProvider.controller()); }
  void signIn(const QString& account) {
    session()->open(ClientProfile(QStringLiteral("Mira")), ClientHistory::empty, account);
    scope->flush();
  }
  // Reads the provider at each call, so after a change of account the tests call this again
  // instead of keeping the old pointer.
  std::shared_ptr<storage::LocalVault> vault() { return await(scope->read(storage::localVaultProvider.future()).get()); }
  static qint64 fileSize(const QString& path) { return QFileInfo(path).size(); }
};

TEST_F(CacheProvidersTest, TheLocalDataMeasureFollowsTheSessionOfTheMoment) {
  const std::shared_ptr<CacheRegistry> registry = scope->read(cacheRegistryProvider);
  ASSERT_TRUE(registry);

  // Signed out: nothing to measure, and neither the key storage nor the disk is touched.
  EXPECT_EQ(await(registry->measureLocalData()), 0);
  EXPECT_EQ(secrets->readCount() + secrets->writeCount(), 0);
  EXPECT_FALSE(QDir(directory.path()).exists(QStringLiteral("application-support")));

  signIn(QStringLiteral("mira@example.org"));
  const auto mira = vault();
  await(mira->write(QStringLiteral("drafts"), QByteArray(300, 'd')));
  await(mira->write(QStringLiteral("journal"), QByteArray(5000, 'j')));
  const qint64 miraBytes = fileSize(mira->recordPath(QStringLiteral("drafts"))) +
                           fileSize(mira->recordPath(QStringLiteral("journal")));
  // The payloads are 300 and 5000 bytes, 5300 together. The strict comparison requires stored
  // records to be larger than their bare content, so the expected figure is one of files, not of
  // payloads.
  ASSERT_GT(miraBytes, 5300);
  EXPECT_EQ(await(registry->measureLocalData()), miraBytes);

  // The same registry measures whichever account is signed in when asked.
  signIn(QStringLiteral("nour@example.org"));
  EXPECT_EQ(scope->read(cacheRegistryProvider), registry);
  EXPECT_EQ(await(registry->measureLocalData()), 0);
  await(vault()->write(QStringLiteral("drafts"), QByteArray(10, 'n')));
  EXPECT_EQ(await(registry->measureLocalData()), fileSize(vault()->recordPath(QStringLiteral("drafts"))));

  signIn(QStringLiteral("mira@example.org"));
  EXPECT_EQ(await(registry->measureLocalData()), miraBytes);

  session()->close();
  scope->flush();
  EXPECT_EQ(await(registry->measureLocalData()), 0);
}

TEST_F(CacheProvidersTest, TheRegistryIsDisposedWithItsScope) {
  // The test holds its own reference, so the registry outlives the scope and can still be asked
  // whether it was disposed.
  const std::shared_ptr<CacheRegistry> registry = scope->read(cacheRegistryProvider);
  EXPECT_FALSE(registry->isDisposed());
  scope.reset();
  EXPECT_TRUE(registry->isDisposed());
}

TEST_F(CacheProvidersTest, ThePolicyLivesInThePreferencesOfTheScope) {
  preferences->setValue(QStringLiteral("settings.storage.cache.v1"),
                        QStringLiteral(R"({"version":1,"limit":"large","retention":"day"})"));
  EXPECT_EQ(await(scope->read(cachePolicyRepositoryProvider)->load()),
            (CachePolicy{CacheLimit::large, CacheRetention::day}));
  await(scope->read(cachePolicyRepositoryProvider)->save(CachePolicy{CacheLimit::small, CacheRetention::forever}));
  // The whole string is compared, so the order of the keys and the missing spaces are part of the
  // expected format.
  EXPECT_EQ(preferences->values().value(QStringLiteral("settings.storage.cache.v1")),
            QStringLiteral(R"({"version":1,"limit":"small","retention":"forever"})"));
}

}  // namespace
}  // namespace velmo::cache
