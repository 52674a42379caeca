// Runs inside a private D-Bus session with an unlocked, throwaway gnome-keyring.
#include "core/crypto/crypto.h"
#include "core/platform/secret_store.h"
#include "core/storage/local_vault.h"
#include "support/test_support.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace velmo::storage {
namespace {

TEST(LocalVaultKeyringTest, TheVaultKeyLivesInTheSecretServiceAndOpensRecordsAfterARestart) {
  QTemporaryDir dir;
  const QString root = dir.path() + QStringLiteral("/vault-v1");
  const QString account = QStringLiteral("keyring@example.com");
  const QString entry = QStringLiteral("velmo.local.v1.") + crypto::hashedName(account);
  {
    LocalVault vault(root, std::make_shared<platform::PlatformSecretStore>(QStringLiteral("VelmoVaultTests")), account);
    EXPECT_EQ(vault.keyEntryName(), entry);
    test::await(vault.write(QStringLiteral("workspace:v2:head"), "head"));
  }
  // A restart: new store and vault objects, the same service, entry and files.
  auto store = std::make_shared<platform::PlatformSecretStore>(QStringLiteral("VelmoVaultTests"));
  const std::optional<QString> stored = test::await(store->read(entry));
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->size(), 44);
  EXPECT_EQ(QByteArray::fromBase64(stored->toLatin1()).size(), 32);

  LocalVault reopened(root, store, account);
  EXPECT_EQ(test::await(reopened.read(QStringLiteral("workspace:v2:head"))), QByteArray("head"));

  // Without its key the records stay closed: no new key is made over them.
  test::await(store->remove(entry));
  LocalVault keyless(root, store, account);
  EXPECT_THROW(test::await(keyless.read(QStringLiteral("workspace:v2:head"))), FormatError);
  EXPECT_EQ(test::await(store->read(entry)), std::nullopt);
}

}  // namespace
}  // namespace velmo::storage
