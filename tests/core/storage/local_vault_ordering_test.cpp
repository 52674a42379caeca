#include "core/platform/secret_store.h"
#include "core/storage/local_vault.h"
#include "local_vault_test_support.h"

#include <QHash>
#include <QStringList>

#include <gtest/gtest.h>

#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace velmo::storage {
namespace {

using namespace vault_test;

// ---- durability order -----------------------------------------------------------------------------

// The durability steps of a vault's writes, gathered from its worker threads, with paths told as
// "tmp", "root", "account" and record names.
class StepLog {
 public:
  StepLog(QString tmp, const LocalVault& vault, QStringList names) {
    _labels.insert(tmp, QStringLiteral("tmp"));
    _labels.insert(vault.root(), QStringLiteral("root"));
    _labels.insert(vault.accountDirectory(), QStringLiteral("account"));
    for (const QString& name : names) {
      _labels.insert(vault.recordPath(name), name);
      _labels.insert(vault.recordPath(name) + QStringLiteral(".next"), name + QStringLiteral(".next"));
    }
  }
  LocalVault::DurabilityObserver observer() {
    return [this](const LocalVault::DurabilityStep& step) {
      const std::lock_guard<std::mutex> lock(_mutex);
      _steps.append(step);
    };
  }
  // The steps since the last call, as text ("renamed head", "directory synced account", ...).
  QStringList take() {
    const std::lock_guard<std::mutex> lock(_mutex);
    QStringList out;
    for (const LocalVault::DurabilityStep& step : std::exchange(_steps, {})) {
      const QString path = _labels.value(step.path, step.path);
      switch (step.kind) {
        case LocalVault::DurabilityStep::Kind::fileSynced: out.append(QStringLiteral("file synced ") + path); break;
        case LocalVault::DurabilityStep::Kind::renamed: out.append(QStringLiteral("renamed ") + path); break;
        case LocalVault::DurabilityStep::Kind::directorySynced:
          out.append(QStringLiteral("directory synced ") + path);
          break;
      }
    }
    return out;
  }

