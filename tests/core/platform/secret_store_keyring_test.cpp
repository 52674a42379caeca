// Runs inside a private D-Bus session with an unlocked, throwaway gnome-keyring.
#include "secret_store_contract.h"

#include <gtest/gtest.h>

namespace velmo::platform {
namespace {

using test_helpers::awaitTask;

TEST(PlatformSecretStoreKeyringTest, KeepsTheContractOfEverySecretStore) {
  PlatformSecretStore store(QStringLiteral("VelmoTests"));
  contract::checkSecretStoreContract(store);
}

TEST(PlatformSecretStoreKeyringTest, ServicesKeepSeparateEntriesUnderTheSameKey) {
  PlatformSecretStore first(QStringLiteral("VelmoTests.first"));
  PlatformSecretStore second(QStringLiteral("VelmoTests.second"));
  const QString key = QStringLiteral("velmo.local.v1.shared");
  awaitTask(first.write(key, QStringLiteral("one")));
  EXPECT_EQ(awaitTask(second.read(key)), std::nullopt);
  awaitTask(second.write(key, QStringLiteral("two")));
  EXPECT_EQ(awaitTask(first.read(key)), QStringLiteral("one"));
  EXPECT_EQ(awaitTask(second.read(key)), QStringLiteral("two"));
  awaitTask(first.remove(key));
  EXPECT_EQ(awaitTask(second.read(key)), QStringLiteral("two"));
  awaitTask(second.remove(key));
}

TEST(PlatformSecretStoreKeyringTest, AValueWrittenByOneStoreObjectIsReadByAnother) {
  // What a restart looks like to the vault: a new store object, the same service and key.
  const QString key = QStringLiteral("velmo.local.v1.restart");
  {
    PlatformSecretStore writer;
    EXPECT_EQ(writer.service(), QStringLiteral("Velmo"));
    awaitTask(writer.write(key, QStringLiteral("kept")));
  }
  PlatformSecretStore reader;
  EXPECT_EQ(awaitTask(reader.read(key)), QStringLiteral("kept"));
  awaitTask(reader.remove(key));
}

}  // namespace
}  // namespace velmo::platform
