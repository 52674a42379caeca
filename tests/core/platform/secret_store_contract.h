#pragma once

#include "core/errors/errors.h"
#include "core/platform/secret_store.h"
#include "await_task.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

// What every SecretStore must do, checked against the fake and (under a private keyring) against
// the real Secret Service.
namespace velmo::platform::contract {

inline void checkSecretStoreContract(SecretStore& store) {
  using test_helpers::awaitTask;
  const QString key = QStringLiteral("velmo.local.v1.Zm9vYmFyYmF6cXV4MTIzNDU2Nzg5MGFiY2RlZmdoaWprbA");

  // A missing entry reads as none, and removing it is no error.
  EXPECT_EQ(awaitTask(store.read(key)), std::nullopt);
  EXPECT_NO_THROW(awaitTask(store.remove(key)));

  const QString values[] = {
      QStringLiteral("q83vEjRWeJq8OBIjRWeJq83vEjRWeJq83vEjRWeJq80="),  // a vault key: 44 base64 chars
      QStringLiteral("x"),
      QString::fromUtf8("секрет 🔑 with spaces, commas; and = signs"),
      QStringLiteral("line\nbreak"),
      QString(4096, QLatin1Char('k')),
  };
  for (const QString& value : values) {
    SCOPED_TRACE(value.left(40).toStdString());
    awaitTask(store.write(key, value));  // replaces the previous value each time
    EXPECT_EQ(awaitTask(store.read(key)), value);
  }

  // Entries are independent of each other.
  const QString other = key + QStringLiteral("-other");
  awaitTask(store.write(other, QStringLiteral("second")));
  EXPECT_EQ(awaitTask(store.read(key)), values[std::size(values) - 1]);
  EXPECT_EQ(awaitTask(store.read(other)), QStringLiteral("second"));

  awaitTask(store.remove(key));
  EXPECT_EQ(awaitTask(store.read(key)), std::nullopt);
  EXPECT_EQ(awaitTask(store.read(other)), QStringLiteral("second"));
  EXPECT_NO_THROW(awaitTask(store.remove(key)));

  // A removed entry can be written again.
  awaitTask(store.write(key, QStringLiteral("again")));
  EXPECT_EQ(awaitTask(store.read(key)), QStringLiteral("again"));
  awaitTask(store.remove(key));
  awaitTask(store.remove(other));

  EXPECT_THROW(awaitTask(store.read(QString())), ArgumentError);
  EXPECT_THROW(awaitTask(store.write(QString(), QStringLiteral("x"))), ArgumentError);
  EXPECT_THROW(awaitTask(store.remove(QString())), ArgumentError);
}

}  // namespace velmo::platform::contract
