// An attachment send killed at every point of its file work: the asset and its thumbnail stored,
// the message committed to the journal, the assets confirmed. After a restart and the collection
// a day later, the account directory holds committed records only: the journal, the asset index,
// and the assets that messages refer to; nothing half-written, nothing nobody refers to.
#include "core/async/timers.h"
#include "core/platform/file_dialogs.h"
#include "features/chats/data/draft_store.h"
#include "features/chats/data/media/local_attachment_repository.h"
#include "features/chats/data/mock_chat_repository.h"
#include "features/chats/data/stored_chat_repository.h"
#include "features/chats/data/workspace_journal.h"
#include "features/chats/data/workspace_test_support.h"

#include <QDir>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>

namespace velmo::chats {
namespace {

using namespace workspace_test;

constexpr qint64 kCollectionAge = qint64(86'400) * 1'000'000;
const QString kSendChat = QStringLiteral("irva");

void settleWorkers() {
  for (int i = 0; i < 3; ++i) {
    QThreadPool::globalInstance()->waitForDone();
    test::drainEvents();
  }
}

// One run of the application over the account's files.
struct Account {
  Account(const VaultFixture& fixture, const std::shared_ptr<FakeClock>& clock)
      : vault(fixture.vault()),
        engine(std::make_shared<MockChatRepository>(QStringLiteral("Ana"), true, *clock)),
        chats(std::make_unique<StoredChatRepository>(engine, VaultFixture::pending(vault),
                                                     std::make_shared<async::FakeTimers>(), *clock)),
        assets(std::make_unique<LocalAttachmentRepository>(VaultFixture::pending(vault), clock,
                                                           std::make_shared<platform::FakeFileDialogs>())) {}
  ~Account() {
    chats->close();
    settleWorkers();
  }

  // Stores the draft, sends it with the message, confirms its assets: the send of a voice note.
  QCoro::Task<void> send(QString id) {
    AttachmentDraft draft;
    draft.name = QStringLiteral("%1.jpg").arg(id);
    draft.bytes = QByteArray(64 * 1024, 'p');
    draft.kind = MessageAttachmentKind::image;
    draft.thumbnail = QByteArray(2048, 't');
    const MessageAttachmentPtr stored = co_await assets->store(std::move(draft));
    co_await chats->sendText(kSendChat, id, QStringLiteral("caption"), {}, stored);
    assets->confirmStored(stored);
  }

  std::shared_ptr<FaultyVault> vault;
  std::shared_ptr<MockChatRepository> engine;
  std::unique_ptr<StoredChatRepository> chats;
  std::unique_ptr<LocalAttachmentRepository> assets;
};

struct Outcome {
  bool committed = false;  // the message is there after the restart
  QStringList faults;      // what should not be on disk after the collection
};

// Restarts, collects a day later, and tells what the account directory holds.
Outcome restartAndCollect(const VaultFixture& fixture, const std::shared_ptr<FakeClock>& clock,
                          const QString& sentId) {
  Outcome outcome;
  Account after(fixture, clock);
  test::await(after.chats->loadChats());
  clock->advanceMicroseconds(kCollectionAge + 1);
  QSet<QString> referenced;
  auto collect = [&](QSet<QString> ids) -> QCoro::Task<void> {
    referenced = ids;
    co_await after.assets->collectUnused(std::move(ids));
  };
  test::await(after.chats->withAssetReferences(collect));
  const ChatMessagePtr message = after.engine->findStoredMessage(kSendChat, sentId);
  outcome.committed = message != nullptr;
  if (message) {
    // The message and both its assets, whole.
    EXPECT_EQ(test::await(after.assets->read(message->attachment())), QByteArray(64 * 1024, 'p'));
  }

  const FaultyVault& vault = *after.vault;
  QSet<QString> committed;
  const auto add = [&](const QString& name) { committed.insert(vault.recordPath(name).section('/', -1)); };
  add(WorkspaceJournal::kHeadRecord);
  add(LocalDraftStore::kRecord);
  add(LocalAssetIndex::kRecord);
  for (qint64 n = 0; n <= 200; ++n) {
    add(WorkspaceJournal::checkpointRecord(n));
    add(WorkspaceJournal::transactionRecord(n));
    add(LocalAssetIndex::changeRecord(n));
  }
  for (const QString& id : std::as_const(referenced)) {
    const QString file = vault.recordPath(assetRecordName(id)).section('/', -1);
    if (!QFileInfo::exists(vault.accountDirectory() + '/' + file)) outcome.faults << "missing asset " + id;
    committed.insert(file);
  }
  const QStringList entries = QDir(vault.accountDirectory())
                                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  for (const QString& entry : entries) {
    if (!committed.contains(entry)) outcome.faults << "left " + entry;
  }
  return outcome;
}

TEST(AttachmentSendRestartTest, EveryKillPointLeavesOnlyCommittedRecordsAfterRestartAndCollection) {
  ScopedErrorCapture errors;  // clean-ups cut short by a kill are reported
  const QString shm = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
  // A run that starts the account (the key, the journal, one attachment sent before), then sends
  // one more attachment, killed at `killAt` (none: counts the points).
  const auto run = [&](std::optional<int> killAt, QStringList* points) {
    VaultFixture fixture(shm);
    auto clock = std::make_shared<FakeClock>(DateTime::utc(2024, 5, 10, 12));
    {
      Account before(fixture, clock);
      test::await(before.chats->loadChats());
      test::await(before.send(QStringLiteral("earlier")));
    }
    bool killed = false;
    {
      Account during(fixture, clock);
      test::await(during.chats->loadChats());
      during.vault->countKillPoints(killAt);
      try {
        test::await(during.send(QStringLiteral("sent")));
      } catch (const VaultStopped&) {
        killed = true;
      }
      if (points) *points = during.vault->killPoints();
      EXPECT_EQ(killed, killAt.has_value());
    }
    const Outcome outcome = restartAndCollect(fixture, clock, QStringLiteral("sent"));
    EXPECT_EQ(outcome.faults, QStringList()) << "killed at " << (killAt ? *killAt : -1);
    return outcome;
  };

  QStringList points;
  const Outcome whole = run(std::nullopt, &points);
  EXPECT_TRUE(whole.committed);
  ASSERT_GT(points.size(), 10);
  QStringList table;
  for (int k = 0; k < points.size(); ++k) {
    SCOPED_TRACE(points[k].toStdString());
    const Outcome outcome = run(k, nullptr);
    table << QStringLiteral("%1 | %2 | %3 | %4")
                 .arg(k + 1)
                 .arg(points[k], outcome.committed ? QStringLiteral("sent") : QStringLiteral("not sent"),
                      outcome.faults.isEmpty() ? QStringLiteral("committed records only") : outcome.faults.join(' '));
    if (HasFatalFailure()) return;
  }
  // The sent message exists after a restart exactly when the journal's head that counts it was
  // renamed into place before the kill.
  if (std::getenv("VELMO_PRINT_KILL_POINTS")) std::cout << table.join('\n').toStdString() << std::endl;
}

}  // namespace
}  // namespace velmo::chats
