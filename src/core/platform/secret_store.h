#pragma once

#include "core/errors/errors.h"

#include <QCoroTask>
#include <QMap>
#include <QObject>
#include <QString>

#include <exception>
#include <optional>

namespace velmo::platform {

// The operating system's secure key storage refused or failed an operation although it is
// reachable (access denied, a locked store that could not be opened, ...). The message is one of
// the fixed texts below; `detail` keeps the storage's own description for diagnostics and never
// holds a secret.
class SecretStoreError : public VelmoError {
 public:
  SecretStoreError(QString message, QString detail = {}) : VelmoError(std::move(message)), _detail(std::move(detail)) {}
  const QString& detail() const noexcept { return _detail; }

 private:
  QString _detail;
};

// Secure storage of short text secrets (such as the vault keys), each under a key inside the
// store's service name. All operations are asynchronous.
//
// When no secure storage is reachable at all, every operation fails with UnsupportedError
// "Secure storage is unavailable"; secrets are never kept anywhere else instead.
class SecretStore {
 public:
  virtual ~SecretStore() = default;

  // The stored text, or none when the key has no entry.
  virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
  // Stores the text, replacing any earlier entry of the key.
  virtual QCoro::Task<void> write(QString key, QString value) = 0;
  // Removes the entry; an absent entry is no error.
  virtual QCoro::Task<void> remove(QString key) = 0;
};

// The Secret Service (libsecret, gnome-keyring, KWallet's bridge, ...) on Linux, the Keychain on
// macOS and the Credential Manager on Windows, through qtkeychain with its defaults and without
// its insecure plain-text fallback.
class PlatformSecretStore final : public SecretStore {
 public:
  explicit PlatformSecretStore(QString service = QStringLiteral("Velmo"));

  const QString& service() const { return _service; }

  QCoro::Task<std::optional<QString>> read(QString key) override;
  QCoro::Task<void> write(QString key, QString value) override;
  QCoro::Task<void> remove(QString key) override;

 private:
  QString _service;
};

// In-memory secure storage for tests. It can fail every operation, and it can hold operations
// back until released, to test callers that overlap.
class FakeSecretStore final : public QObject, public SecretStore {
  Q_OBJECT
 public:
  explicit FakeSecretStore(QObject* parent = nullptr) : QObject(parent) {}

  QCoro::Task<std::optional<QString>> read(QString key) override;
  QCoro::Task<void> write(QString key, QString value) override;
  QCoro::Task<void> remove(QString key) override;

  // Makes every later operation throw `error` (nullptr: work again). The check happens when an
  // operation completes, so a held operation sees the failure set at its release.
  void setFailure(std::exception_ptr error);
  // Makes every later operation throw UnsupportedError "Secure storage is unavailable".
  void setUnavailable(bool unavailable);

  // While held, operations start (and are counted) but complete only after release(), in the
  // order they started. The store must outlive the operations it holds.
  void hold();
  void release();
  bool isHeld() const { return _held; }

  int readCount() const { return _reads; }
  int writeCount() const { return _writes; }
  int removeCount() const { return _removes; }

  // Direct access to the entries, without failures or counting (test set-up and checks).
  const QMap<QString, QString>& entries() const { return _entries; }
  void setEntry(const QString& key, const QString& value) { _entries.insert(key, value); }

 Q_SIGNALS:
  void released();

 private:
  QCoro::Task<void> _pass();

  QMap<QString, QString> _entries;
  std::exception_ptr _failure;
  bool _held = false;
  int _reads = 0;
  int _writes = 0;
  int _removes = 0;
};

}  // namespace velmo::platform
