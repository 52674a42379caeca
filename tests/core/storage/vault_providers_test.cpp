/*
 * Checks that the vault provider follows the session: an error while signed out, a vault after
 * signing in, a different one after signing in again, and the error once more after closing. The
 * secret store and the directories are overridden, so keys stay in a fake and files in a temporary
 * directory. Each session change is followed by scope.flush() before the provider's future is read
 * again.
 */
#include "core/crypto/crypto.h"
#include "core/platform/directories.h"
#include "core/platform/secret_store.h"
#include "core/session/client_session.h"
#include "core/state/async_value.h"
#include "core/state/provider_scope.h"
#include "core/storage/storage_providers.h"
#include "support/test_support.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace velmo::storage {
namespace {

TEST(LocalVaultProviderTest, FollowsTheSessionWithAVaultPerSignIn) {
  QTemporaryDir dir;
  auto store = std::make_shared<platform::FakeSecretStore>();
  auto directories = std::make_shared<const platform::FakeDirectories>(dir.path());
  state::ProviderScope scope({
      secretStoreProvider.overrideWithValue(store),
      appDirectoriesProvider.overrideWithValue(directories),
  });
  auto subscription = scope.subscribe(localVaultProvider, [](const state::AsyncValue<std::shared_ptr<LocalVault>>&) {});

  // Signed out: every reader fails with the state error.
  try {
    test::await(scope.read(localVaultProvider.future()).get());
    ADD_FAILURE() << "a vault without a session";
  } catch (const StateError& error) {
    EXPECT_EQ(error.message(), QStringLiteral("A local account is required"));
  }

  const auto session = scope.read(sessionControllerProvider.controller());
  session->open(ClientProfile(QStringLiteral("Ana")), ClientHistory::empty, QStringLiteral("  Ana@Example.COM "));
  scope.flush();
  const auto first = test::await(scope.read(localVaultProvider.future()).get());
  ASSERT_TRUE(first);
  // The surrounding spaces and the capitals given to open() are gone. Directory, file names and
  // key entry all derive from this id, so another spelling of the address must not lead to a
  // second set of files.
  EXPECT_EQ(first->accountId(), QStringLiteral("ana@example.com"));
  EXPECT_EQ(first->root(), directories->applicationSupportDirectory() + QStringLiteral("/vault-v1"));
  EXPECT_FALSE(QFileInfo::exists(first->root())) << "nothing is created before the vault is used";
  test::await(first->write(QStringLiteral("drafts"), "{}"));
  EXPECT_TRUE(store->entries().contains(QStringLiteral("velmo.local.v1.") + crypto::hashedName(QStringLiteral("ana@example.com"))));

  // Signing in again builds a new vault (with its own key cache) over the same files.
  session->open(ClientProfile(QStringLiteral("Ana")), ClientHistory::empty, QStringLiteral("ana@example.com"));
  scope.flush();
  const auto second = test::await(scope.read(localVaultProvider.future()).get());
  // Compares addresses, which is conclusive because first is still held and its memory cannot have
  // been reused.
  EXPECT_NE(second, first);
  // The new vault has to load the key from the store to open this record.
  EXPECT_EQ(test::await(second->read(QStringLiteral("drafts"))), QByteArray("{}"));

  session->close();
  scope.flush();
  EXPECT_THROW(test::await(scope.read(localVaultProvider.future()).get()), StateError);
}

}  // namespace
}  // namespace velmo::storage
