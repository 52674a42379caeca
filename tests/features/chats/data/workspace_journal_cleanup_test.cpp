// A journal's cleanups: what a compaction deletes, a cleanup cut short and run again, and what
// lost or cut-short cleanups of earlier runs left behind.
#include "workspace_journal_test_support.h"

#include <QFileInfo>
#include <QHash>

namespace velmo::chats {
namespace {

using namespace journal_test;

TEST_F(WorkspaceJournalTest, CompactionWritesACheckpointOfTheLatestNumberAndDeletesWhatItReplaced) {
  auto [vault, journal] = open();
  await(journal->createBaseline(baseArchive()));
  QList<WorkspaceDelta> deltas;
  for (int n = 1; n <= 70; ++n) {
    deltas.append(addMessage(n));
    await(journal->commit(addMessage(n)));
  }
  const WorkspaceArchive current = replayWorkspace(baseArchive(), deltas);

  // The first deletion fails: the cleanup stays pending in the head, and the failure is only
  // reported.
  vault->log.clear();
  vault->failWhen = [](const QString& operation, const QString&) { return operation == QLatin1String("delete"); };
  {
    ScopedErrorCapture errors;
    await(journal->compact(current));
    ASSERT_EQ(errors.reports().size(), 1u);
    EXPECT_EQ(errors.reports()[0].context, QStringLiteral("workspace cleanup"));
    EXPECT_EQ(errors.reports()[0].message, QStringLiteral("Injected failure"));
  }
  EXPECT_EQ(vault->writesAndDeletes(), (QStringList{QStringLiteral("write workspace:v2:checkpoint:70"),
                                                    QStringLiteral("write workspace:v2:head")}));
  EXPECT_EQ(
      headText(*vault),
      QStringLiteral(R"({"version":2,"checkpoint":70,"latest":70,"bytes":0,"cleanup":{"checkpoint":0,"through":70}})"));
  EXPECT_TRUE(journal->needsMaintenance());
  EXPECT_EQ(journal->cleanup(), (Journal::Cleanup{0, 70}));

  // The next commit continues the numbers and keeps the pending cleanup in its head.
  await(journal->commit(addMessage(71)));
  deltas.append(addMessage(71));
  EXPECT_EQ(
      headText(*vault),
      QStringLiteral(R"({"version":2,"checkpoint":70,"latest":71,"bytes":%1,"cleanup":{"checkpoint":0,"through":70}})")
          .arg(WorkspaceCodec::encodeDelta(addMessage(71)).size()));

  // The retry deletes the old checkpoint and its transactions (the legacy record would go too; the
  // log shows only records that were there), then clears the cleanup; no compaction is due any
  // more.
  vault->failWhen = nullptr;
  vault->log.clear();
  await(journal->compact(replayWorkspace(baseArchive(), deltas)));
  QStringList expected{QStringLiteral("delete workspace:v2:checkpoint:0")};
  expected += transactionWrites(1, 70);
  expected += {QStringLiteral("write workspace:v2:head")};
  EXPECT_EQ(vault->writesAndDeletes(), expected);
  EXPECT_FALSE(journal->needsMaintenance());
  EXPECT_EQ(_fixture.recordFiles().size(), 3) << "head, checkpoint 70 and transaction 71";
  EXPECT_EQ(restoredText(), canonical(replayWorkspace(baseArchive(), deltas)));
}

TEST_F(WorkspaceJournalTest, ARestoreRunsAPendingCleanupAfterReplaying) {
  auto [vault, journal] = open();
  await(journal->createBaseline(baseArchive()));
  QList<WorkspaceDelta> deltas;
  for (int n = 1; n <= 64; ++n) {
    deltas.append(addMessage(n));
    await(journal->commit(addMessage(n)));
  }
  // Stopped before any deletion.
  vault->stopAfter = 2;
  {
    ScopedErrorCapture errors;
    await(journal->compact(replayWorkspace(baseArchive(), deltas)));
    EXPECT_EQ(errors.reports().size(), 1u);
  }
  EXPECT_TRUE(vault->stopped());

  auto [fresh, restarted] = open();
  const auto archive = await(restarted->restore());
  ASSERT_TRUE(archive);
  EXPECT_EQ(canonical(*archive), canonical(replayWorkspace(baseArchive(), deltas)));
  EXPECT_FALSE(restarted->cleanup());
  EXPECT_EQ(_fixture.recordFiles().size(), 2) << "only the head and checkpoint 64 are left";
  EXPECT_EQ(headText(*fresh), QStringLiteral(R"({"version":2,"checkpoint":64,"latest":64,"bytes":0,"cleanup":null})"));
}

// A power loss may keep a head that cleared its cleanup and lose the deletions before it (they
// were on no disk yet), and a compaction cut short between its checkpoint and its head leaves a
// checkpoint no head names. The next cleanup removes both: nothing stays but the current records.
TEST_F(WorkspaceJournalTest, RecordsThatALostCleanupOrACutShortCompactionLeftAreRemovedByTheNextCleanup) {
  auto [vault, journal] = open();
  await(journal->createBaseline(baseArchive()));
  QList<WorkspaceDelta> deltas;
  const auto commitUpTo = [&](std::shared_ptr<Journal> into, int through) {
    for (int n = int(into->latest()) + 1; n <= through; ++n) {
      deltas.append(addMessage(n));
      await(into->commit(addMessage(n)));
    }
  };
  commitUpTo(journal, 70);
  QHash<QString, QByteArray> before;
  const QString directory = vault->accountDirectory();
  for (const QString& name : _fixture.recordFiles()) before.insert(name, fileBytes(directory + '/' + name));
  await(journal->compact(replayWorkspace(baseArchive(), deltas)));
  EXPECT_EQ(_fixture.recordFiles().size(), 2) << "head and checkpoint 70";
  // The deletions of that cleanup are undone: checkpoint 0 and transactions 1 to 70 are back.
  for (auto it = before.cbegin(); it != before.cend(); ++it) {
    if (!QFileInfo::exists(directory + '/' + it.key())) putFile(directory + '/' + it.key(), it.value());
  }
  ASSERT_EQ(_fixture.recordFiles().size(), 73);

  // A restart over those files: 64 more sends, then a compaction cut short after its checkpoint.
  auto [second, restarted] = open();
  ASSERT_TRUE(await(restarted->restore()));
  commitUpTo(restarted, 134);
  second->stopAfter = 1;
  EXPECT_THROW(await(restarted->compact(replayWorkspace(baseArchive(), deltas))), VaultStopped);
  ASSERT_TRUE(second->stopped());

  // Another restart, one more send and the compaction that follows.
  auto [third, again] = open();
  ASSERT_TRUE(await(again->restore()));
  EXPECT_EQ(again->checkpoint(), 70) << "the cut-short checkpoint is no head's";
  commitUpTo(again, 135);
  await(again->compact(replayWorkspace(baseArchive(), deltas)));
  EXPECT_FALSE(again->needsMaintenance());
  const QStringList expected = {third->recordPath(Journal::kHeadRecord).section('/', -1),
                                third->recordPath(Journal::checkpointRecord(135)).section('/', -1)};
  QStringList left = _fixture.recordFiles();
  EXPECT_EQ(left.size(), 2) << "head and checkpoint 135 only";
  for (const QString& name : expected) EXPECT_TRUE(left.contains(name)) << name.toStdString();
  EXPECT_EQ(restoredText(), canonical(replayWorkspace(baseArchive(), deltas)));
}

}  // namespace
}  // namespace velmo::chats