 private:
  std::mutex _mutex;
  QList<LocalVault::DurabilityStep> _steps;
  QHash<QString, QString> _labels;
};

// What a power loss may leave on a file system without an ordered journal (ext2, ext4 without a
// journal, vfat, exfat): a rename reaches the disk only with a later sync of its directory, and
// renames that none has covered yet may be lost in any combination. A series of writes must never
// let a rename be kept while an earlier one is lost, never rename a file whose bytes were not
// synced, and never return before its last rename is durable. Lists every step that breaks that.
QStringList orderFaults(const QStringList& steps) {
  QStringList faults;
  QStringList synced;
  QStringList pending;  // renames no directory sync has covered yet
  for (const QString& step : steps) {
    if (step.startsWith(QLatin1String("file synced "))) {
      synced.append(step.mid(12));
    } else if (step.startsWith(QLatin1String("renamed "))) {
      const QString name = step.mid(8);
      if (!synced.contains(name + QStringLiteral(".next"))) faults.append(name + QStringLiteral(" renamed unsynced"));
      if (!pending.isEmpty()) faults.append(name + QStringLiteral(" renamed while ") + pending.join(u',') + " may be lost");
      pending.append(name);
    } else if (step == QLatin1String("directory synced account")) {
      pending.clear();
    }
  }
  if (!pending.isEmpty()) faults.append(QStringLiteral("returned while ") + pending.join(u',') + " may be lost");
  return faults;
}

TEST_F(LocalVaultTest, EachRenameIsDurableBeforeTheNextAndANewAccountDirectoryBeforeItsFirstRecord) {
  const auto subject = vault();
  StepLog log(_dir.path(), *subject, {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("head")});
  subject->setDurabilityObserver(log.observer());

  // A new root and a new account directory are each synced into their parent first.
  await(subject->write(QStringLiteral("a"), "a1"));
  EXPECT_EQ(log.take(), (QStringList{"directory synced tmp", "directory synced root", "file synced a.next", "renamed a",
                                     "directory synced account"}));
  // An existing directory is left alone.
  await(subject->write(QStringLiteral("b"), "b1"));
  EXPECT_EQ(log.take(), (QStringList{"file synced b.next", "renamed b", "directory synced account"}));

  // A series: the files are synced together, then every rename is made durable before the next,
  // so the last record (a journal's head) never reaches the disk before those it counts.
  using Records = QList<LocalVault::RecordWrite>;
  await(subject->writeSeries(Records{{QStringLiteral("a"), "a2"}, {QStringLiteral("b"), "b2"}, {QStringLiteral("head"), "h"}}));
  const QStringList series = log.take();
  EXPECT_EQ(orderFaults(series), QStringList()) << series.join(u'\n').toStdString();
  EXPECT_EQ(series.mid(0, 3), (QStringList{"file synced a.next", "file synced b.next", "file synced head.next"}));
  EXPECT_EQ(series.count(QStringLiteral("directory synced account")), 3);
  EXPECT_EQ(await(subject->read(QStringLiteral("head"))), QByteArray("h"));
}

TEST_F(LocalVaultTest, ConcurrentFirstUsesShareOneKeyPerAccountAcrossVaultObjects) {
  // One vault object: both writes wait for one key request.
  {
    _store->hold();
    const auto subject = vault();
    auto first = subject->write(QStringLiteral("a"), "1");
    auto second = subject->write(QStringLiteral("b"), "2");
    test::drainEvents();
    _store->release();
    await(std::move(first));
    await(std::move(second));
    EXPECT_EQ(_store->readCount(), 1);
    EXPECT_EQ(_store->writeCount(), 1);
  }
  // Two vault objects of a new account that both find no key: the second waits for the first and
  // finds its key instead of creating another one over it.
  const QString account = QStringLiteral("carol@example.com");
  _store->hold();
  const auto one = vault(account);
  const auto two = vault(account);
  auto writeOne = one->write(QStringLiteral("one"), "from one");
  auto writeTwo = two->write(QStringLiteral("two"), "from two");
  test::drainEvents();
  _store->release();
  test::processUntil([&] { return !_store->isHeld(); });
  await(std::move(writeOne));
  await(std::move(writeTwo));
  EXPECT_EQ(_store->writeCount(), 2) << "one key for each of the two accounts";
  const auto later = vault(account);
  EXPECT_EQ(await(later->read(QStringLiteral("one"))), QByteArray("from one"));
  EXPECT_EQ(await(later->read(QStringLiteral("two"))), QByteArray("from two"));
}

TEST_F(LocalVaultTest, AFailedKeyRequestIsRetriedByTheNextOperation) {
  const auto subject = vault();
  _store->setFailure(std::make_exception_ptr(platform::SecretStoreError(QStringLiteral("Access denied"))));
  EXPECT_THROW(await(subject->write(QStringLiteral("a"), "1")), platform::SecretStoreError);
  EXPECT_TRUE(entriesOf(subject->accountDirectory()).isEmpty());
  _store->setFailure(nullptr);
  await(subject->write(QStringLiteral("a"), "1"));
  EXPECT_EQ(await(subject->read(QStringLiteral("a"))), QByteArray("1"));
}

// Two vault objects of one account (an old session still writing, a new one starting) share one
// order for the account's records: every read sees every write asked for before it, and writes of
// one name never share a half-written ".next" file. Another account is not held up.
TEST_F(LocalVaultTest, ReadsAndWritesOfOneAccountRunInCallOrderAcrossVaultObjects) {
  await(vault()->write(QStringLiteral("drafts"), QByteArray("v0")));
  std::shared_ptr<LocalVault> previous = vault();
  std::shared_ptr<LocalVault> next = vault();
  std::shared_ptr<LocalVault> other = vault(QStringLiteral("bo@example.com"));

  QStringList order;
  auto record = [&order](QString step, QCoro::Task<void> task) -> QCoro::Task<void> {
    co_await std::move(task);
    order << step;
  };
  auto readInto = [&order](QString step, QCoro::Task<std::optional<QByteArray>> task) -> QCoro::Task<void> {
    const std::optional<QByteArray> value = co_await std::move(task);
    order << step + QLatin1Char('=') + QString::fromLatin1(value.value_or("none"));
  };
  // Large records keep each write on its worker long enough for the next call to overlap it.
  const QByteArray big(4 * 1024 * 1024, 'x');
  std::vector<QCoro::Task<void>> tasks;
  tasks.push_back(record(QStringLiteral("old write"), previous->write(QStringLiteral("drafts"), big + "1")));
  tasks.push_back(readInto(QStringLiteral("new read"), next->read(QStringLiteral("drafts"))));
  tasks.push_back(record(QStringLiteral("old write 2"), previous->write(QStringLiteral("drafts"), QByteArray("v2"))));
  tasks.push_back(record(QStringLiteral("new write"), next->write(QStringLiteral("drafts"), QByteArray("v3"))));
  tasks.push_back(readInto(QStringLiteral("old read"), previous->read(QStringLiteral("drafts"))));
  tasks.push_back(record(QStringLiteral("delete"), next->delete_(QStringLiteral("drafts"))));
  tasks.push_back(readInto(QStringLiteral("last read"), previous->read(QStringLiteral("drafts"))));
  for (QCoro::Task<void>& task : tasks) await(std::move(task));

  ASSERT_EQ(order.size(), 7);
  EXPECT_EQ(order[0], QStringLiteral("old write"));
  EXPECT_TRUE(order[1].startsWith(QStringLiteral("new read=xxxx")) && order[1].endsWith(u'1')) << order[1].left(20).toStdString();
  EXPECT_EQ(order.mid(2), (QStringList{QStringLiteral("old write 2"), QStringLiteral("new write"),
                                       QStringLiteral("old read=v3"), QStringLiteral("delete"),
                                       QStringLiteral("last read=none")}));

  // Many overlapping writes of one name from both objects: the record always opens afterwards.
  std::vector<QCoro::Task<void>> writes;
  for (int i = 0; i < 8; ++i) {
    std::shared_ptr<LocalVault> writer = i % 2 ? previous : next;
    writes.push_back(writer->write(QStringLiteral("journal"), big + QByteArray::number(i)));
  }
  writes.push_back(other->write(QStringLiteral("journal"), QByteArray("other")));
  for (QCoro::Task<void>& task : writes) await(std::move(task));
  EXPECT_EQ(await(vault()->read(QStringLiteral("journal"))), std::optional<QByteArray>(big + "7"));
  EXPECT_EQ(await(other->read(QStringLiteral("journal"))), std::optional<QByteArray>("other"));
}

}  // namespace
}  // namespace velmo::storage
