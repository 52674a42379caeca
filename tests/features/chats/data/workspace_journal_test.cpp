/*
 * Drives the workspace journal through its life: a baseline checkpoint, numbered transactions, a
 * head record that says which of them count, compaction, and restores that replay them. The tests
 * write through one journal, open another over the same files, and compare what it restores with
 * replayWorkspace applied to the same checkpoint and deltas. Faults are made by stopping or
 * failing the vault between two writes, by storing heads by hand and by changing files directly.
 * One test watches the order in which renames and directory syncs happen, and the last two check
 * the replay itself.
 */
#include "features/chats/data/workspace_journal.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QHash>

#include <algorithm>
#include <mutex>

#include "features/chats/data/mock_chat_repository.h"
#include "features/chats/data/workspace_codec.h"
#include "workspace_journal_test_support.h"

namespace velmo::chats {
namespace {

using namespace journal_test;

TEST_F(WorkspaceJournalTest, ANewVaultGetsABaselineAndThenOneTransactionPerCommit) {
  auto [vault, journal] = open();
  EXPECT_EQ(await(journal->restore()), std::nullopt);
  EXPECT_FALSE(journal->checkpoint());
  // The journal is renamed in the capture because before C++20 a lambda could not capture a
  // structured binding directly.
  EXPECT_EQ(errorMessage<StateError>([&journal = journal] { await(journal->commit(addMessage(1))); }),
            QStringLiteral("A workspace checkpoint must exist before committing"));

  vault->log.clear();
  await(journal->createBaseline(baseArchive()));
  await(journal->createBaseline(WorkspaceArchive()));  // a checkpoint exists: nothing happens
  // The checkpoint goes first: a stop between the two writes then leaves a checkpoint that no head
  // names, and not a head that names a missing one.
  EXPECT_EQ(vault->writesAndDeletes(), (QStringList{QStringLiteral("write workspace:v2:checkpoint:0"),
                                                    QStringLiteral("write workspace:v2:head")}));
  EXPECT_EQ(headText(*vault), QStringLiteral(R"({"version":2,"checkpoint":0,"latest":0,"bytes":0,"cleanup":null})"));

  vault->log.clear();
  await(journal->commit(WorkspaceDelta()));
  EXPECT_TRUE(vault->log.isEmpty()) << "an empty delta writes nothing";

  await(journal->commit(addMessage(1)));
  await(journal->commit(addMessage(2)));
  // The head sums the encoded sizes of the transactions since the checkpoint. The checkpoint's own
  // size is not in it, as the 0 after the baseline shows.
  const qint64 expectedBytes =
      WorkspaceCodec::encodeDelta(addMessage(1)).size() + WorkspaceCodec::encodeDelta(addMessage(2)).size();
  EXPECT_EQ(
      vault->writesAndDeletes(),
      (QStringList{QStringLiteral("write workspace:v2:transaction:1"), QStringLiteral("write workspace:v2:head"),
                   QStringLiteral("write workspace:v2:transaction:2"), QStringLiteral("write workspace:v2:head")}));
  // One head counts both transactions: checkpoint 0 is the starting point and latest 2 means that
  // 1 and 2 are replayed on it.
  EXPECT_EQ(headText(*vault),
            QStringLiteral(R"({"version":2,"checkpoint":0,"latest":2,"bytes":%1,"cleanup":null})").arg(expectedBytes));
  EXPECT_EQ(journal->latest(), 2);
  EXPECT_EQ(journal->bytes(), expectedBytes);

  EXPECT_EQ(restoredText(), canonical(replayWorkspace(baseArchive(), {addMessage(1), addMessage(2)})));
}

// The restore's worker sorts and indexes the histories; the engine, on the event loop, takes them
// over in one step per chat, without touching a message.
TEST_F(WorkspaceJournalTest, ARestoreHandsTheEngineHistoriesIndexedInItsWorker) {
  {
    // The block ends the first journal and its vault, so what follows can come only from the
    // stored records.
    auto [vault, journal] = open();
    WorkspaceArchive base = baseArchive();
    base.messages.append(message(QStringLiteral("c2"), QStringLiteral("x1"), at(5)));
    await(journal->createBaseline(base));
    // Message 2 is committed before message 1, so the transactions are not in order of time and
    // the restore has to place both messages itself.
    await(journal->commit(addMessage(2)));
    await(journal->commit(addMessage(1)));
  }
  auto [vault, journal] = open();
  const std::optional<WorkspaceArchive> restored = await(journal->restore());
  ASSERT_TRUE(restored && restored->histories);
  const MessageHistories& histories = *restored->histories;
  // An unknown chat gives a null history, which becomes an empty list here and so a readable
  // mismatch instead of a crash.
  const auto idsOf = [](const MessageHistory* history) {
    QStringList ids;
    if (history) {
      for (const ChatMessagePtr& m : *history) ids.append(m->id());
    }
    return ids;
  };
  EXPECT_EQ(idsOf(histories.find(QStringLiteral("c1"))), (QStringList{"m2", "m1", "m0"}));
  EXPECT_EQ(idsOf(histories.find(QStringLiteral("c2"))), QStringList{"x1"});
  // Positions count from the newest message: m2 is 0, m1 is 1 and m0 is 2.
  EXPECT_EQ(histories.indexOf(QStringLiteral("c1"), QStringLiteral("m1")), 1);

  MockChatRepository engine;
  engine.restoreArchive(*restored);
  // Equal addresses of the list data prove that the engine shares the list; equal contents would
  // also pass after a copy.
  EXPECT_EQ(engine.histories().find(QStringLiteral("c1"))->constData(), histories.find(QStringLiteral("c1"))->constData())
      << "the engine took the list built in the worker";
  EXPECT_EQ(engine.histories().indexOf(QStringLiteral("c2"), QStringLiteral("x1")), 0);
  EXPECT_EQ(engine.findStoredMessage(QStringLiteral("c1"), QStringLiteral("m1"))->id(), "m1");
}

TEST_F(WorkspaceJournalTest, ACompactionIsDueAfterSixtyFourTransactionsOrOneMebibyte) {
  auto [vault, journal] = open();
  await(journal->createBaseline(baseArchive()));
  // These transactions are small enough for their bytes not to matter, as the check after the 63rd
  // shows, so the 64th makes the compaction due by number alone.
  for (int n = 1; n <= 63; ++n) await(journal->commit(addMessage(n)));
  EXPECT_FALSE(journal->needsMaintenance());
  await(journal->commit(addMessage(64)));
  EXPECT_TRUE(journal->needsMaintenance());

  // One transaction of exactly 1,048,576 bytes makes a compaction due; one byte less does not.
  const qint64 overhead = WorkspaceCodec::encodeDelta(addMessage(1, QString())).size();
  for (const qint64 size : {Journal::kCompactionBytes - 1, Journal::kCompactionBytes}) {
    SCOPED_TRACE(size);
    // A vault of its own lets the byte count start from zero for each size.
    VaultFixture fixture;
    auto other = std::make_shared<Journal>(fixture.vault());
    await(other->createBaseline(baseArchive()));
    // The overhead is the delta's size with an empty text, and each x adds one byte. With an
    // overhead of 300, for example, 1,048,276 letters give exactly 1,048,576 bytes.
    await(other->commit(addMessage(1, QString(size - overhead, QLatin1Char('x')))));
    EXPECT_EQ(other->bytes(), size);
    EXPECT_EQ(other->needsMaintenance(), size == Journal::kCompactionBytes);
  }
}

TEST_F(WorkspaceJournalTest, HeadsAreValidatedBeforeAnythingIsReplayed) {
  // The bounds show in pairs of neighbours. Up to 1,048,576 transactions may follow a checkpoint,
  // and 1,048,577 are refused; a cleanup range has the same limit, so 1 to 1,048,577 passes where
  // 0 to 1,048,577 does not. Record numbers end at 2^53 - 1. Bytes are limited to 67,108,836 per
  // transaction: 1,048,576 times that is the accepted 70,368,714,817,536, while 67,108,837 for a
  // single transaction is refused. With no transactions the bytes must be 0.
  const std::vector<std::pair<QByteArray, QString>> cases = {
      {R"({"version":2,"checkpoint":5,"latest":4,"bytes":0,"cleanup":null})", "Invalid local workspace head"},
      {R"({"version":1,"checkpoint":0,"latest":0,"bytes":0,"cleanup":null})", "Invalid local workspace head"},
      {R"({"checkpoint":0,"latest":0,"bytes":0,"cleanup":null})", "Invalid local workspace head"},
      {R"({"version":2,"checkpoint":"0","latest":0,"bytes":0,"cleanup":null})", "Invalid local workspace head"},
      {R"({"version":2,"checkpoint":0,"latest":0.0,"bytes":0,"cleanup":null})", "Invalid local workspace head"},
      {R"({"version":2,"checkpoint":-1,"latest":0,"bytes":0,"cleanup":null})", "Invalid local workspace head"},
      {R"({"version":2,"checkpoint":0,"latest":0,"bytes":-1,"cleanup":null})", "Invalid local workspace head"},
      {R"({"version":2,"checkpoint":5,"latest":5,"bytes":0,"cleanup":{"checkpoint":5,"through":5}})",
       "Invalid local workspace cleanup range"},
      {R"({"version":2,"checkpoint":5,"latest":5,"bytes":0,"cleanup":{"checkpoint":0,"through":4}})",
       "Invalid local workspace cleanup range"},
      {R"({"version":2,"checkpoint":5,"latest":5,"bytes":0,"cleanup":{"checkpoint":-1,"through":5}})",
       "Invalid local workspace cleanup range"},
      {R"({"version":2,"checkpoint":5,"latest":5,"bytes":0,"cleanup":[0,5]})", "Expected an object"},
      {R"({"version":2,"checkpoint":0,"latest":4,"bytes":0,"cleanup":null})",
       "A committed local workspace record is missing"},
      {R"([])", "Expected an object"},
      {R"({"version":2)", "Malformed JSON"},
      // Numbers the journal can never have written: refused at once, nothing reserved from them,
      // no number overflows and no cleanup loop starts.
      {R"({"version":2,"checkpoint":0,"latest":200000000,"bytes":0,"cleanup":null})", "Invalid local workspace head"},
      {R"({"version":2,"checkpoint":0,"latest":1048577,"bytes":0,"cleanup":null})", "Invalid local workspace head"},
      {R"({"version":2,"checkpoint":9223372036854775807,"latest":9223372036854775807,"bytes":0,"cleanup":null})",
       "Invalid local workspace head"},
      {R"({"version":2,"checkpoint":9007199254740992,"latest":9007199254740992,"bytes":0,"cleanup":null})",
       "Invalid local workspace head"},
      {R"({"version":2,"checkpoint":0,"latest":18446744073709551615,"bytes":0,"cleanup":null})",
       "Invalid local workspace head"},
      {R"({"version":2,"checkpoint":3,"latest":3,"bytes":1,"cleanup":null})", "Invalid local workspace head"},
      {R"({"version":2,"checkpoint":0,"latest":1,"bytes":67108837,"cleanup":null})", "Invalid local workspace head"},
      {R"({"version":2,"checkpoint":1000000000000,"latest":1000000000000,"bytes":0,)"
       R"("cleanup":{"checkpoint":0,"through":1000000000000}})",
       "Invalid local workspace cleanup range"},
      {R"({"version":2,"checkpoint":1048577,"latest":1048577,"bytes":0,"cleanup":{"checkpoint":0,"through":1048577}})",
       "Invalid local workspace cleanup range"},
      // The largest numbers it can have written pass the head rules.
      {R"({"version":2,"checkpoint":0,"latest":1048576,"bytes":70368714817536,"cleanup":null})",
       "A committed local workspace record is missing"},
      {R"({"version":2,"checkpoint":9007199254740991,"latest":9007199254740991,"bytes":0,"cleanup":null})",
       "A committed local workspace record is missing"},
      {R"({"version":2,"checkpoint":1048577,"latest":1048577,"bytes":0,"cleanup":{"checkpoint":1,"through":1048577}})",
       "A committed local workspace record is missing"},
  };
  // A head that passes the rules still fails here, because its vault holds no other record. The
  // message about a missing record therefore marks the accepted heads, and the log is checked only
  // for the others.
  for (const auto& [head, expected] : cases) {
    SCOPED_TRACE(head.toStdString());
    VaultFixture fixture;
    auto vault = fixture.vault();
    await(vault->write(Journal::kHeadRecord, head));
    // Forgets the write that set up the head, so the log holds only what the restore does.
    vault->log.clear();
    Journal journal(vault);
    EXPECT_EQ(errorMessage<FormatError>([&] { await(journal.restore()); }), expected);
    if (expected != QStringLiteral("A committed local workspace record is missing")) {
      EXPECT_EQ(vault->log, QStringList{QStringLiteral("read workspace:v2:head")}) << "a bad head touches nothing else";
    }
  }

  // The head's numbers are taken as soon as they are valid.
  VaultFixture fixture;
  auto vault = fixture.vault();
  await(vault->write(Journal::kHeadRecord,
                     R"({"version":2,"checkpoint":5,"latest":7,"bytes":12,"cleanup":{"checkpoint":5,"through":5}})"));
  Journal journal(vault);
  // The cleanup from 5 through 5 is what fails, since it would delete the checkpoint in use. The
  // three numbers were taken before that check, so they stay in the journal although the restore
  // throws.
  EXPECT_THROW(await(journal.restore()), FormatError);
  EXPECT_EQ(journal.checkpoint(), 5);
  EXPECT_EQ(journal.latest(), 7);
  EXPECT_EQ(journal.bytes(), 12);
}

TEST_F(WorkspaceJournalTest, ACommitNeverWritesAHeadThatARestoreWouldRefuse) {
  // A restore takes valid numbers before it reads the records, which puts the journal at its bounds.
  const QByteArray heads[] = {
      R"({"version":2,"checkpoint":0,"latest":1048576,"bytes":0,"cleanup":null})",
      R"({"version":2,"checkpoint":9007199254740991,"latest":9007199254740991,"bytes":0,"cleanup":null})",
  };
  // One more commit would make the latest number 1,048,577 in the first case and 2^53 in the
  // second, and the test above shows that a restore refuses a head with either.
  for (const QByteArray& head : heads) {
    SCOPED_TRACE(head.toStdString());
    VaultFixture fixture;
    auto vault = fixture.vault();
    await(vault->write(Journal::kHeadRecord, head));
    Journal journal(vault);
    EXPECT_THROW(await(journal.restore()), FormatError);
    vault->log.clear();
    // The refusal comes before the transaction is written. Otherwise a record would be left that
    // no valid head could count.
    EXPECT_EQ(errorMessage<StateError>([&] { await(journal.commit(addMessage(1))); }),
              QStringLiteral("The local workspace journal must be compacted first"));
    EXPECT_TRUE(vault->log.isEmpty());
    EXPECT_EQ(headText(*vault), QString::fromUtf8(head));
  }
}

TEST_F(WorkspaceJournalTest, AMissingCommittedRecordFailsTheWholeRestore) {
  auto [vault, journal] = open();
  await(journal->createBaseline(baseArchive()));
  // Transaction 4 follows the one deleted first, so the gap lies in the middle: the restore must
  // fail as a whole and not settle for transactions 1 and 2.
  for (int n = 1; n <= 4; ++n) await(journal->commit(addMessage(n)));
  for (const QString& record : {Journal::transactionRecord(3), Journal::checkpointRecord(0)}) {
    SCOPED_TRACE(record.toStdString());
    await(vault->delete_(record));
    auto [fresh, restarted] = open();
    EXPECT_EQ(errorMessage<FormatError>([&restarted = restarted] { await(restarted->restore()); }),
              QStringLiteral("A committed local workspace record is missing"));
  }
}

TEST_F(WorkspaceJournalTest, ALegacyRecordIsRestoredAndKeptUntilTheFirstCleanup) {
  auto [vault, journal] = open();
  // Builds the older form from the current one: version 1, without read cursors or operations. The
  // restored archive must equal the base, so the absent members have to be read as empty.
  json::Json legacy = WorkspaceCodec::archive(baseArchive());
  legacy["version"] = 1;
  legacy.erase("readCursors");
  legacy.erase("operations");
  await(vault->write(Journal::kLegacyRecord, json::encode(legacy)));

  const auto restored = await(journal->restore());
  ASSERT_TRUE(restored);
  EXPECT_EQ(canonical(*restored), canonical(baseArchive()));
  EXPECT_FALSE(journal->checkpoint()) << "the next write creates the baseline";

  await(journal->createBaseline(*restored));
  EXPECT_EQ(journal->checkpoint(), 0);
  // The 64 commits make a compaction due, and its cleanup is what removes the legacy record.
  for (int n = 1; n <= 64; ++n) await(journal->commit(addMessage(n)));
  EXPECT_TRUE(await(vault->read(Journal::kLegacyRecord)).has_value());
  vault->log.clear();
  await(journal->compact(baseArchive()));
  // The list is searched for a whole entry, so deleting a record whose name merely starts with
  // "workspace" would not satisfy this.
  EXPECT_TRUE(vault->log.contains(QStringLiteral("delete workspace")));
  EXPECT_FALSE(await(vault->read(Journal::kLegacyRecord)).has_value());
}

TEST_F(WorkspaceJournalTest, AStopBetweenARecordAndItsHeadRestoresTheStateBefore) {
  // A transaction without its head.
  {
    auto [vault, journal] = open();
    await(journal->createBaseline(baseArchive()));
    await(journal->commit(addMessage(1)));
    // One more write goes through and the next one throws: transaction 2 is stored, and the head
    // still says 1.
    vault->stopAfter = 1;
    EXPECT_THROW(await(journal->commit(addMessage(2))), VaultStopped);
    EXPECT_EQ(journal->latest(), 1) << "the state changes only after the head";
  }
  EXPECT_EQ(restoredText(), canonical(replayWorkspace(baseArchive(), {addMessage(1)})));
  {
    // The orphaned transaction 2 is overwritten by the next commit of that number.
    auto [vault, journal] = open();
    // The restore takes the latest number from the head, which is 1, so the next commit gets
    // number 2 again.
    await(journal->restore());
    await(journal->commit(addMessage(3)));
    EXPECT_EQ(journal->latest(), 2);
  }
  EXPECT_EQ(restoredText(), canonical(replayWorkspace(baseArchive(), {addMessage(1), addMessage(3)})));

  // A checkpoint without its head: the old checkpoint and its transactions stay current.
  QList<WorkspaceDelta> deltas{addMessage(1), addMessage(3)};
  {
    auto [vault, journal] = open();
    await(journal->restore());
    for (int n = 4; n <= 70; ++n) {
      deltas.append(addMessage(n));
      await(journal->commit(addMessage(n)));
    }
    // The new checkpoint is the one write that succeeds. The journal must go on naming checkpoint
    // 0 in memory too, as the head on disk does.
    vault->stopAfter = 1;
    EXPECT_THROW(await(journal->compact(replayWorkspace(baseArchive(), deltas))), VaultStopped);
    EXPECT_EQ(journal->checkpoint(), 0);
  }
  EXPECT_EQ(restoredText(), canonical(replayWorkspace(baseArchive(), deltas)));
  auto [vault, journal] = open();
  await(journal->restore());
  EXPECT_EQ(journal->checkpoint(), 0);
  // Two transactions and the 67 for messages 4 to 70 make 69.
  EXPECT_EQ(journal->latest(), 69);

  // A write that fails leaves the numbers as they were and no record behind.
  const QStringList filesBefore = _fixture.recordFiles();
  // Unlike a stop, this fails a single operation, the write of the next transaction, and the vault
  // goes on working.
  vault->failWhen = [](const QString& operation, const QString& name) {
    return operation == QLatin1String("write") && name == Journal::transactionRecord(70);
  };
  EXPECT_THROW(await(journal->commit(addMessage(99))), FileSystemError);
  // The number is not used up by the failure: the next commit would be transaction 70 again.
  EXPECT_EQ(journal->latest(), 69);
  EXPECT_EQ(_fixture.recordFiles(), filesBefore);
}

// Written through the real vault's series (the logging double writes one record at a time). On a
// file system that writes directory entries back in any order (ext2, ext4 without a journal, vfat,
// exfat) a rename is on disk only once its directory was synced after it; a head that got there
// before the record it counts would name a record that is missing, or an older attempt's.
TEST_F(WorkspaceJournalTest, AHeadReachesTheDiskOnlyAfterEveryRecordItCounts) {
  const QString account = QStringLiteral("ana@example.com");
  auto vault = std::make_shared<storage::LocalVault>(_fixture.root(), _fixture.secretStore(), account);
  // Steps report file paths, so this table turns them back into record names. Numbers up to 70
  // cover the 65 transactions and the checkpoints 0 and 64 written below.
  QHash<QString, QString> names;  // record path → record name
  names.insert(vault->recordPath(Journal::kHeadRecord), Journal::kHeadRecord);
  for (int n = 0; n <= 70; ++n) {
    names.insert(vault->recordPath(Journal::checkpointRecord(n)), Journal::checkpointRecord(n));
    names.insert(vault->recordPath(Journal::transactionRecord(n)), Journal::transactionRecord(n));
  }
  struct Steps {
    std::mutex mutex;
    QList<storage::LocalVault::DurabilityStep> list;
  };
  // Observer and test share the steps through a pointer, so they live as long as the vault can
  // call the observer. The mutex allows those calls to come from another thread.
  auto steps = std::make_shared<Steps>();
  vault->setDurabilityObserver([steps](const storage::LocalVault::DurabilityStep& step) {
    const std::lock_guard<std::mutex> lock(steps->mutex);
    steps->list.append(step);
  });
  QStringList faults;
  // Goes through the steps of one operation in order. Transaction 1 renamed, directory synced,
  // head renamed, directory synced gives no fault; without the first sync the head is renamed
  // while transaction 1 is pending, and that is recorded.
  const auto check = [&](const QString& operation) {
    const std::lock_guard<std::mutex> lock(steps->mutex);
    QStringList pending;  // renamed, but no sync of the directory since
    // Taking the list out empties it, so the next check sees only the steps of its own operation.
    for (const storage::LocalVault::DurabilityStep& step : std::exchange(steps->list, {})) {
      if (step.kind == storage::LocalVault::DurabilityStep::Kind::renamed) {
        // A path that is not in the table is reported as it stands.
        const QString name = names.value(step.path, step.path);
        if (name == Journal::kHeadRecord && !pending.isEmpty()) {
          faults.append(operation + QStringLiteral(": head renamed while ") + pending.join(u',') + " may be lost");
        }
        // The head becomes pending as well: an operation may finish only after its head was synced
        // too.
        pending.append(name);
      } else if (step.kind == storage::LocalVault::DurabilityStep::Kind::directorySynced &&
                 step.path == vault->accountDirectory()) {
        // One sync of the account directory covers all renames made in it before; a sync of
        // another directory does not count.
        pending.clear();
      }
    }
    if (!pending.isEmpty()) faults.append(operation + QStringLiteral(": done while ") + pending.join(u',') + " may be lost");
  };

  Journal journal(vault);
  EXPECT_EQ(await(journal.restore()), std::nullopt);
  await(journal.createBaseline(baseArchive()));
  check(QStringLiteral("baseline"));
  QList<WorkspaceDelta> deltas;
  for (int n = 1; n <= 64; ++n) {
    deltas.append(addMessage(n));
    await(journal.commit(addMessage(n)));
    check(QStringLiteral("commit %1").arg(n));
  }
  await(journal.compact(replayWorkspace(baseArchive(), deltas)));
  check(QStringLiteral("compaction"));
  // Tests that the order still holds once transactions follow a checkpoint other than the
  // baseline.
  await(journal.commit(addMessage(65)));
  check(QStringLiteral("commit after the compaction"));
  // The faults are compared as a list, so a failure prints all of them with the operation each
  // belongs to.
  EXPECT_EQ(faults, QStringList());
}

// The head counts its transactions' bytes. Under a transaction's name stands an earlier attempt
// that was cut short between its two renames and never acknowledged (the user saw it vanish); a
// later commit of that number whose head reached the disk without its record's rename must not
// bring that message back: the restore refuses the record as not the committed one.
TEST_F(WorkspaceJournalTest, ATransactionOtherThanTheOneTheHeadCountsIsRefused) {
  auto [vault, journal] = open();
  await(journal->createBaseline(baseArchive()));
  await(journal->commit(addMessage(1)));
  // Writing the record directly, with no head after it, gives the state of a commit that was cut
  // short.
  await(vault->write(Journal::transactionRecord(2),
                     WorkspaceCodec::encodeDelta(addMessage(2, QStringLiteral("never acknowledged")))));
  const QString path = vault->recordPath(Journal::transactionRecord(2));
  // The file is kept as it is on disk, so that it can be put back later without the vault taking
  // part.
  const QByteArray attempt = fileBytes(path);
  EXPECT_EQ(restoredText(), canonical(replayWorkspace(baseArchive(), {addMessage(1)})));
  {
    auto [again, restarted] = open();
    await(restarted->restore());
    // The head now counts the bytes of this transaction, and its record replaces the first attempt
    // under the same number.
    await(restarted->commit(addMessage(3, QStringLiteral("sent"))));
    EXPECT_EQ(restarted->latest(), 2);
  }
  EXPECT_EQ(restoredText(), canonical(replayWorkspace(baseArchive(), {addMessage(1), addMessage(3, QStringLiteral("sent"))})));

  putFile(path, attempt);  // the head of the second commit, the record of the first attempt
  auto [later, restarted] = open();
  // The numbers in the head still fit, and only the bytes give the record away: the text of the
  // first attempt has 18 characters where "sent" has 4, so the sum differs from the head's.
  EXPECT_EQ(errorMessage<FormatError>([&restarted = restarted] { await(restarted->restore()); }),
            QStringLiteral("A committed local workspace record is missing"));
}

// Without a head, a journal's records are still there: a new baseline would write over them. The
// restore refuses (the records stay for recovery) when transaction 1 exists, as it does in every
// journal from its first commit to its first compaction. A checkpoint 0 alone is what a baseline
// cut short before its head leaves; it holds nothing committed, and a new baseline replaces it.
TEST(WorkspaceJournalHeadTest, AJournalWithoutItsHeadIsRefusedUnlessNothingWasCommitted) {
  // Every entry of the account directory with its link target and bytes.
  const auto entries = [](const VaultFixture& fixture) {
    QStringList out;
    const QDir directory(fixture.root() + QLatin1Char('/') + crypto::hashedName(QStringLiteral("ana@example.com")));
    // QDir::System is needed to list a link whose target does not exist, and one of the cases
    // leaves such a link.
    for (const QFileInfo& entry :
         directory.entryInfoList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name)) {
      // The contents are written as base64 because the stored bytes need not be text.
      out.append(entry.fileName() + QLatin1Char(' ') + entry.symLinkTarget() + QLatin1Char(' ') +
                 QString::fromLatin1(fileBytes(entry.filePath()).toBase64()));
    }
    return out;
  };
  // Removes the file itself and does not ask the vault, as a loss from outside would.
  const auto deleteHead = [](storage::LocalVault& vault) { QFile::remove(vault.recordPath(Journal::kHeadRecord)); };
  struct Case {
    const char* label;
    bool legacy;  // an older single-record workspace is there too
    int commits;
    std::function<void(storage::LocalVault&)> loseHead;
    QString error;  // empty: restored as the legacy record, or as a new workspace
  };
  // What decides is whether transaction 1 exists. After three commits a missing head is an error
  // even if a legacy record could be restored instead; with no commits only checkpoint 0 is there,
  // and the restore goes on.
  const std::vector<Case> cases = {
      {"head deleted", false, 3, deleteHead, QStringLiteral("The local workspace head is missing")},
      {"head deleted, legacy record kept", true, 3, deleteHead, QStringLiteral("The local workspace head is missing")},
      {"a link to nowhere in the head's place", false, 3,
       [](storage::LocalVault& vault) {
         // The old file has to go first, since a link cannot be created over an existing one. The
         // link's target is never made, so the head is present but unreadable, which must not be
         // taken for a head that is absent.
         const QString head = vault.recordPath(Journal::kHeadRecord);
         QFile::remove(head);
         QFile::link(head + QStringLiteral(".gone"), head);
       },
       QStringLiteral("Could not read local storage record")},
      {"a baseline cut short before its head", false, 0, deleteHead, QString()},
      {"a baseline of the legacy record cut short before its head", true, 0, deleteHead, QString()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    VaultFixture fixture;
    {
      auto vault = fixture.vault();
      if (c.legacy) await(vault->write(Journal::kLegacyRecord, WorkspaceCodec::encodeArchive(baseArchive())));
      Journal journal(vault);
      await(journal.createBaseline(baseArchive()));
      for (int n = 1; n <= c.commits; ++n) await(journal.commit(addMessage(n)));
      c.loseHead(*vault);
    }
    // Taken before the second vault is opened, so a change made by opening it would show as well.
    const QStringList before = entries(fixture);
    auto vault = fixture.vault();
    Journal journal(vault);
    if (!c.error.isEmpty()) {
      // The cases fail for different reasons, so the error is caught by the general type and told
      // apart by its message.
      EXPECT_EQ(errorMessage<VelmoError>([&] { await(journal.restore()); }), c.error);
      EXPECT_FALSE(journal.checkpoint()) << "no baseline can follow";
      EXPECT_EQ(entries(fixture), before) << "nothing written, nothing deleted";
      continue;
    }
    const std::optional<WorkspaceArchive> restored = await(journal.restore());
    // Checkpoint 0 is ignored without a head: a value comes back only where the legacy record
    // supplies it.
    EXPECT_EQ(restored.has_value(), c.legacy);
    // Writes over the checkpoint left by the first attempt; the restore below then has to work
    // from the new head.
    await(journal.createBaseline(baseArchive()));
    await(journal.commit(addMessage(1)));
    Journal later(fixture.vault());
    const std::optional<WorkspaceArchive> again = await(later.restore());
    ASSERT_TRUE(again);
    EXPECT_EQ(canonical(*again), canonical(replayWorkspace(baseArchive(), {addMessage(1)})));
  }
}

TEST(WorkspaceReplayTest, AppliesDroppedHistoriesFirstAndSortsMessagesNewestFirst) {
  WorkspaceArchive checkpoint;
  checkpoint.chats = {chat(QStringLiteral("c1")), chat(QStringLiteral("c2")), chat(QStringLiteral("c3"))};
  // Both messages of c2 have the same time, as has the one the delta adds, so only their ids can
  // order them.
  checkpoint.messages = {message(QStringLiteral("c1"), QStringLiteral("a"), at(1)),
                         message(QStringLiteral("c2"), QStringLiteral("b"), at(5)),
                         message(QStringLiteral("c2"), QStringLiteral("a"), at(5))};
  // The same id is deleted in two chats, which shows that dropping a history goes by the chat and
  // not by the message id.
  checkpoint.deleted = {DeletedMessage::create(QStringLiteral("gone"), QStringLiteral("c1"), at(0)),
                        DeletedMessage::create(QStringLiteral("gone"), QStringLiteral("c2"), at(0))};
  checkpoint.readCursors.insert(QStringLiteral("c1"), ChatReadCursor::create(QStringLiteral("a"), at(1)));
  checkpoint.readCursors.insert(QStringLiteral("c2"), ChatReadCursor::create(QStringLiteral("b"), at(5)));

  WorkspaceDelta delta;
  // Dropping the history of c1 takes its message, its deletion note and its read cursor. The chat
  // itself stays and is replaced below.
  delta.removedHistories = {QStringLiteral("c1")};
  delta.messages.insert(messageRecordKey(QStringLiteral("c1"), QStringLiteral("new")),
                        message(QStringLiteral("c1"), QStringLiteral("new"), at(2)));
  delta.messages.insert(messageRecordKey(QStringLiteral("c2"), QStringLiteral("c")),
                        message(QStringLiteral("c2"), QStringLiteral("c"), at(5)));
  const ChatSummaryPtr renamed = chat(QStringLiteral("c1"), at(9));
  delta.chats.insert(QStringLiteral("c1"), renamed);
  // Removing a chat removes only its summary: the messages, the deletion note and the cursor of c2
  // are still in the result.
  delta.chats.insert(QStringLiteral("c2"), nullptr);
  delta.chats.insert(QStringLiteral("c4"), chat(QStringLiteral("c4")));

  const WorkspaceArchive result = replayWorkspace(checkpoint, {delta});
  QStringList order;
  for (const auto& m : result.messages) order.append(m->chatId() + QLatin1Char('/') + m->id());
  EXPECT_EQ(order, (QStringList{QStringLiteral("c2/c"), QStringLiteral("c2/b"), QStringLiteral("c2/a"),
                                QStringLiteral("c1/new")}))
      << "the message added with the dropped history stays; equal times sort by id descending";
  ASSERT_EQ(result.deleted.size(), 1);
  EXPECT_EQ(result.deleted[0]->chatId(), QStringLiteral("c2"));
  EXPECT_EQ(result.readCursors.keys(), std::vector<QString>{QStringLiteral("c2")});
  QStringList chats;
  for (const auto& c : result.chats) chats.append(c->id());
  EXPECT_EQ(chats, (QStringList{QStringLiteral("c1"), QStringLiteral("c3"), QStringLiteral("c4")}))
      << "a replaced chat keeps its place, a new one goes last";
  // The result holds the very object from the delta and not an equal one.
  EXPECT_EQ(result.chats[0], renamed);
}

// A restore replays what this program wrote without keying every message; whatever the records,
// it must give exactly what the general replay gives, histories included.
TEST(WorkspaceReplayTest, ARestoreReplaysAsTheGeneralReplayDoes) {
  const auto c1 = [](const QString& id, int minute) { return message(QStringLiteral("c1"), id, at(minute)); };
  const auto c2 = [](const QString& id, int minute) { return message(QStringLiteral("c2"), id, at(minute)); };
  // Builds the key from the message's own ids, so key and record agree; the misnamed delta goes
  // round this helper to break that.
  const auto add = [](WorkspaceDelta& delta, const ChatMessagePtr& m) {
    delta.messages.insert(messageRecordKey(m->chatId(), m->id()), m);
  };
  // On the sorted checkpoint c (6), a (3), b (2), z (0) this gives b (9), n1 (7), a (3) edited, z
  // (0). Message b has to move from third place to first, and c disappears.
  WorkspaceDelta mixed;  // a new message, an edit, a move in time, a removal
  add(mixed, c1(QStringLiteral("n1"), 7));
  add(mixed, message(QStringLiteral("c1"), QStringLiteral("a"), at(3), ChatMessageStatus::read, false, nullptr,
                     QStringLiteral("edited")));
  add(mixed, c2(QStringLiteral("b"), 9));
  mixed.messages.insert(messageRecordKey(QStringLiteral("c2"), QStringLiteral("c")), nullptr);
  // Applied after the changes above, it leaves b (9) and a (1): the drop takes n1, a and z, and
  // then a returns with its new time.
  WorkspaceDelta dropThenAdd;  // the history of c1 dropped, then one message of it written again
  dropThenAdd.removedHistories = {QStringLiteral("c1")};
  add(dropThenAdd, c1(QStringLiteral("a"), 1));
  WorkspaceDelta misnamed;  // a key that does not name its record
  misnamed.messages.insert(messageRecordKey(QStringLiteral("c1"), QStringLiteral("x")), c2(QStringLiteral("y"), 8));
  // Time and id are equal here, so neither tells the two messages apart; the restore must still
  // order them as the general replay does.
  WorkspaceDelta tie;  // the same id at the same time in another chat
  add(tie, c2(QStringLiteral("a"), 3));

  const QList<ChatMessagePtr> sorted = {c2(QStringLiteral("c"), 6), c1(QStringLiteral("a"), 3),
                                        c2(QStringLiteral("b"), 2), c1(QStringLiteral("z"), 0)};
  const QList<ChatMessagePtr> unsorted = {c1(QStringLiteral("z"), 0), c2(QStringLiteral("c"), 6),
                                          c1(QStringLiteral("a"), 3)};
  // One chat and id with two different times. No transaction touches it, so the outcome depends
  // only on how the checkpoint itself is read.
  const QList<ChatMessagePtr> twice = {c1(QStringLiteral("a"), 5), c1(QStringLiteral("a"), 3)};
  QList<ChatMessagePtr> oldestFirst = sorted;
  std::reverse(oldestFirst.begin(), oldestFirst.end());
  // Unsorted, with the same id at the same time in two chats.
  const QList<ChatMessagePtr> unsortedTie = {c1(QStringLiteral("a"), 3), c1(QStringLiteral("z"), 0),
                                             c2(QStringLiteral("a"), 3)};
  struct Case {
    const char* label;
    QList<ChatMessagePtr> messages;
    QList<WorkspaceDelta> deltas;
  };
  const Case cases[] = {
      {"no transactions", sorted, {}},
      {"changes", sorted, {mixed}},
      {"dropped history", sorted, {mixed, dropThenAdd}},
      {"misnamed record", sorted, {misnamed}},
      {"tie across chats", sorted, {tie}},
      {"unsorted checkpoint", unsorted, {mixed}},
      {"a message stored twice", twice, {}},
      {"a checkpoint stored oldest first", oldestFirst, {mixed, dropThenAdd}},
      {"an unsorted checkpoint with a tie", unsortedTie, {mixed}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const VaultFixture fixture;
    WorkspaceArchive checkpoint = baseArchive();
    // The checkpoint is stored with its messages in the given order, so the unsorted and doubled
    // lists reach the restore as they are.
    checkpoint.messages = c.messages;
    {
      Journal journal(fixture.vault());
      await(journal.createBaseline(checkpoint));
      for (const WorkspaceDelta& delta : c.deltas) await(journal.commit(delta));
    }
    Journal journal(fixture.vault());
    const std::optional<WorkspaceArchive> restored = await(journal.restore());
    ASSERT_TRUE(restored && restored->histories);
    // The general replay works on the objects in memory, while the restore had to read the same
    // records back from the vault.
    const WorkspaceArchive expected = replayWorkspace(checkpoint, c.deltas);
    EXPECT_EQ(canonical(*restored), canonical(expected));
    // The reference histories are built from the finished list of messages, and those of the
    // restore must match them chat by chat.
    const MessageHistories histories = MessageHistories::fromMessages(expected.messages);
    for (const QString& chatId : {QStringLiteral("c1"), QStringLiteral("c2")}) {
      const MessageHistory* want = histories.find(chatId);
      const MessageHistory* got = restored->histories->find(chatId);
      // A chat without messages must lack a history on both sides, as c2 does in the case of the
      // message stored twice. The assertion also protects the dereferences below.
      ASSERT_EQ(bool(got), bool(want)) << chatId.toStdString();
      if (!want) continue;
      // Messages are compared by their encoded text, since the restored ones are other objects
      // than the expected ones. This checks their order and contents together.
      const auto records = [](const MessageHistory& history) {
        QStringList out;
        for (const ChatMessagePtr& m : history) out.append(QString::fromUtf8(json::encode(WorkspaceMessageCodec::message(*m))));
        return out;
      };
      EXPECT_EQ(records(*got), records(*want)) << chatId.toStdString();
    }
  }
}

}  // namespace
}  // namespace velmo::chats
