#pragma once

// What the vault test files share: the fixture (a vault over a temporary directory, with a fake
// secret store) and the file helpers.

#include "core/crypto/crypto.h"
#include "core/platform/secret_store.h"
#include "core/storage/local_vault.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace velmo::storage::vault_test {

using velmo::test::await;

inline const QString kAccount = QStringLiteral("ana@example.com");

inline QByteArray readFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

inline void writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(bytes);
}

// Every entry of a directory, sorted: names only.
inline QStringList entriesOf(const QString& directory) {
  return QDir(directory).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

class LocalVaultTest : public ::testing::Test {
 protected:
  QString root() const { return _dir.path() + QStringLiteral("/vault-v1"); }
  std::shared_ptr<LocalVault> vault(const QString& account = kAccount) const {
    return std::make_shared<LocalVault>(root(), _store, account);
  }
  QString keyText(const QString& account = kAccount) const {
    return _store->entries().value(QStringLiteral("velmo.local.v1.") + crypto::hashedName(account));
  }

  QTemporaryDir _dir;
  std::shared_ptr<platform::FakeSecretStore> _store = std::make_shared<platform::FakeSecretStore>();
};

}  // namespace velmo::storage::vault_test
