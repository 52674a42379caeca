#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QHash>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "core/crypto/crypto.h"
#include "core/platform/secret_store.h"
#include "core/storage/local_vault.h"
#include "core/storage/storage_providers.h"
#include "core/time/date_time.h"
#include "features/chats/data/engine_archive.h"
#include "features/chats/data/workspace_codec.h"
#include "features/chats/domain/chat_failure.h"
#include "features/chats/domain/chat_message.h"
#include "features/chats/domain/chat_records.h"
#include "features/chats/domain/chat_summary.h"
#include "features/chats/domain/directory_records.h"
#include "features/chats/domain/workspace_transaction.h"
#include "support/test_support.h"

namespace velmo::chats::workspace_test {

using velmo::test::await;

// The process "stopped" here: what a crash or power loss looks like to the code above the vault.
class VaultStopped : public VelmoError {
 public:
  VaultStopped() : VelmoError(QStringLiteral("Vault stopped")) {}
};

// A real vault that logs its operations and can fail them on purpose.
class FaultyVault final : public storage::LocalVault {
 public:
  using LocalVault::LocalVault;

  // "write <name>", "delete <name>", "read <name>", "aside <name>" for every operation that
  // succeeded, in order.
  QStringList log;
  // An operation ("write", "read", "delete", "contains", "aside") on a name for which this is true fails with a
  // FileSystemError and changes nothing.
  std::function<bool(const QString& operation, const QString& name)> failWhen;
  // After this many more successful writes, deletes and set-asides, every operation fails with
  // VaultStopped.
  std::optional<int> stopAfter;
  bool stopped() const { return _stopped; }

  // Kill points: every place where a kill -9 (or a crash) can stop the process in the middle of
  // the vault's file work. One before each write, deletion and set-aside starts, and one after
  // each of its durability steps (a temporary file synced, a rename, a directory synced). After
  // `countKillPoints`, the points passed are listed; with `killAt` set, the process stops at that
  // point: the step in progress fails with VaultStopped where it stands (a temporary file stays,
  // a rename is not followed by its directory sync), and nothing of this vault touches the files
  // any more. A series is then written as the vault writes it, in one job.
  void countKillPoints(std::optional<int> killAt = std::nullopt) {
    _kill = std::make_shared<KillPoints>();
    _kill->killAt = killAt;
    _kill->names.insert(accountDirectory(), QStringLiteral("the account directory"));
    setDurabilityObserver([kill = _kill](const DurabilityStep& step) {
      const char* what = step.kind == DurabilityStep::Kind::fileSynced ? "synced "
                         : step.kind == DurabilityStep::Kind::renamed ? "renamed "
                                                                      : "directory synced ";
      QString path = step.path;
      if (path.endsWith(QLatin1String(".next"))) path.chop(5);
      if (kill->pass(QString::fromLatin1(what) + kill->nameOf(path))) throw VaultStopped();
    });
  }
  QStringList killPoints() const { return _kill ? _kill->passedPoints() : QStringList(); }

  QCoro::Task<void> write(QString name, QByteArray plaintext) override {
    check(QStringLiteral("write"), name, true);
    co_await LocalVault::write(name, std::move(plaintext));
    log.append(QStringLiteral("write ") + name);
  }
  QCoro::Task<void> writeSeries(QList<RecordWrite> records) override {
    if (!_kill) co_return co_await writeSeriesOneByOne(std::move(records));
    for (const RecordWrite& record : std::as_const(records)) check(QStringLiteral("write"), record.name, true);
    co_await LocalVault::writeSeries(records);
    for (const RecordWrite& record : std::as_const(records)) log.append(QStringLiteral("write ") + record.name);
  }
  QCoro::Task<std::optional<QByteArray>> read(QString name) override {
    check(QStringLiteral("read"), name, false);
    std::optional<QByteArray> bytes = co_await LocalVault::read(name);
    log.append(QStringLiteral("read ") + name);
    co_return bytes;
  }
  QCoro::Task<QList<QByteArray>> readSeries(QStringList names) override {
    co_return co_await readSeriesOneByOne(std::move(names));
  }
  QCoro::Task<void> delete_(QString name) override {
    check(QStringLiteral("delete"), name, true);
    co_await LocalVault::delete_(name);
    log.append(QStringLiteral("delete ") + name);
  }
  // One deletion after the other, each a point where the process may stop; only the records
  // that were there are logged.
  QCoro::Task<QStringList> deleteSeries(QStringList names) override {
    QStringList existed;
    for (const QString& name : std::as_const(names)) {
      check(QStringLiteral("delete"), name, true);
      const QFileInfo file(recordPath(name));
      const bool there = file.exists() || file.isSymLink();
      co_await LocalVault::delete_(name);
      if (!there) continue;
      log.append(QStringLiteral("delete ") + name);
      existed.append(name);
    }
    co_return existed;
  }
  QCoro::Task<QList<bool>> contains(QStringList names) override {
    for (const QString& name : std::as_const(names)) check(QStringLiteral("contains"), name, false);
    co_return co_await LocalVault::contains(std::move(names));
  }
  QCoro::Task<void> setAside(QString name) override {
    check(QStringLiteral("aside"), name, true);
    co_await LocalVault::setAside(name);
    log.append(QStringLiteral("aside ") + name);
  }

  QStringList writesAndDeletes() const {
    QStringList out;
    for (const QString& entry : log) {
      if (!entry.startsWith(QLatin1String("read "))) out.append(entry);
    }
    return out;
  }

