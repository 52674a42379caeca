#pragma once

// A vault in a temporary directory for the paired benchmarks: the benchmark's first argument picks
// the place, 0 a temporary directory on the normal disk (every sync waits for the device), 1
// /dev/shm (syncing is free, so only the code's own cost shows).
#include "core/platform/secret_store.h"
#include "core/storage/local_vault.h"
#include "support/test_support.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <memory>
#include <optional>

namespace velmo::bench {

inline const QString kAccount = QStringLiteral("bench@example.com");

struct BenchVault {
  explicit BenchVault(const benchmark::State& state)
      : dir(state.range(0) ? QTemporaryDir(QStringLiteral("/dev/shm/velmo-bench-XXXXXX")) : QTemporaryDir()),
        secrets(std::make_shared<platform::FakeSecretStore>()),
        vault(std::make_shared<storage::LocalVault>(dir.path() + QStringLiteral("/vault-v1"), secrets, kAccount)) {}

  // The account's key, as the vault stored it on its first write.
  QByteArray key() {
    const std::optional<QString> entry = test::await(secrets->read(vault->keyEntryName()));
    return QByteArray::fromBase64(entry.value().toLatin1());
  }
  QByteArray associated(const QString& name) const { return (kAccount + QLatin1Char(':') + name).toUtf8(); }

  QTemporaryDir dir;
  std::shared_ptr<platform::FakeSecretStore> secrets;
  std::shared_ptr<storage::LocalVault> vault;
};

inline const char* placeOf(const benchmark::State& state) { return state.range(0) ? "tmpfs" : "disk"; }

}  // namespace velmo::bench