 private:
  struct KillPoints {
    std::mutex mutex;
    QStringList passed;
    QHash<QString, QString> names;  // record path -> record name
    std::optional<int> killAt;
    bool killed = false;

    // True when the point is the one to stop at (and from then on for good).
    bool pass(const QString& label) {
      const std::lock_guard<std::mutex> lock(mutex);
      if (killed) return true;
      passed.append(label);
      killed = killAt && passed.size() - 1 == *killAt;
      return killed;
    }
    QString nameOf(const QString& path) {
      const std::lock_guard<std::mutex> lock(mutex);
      return names.value(path, path.section(QLatin1Char('/'), -1));
    }
    QStringList passedPoints() {
      const std::lock_guard<std::mutex> lock(mutex);
      return passed;
    }
  };

  void check(const QString& operation, const QString& name, bool changes) {
    if (_kill) {
      {
        const std::lock_guard<std::mutex> lock(_kill->mutex);
        _kill->names.insert(recordPath(name), name);
        if (_kill->killed) _stopped = true;
      }
      if (!_stopped && changes && _kill->pass(QStringLiteral("before ") + operation + QLatin1Char(' ') + name)) {
        _stopped = true;
      }
    }
    if (_stopped) throw VaultStopped();
    if (failWhen && failWhen(operation, name)) {
      throw FileSystemError(QStringLiteral("Injected failure"), name);
    }
    if (changes && stopAfter) {
      if (*stopAfter == 0) {
        _stopped = true;
        throw VaultStopped();
      }
      --*stopAfter;
    }
  }
  bool _stopped = false;
  std::shared_ptr<KillPoints> _kill;
};

// A temporary vault root and a fake secret store that outlive the vault objects of one test, so
// that a test can "restart" with new objects over the same files and key.
class VaultFixture {
 public:
  VaultFixture() = default;
  // Below `parent` ("/dev/shm" keeps tests that write many records from waiting for the disk).
  explicit VaultFixture(const QString& parent) : _dir(parent + QStringLiteral("/velmo-test-XXXXXX")) {}
  QString root() const { return _dir.path() + QStringLiteral("/vault-v1"); }
  std::shared_ptr<FaultyVault> vault(const QString& account = QStringLiteral("ana@example.com")) const {
    return std::make_shared<FaultyVault>(root(), _store, account);
  }
  static storage::PendingVault pending(std::shared_ptr<storage::LocalVault> vault) {
    return storage::PendingVault::ready(std::move(vault));
  }
  // Record files in the account directory (temporary files excluded).
  QStringList recordFiles(const QString& account = QStringLiteral("ana@example.com")) const {
    return QDir(root() + QLatin1Char('/') + crypto::hashedName(account))
        .entryList({QStringLiteral("*.bin")}, QDir::Files, QDir::Name);
  }
  const std::shared_ptr<platform::FakeSecretStore>& secretStore() const { return _store; }

 private:
  QTemporaryDir _dir;
  std::shared_ptr<platform::FakeSecretStore> _store = std::make_shared<platform::FakeSecretStore>();
};

// The message of a thrown error, or "no error" / "other: ..." when the type does not match.
template <typename E, typename Fn>
QString errorMessage(Fn&& action) {
  try {
    action();
  } catch (const E& error) {
    return error.message();
  } catch (const std::exception& error) {
    return QStringLiteral("other: ") + QString::fromUtf8(error.what());
  }
  return QStringLiteral("no error");
}

inline std::optional<ChatFailure> failureOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const ChatFailureError& error) {
    return error.failure();
  }
  return std::nullopt;
}

inline DateTime at(int minute) { return DateTime::utc(2024, 5, 10, 9, 0).addSeconds(qint64(minute) * 60); }

inline ChatSummaryPtr chat(const QString& id, DateTime updatedAt = at(0)) {
  ChatSummary::Fields fields;
  fields.id = id;
  fields.name = QStringLiteral("Chat ") + id;
  fields.initials = QStringLiteral("C");
  fields.updatedAt = updatedAt;
  return ChatSummary::create(std::move(fields));
}

inline ChatMessagePtr message(const QString& chatId, const QString& id, DateTime createdAt,
                              ChatMessageStatus status = ChatMessageStatus::sent, bool outgoing = true,
                              MessageAttachmentPtr attachment = nullptr, QString text = QStringLiteral("hello")) {
  ChatMessage::Fields fields;
  fields.id = id;
  fields.chatId = chatId;
  fields.text = std::move(text);
  fields.createdAt = createdAt;
  fields.outgoing = outgoing;
  fields.status = status;
  fields.attachment = std::move(attachment);
  return ChatMessage::create(std::move(fields));
}

inline MessageAttachmentPtr asset(const QString& localId, std::optional<QString> thumbnailId = std::nullopt) {
  MessageAttachment::Fields fields;
  fields.kind = MessageAttachmentKind::image;
  fields.name = localId + QStringLiteral(".png");
  fields.localId = localId;
  fields.thumbnailId = std::move(thumbnailId);
  return MessageAttachment::create(std::move(fields));
}

// A canonical text of an archive for comparisons: every record in its persisted form, in order.
inline QString canonical(const WorkspaceArchive& archive) {
  return QString::fromUtf8(WorkspaceCodec::encodeArchive(archive));
}

}  // namespace velmo::chats::workspace_test
