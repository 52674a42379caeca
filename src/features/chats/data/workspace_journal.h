#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "core/storage/local_vault.h"
#include "features/chats/data/engine_archive.h"

namespace velmo::chats {

// The chat workspace of one account as a journal in its vault: one full snapshot (a checkpoint
// holding an archive), the transactions committed since (each holding a delta), and a small head
// record that says which of them are current. A write costs one transaction record and one head;
// from time to time `compact` writes a new checkpoint and deletes what it made obsolete. Restoring
// replays the transactions over the checkpoint. The single-record layout of older versions (the
// legacy "workspace" record) is still read.
//
// Records (numbers in decimal):
//   "workspace:v2:head"               {"version": 2, "checkpoint": c, "latest": l, "bytes": b,
//                                      "cleanup": null | {"checkpoint": old c, "through": c}}
//   "workspace:v2:checkpoint:" + n    an archive
//   "workspace:v2:transaction:" + n   a delta
//   "workspace"                       legacy archive, read only without a head
//
// Every record is written before the head that counts it, and the in-memory state changes only
// after that head was written, so a stop at any point restores the last committed state. The
// journal has no lock: its one user calls it one operation at a time. Archives and deltas are
// coded (and replayed) in background workers, but for deltas of a few records, which are coded on
// the calling thread like the head.
class WorkspaceJournal {
 public:
  static inline const QString kHeadRecord = QStringLiteral("workspace:v2:head");
  static inline const QString kLegacyRecord = QStringLiteral("workspace");
  static QString checkpointRecord(qint64 number);
  static QString transactionRecord(qint64 number);

  // A compaction is due from this many transactions, or this many transaction bytes, since the
  // checkpoint.
  static constexpr qint64 kCompactionTransactions = 64;
  static constexpr qint64 kCompactionBytes = 1'048'576;

  // What a head this journal wrote can hold. Record numbers grow by one per commit and never come
  // near kMaxRecordNumber. Compaction is due at 64 transactions, so the transactions since a
  // checkpoint (and with them a cleanup range) stay far below kMaxPendingTransactions; `commit`
  // refuses to go beyond either bound. `bytes` is at most what that many records can hold. A head
  // outside these bounds is damaged and refused before any other record is read.
  static constexpr qint64 kMaxRecordNumber = (qint64(1) << 53) - 1;
  static constexpr qint64 kMaxPendingTransactions = qint64(1) << 20;
  // How many record numbers a cleanup looks at, at a time, below the records it deletes.
  static constexpr qint64 kForgottenRecordWindow = kCompactionTransactions;

  // Obsolete records awaiting deletion: the old checkpoint and the transactions after it up to
  // `through`.
  struct Cleanup {
    qint64 checkpoint = 0;
    qint64 through = 0;
    friend bool operator==(const Cleanup&, const Cleanup&) = default;
  };

  // Runs a job off the event loop and resumes its caller, on the caller's thread, once the job is
  // done; what the job threw is rethrown there. The default hands the job to a background worker.
  using Worker = std::function<QCoro::Task<void>(std::function<void()> job)>;
  // What a restore makes of the finished archive while still in its worker (see restore).
  using Stage = std::function<void(WorkspaceArchive& archive)>;

  // `worker` runs the restore's decoding and replay (tests step it by hand).
  explicit WorkspaceJournal(std::shared_ptr<storage::LocalVault> vault, Worker worker = {});
  WorkspaceJournal(const WorkspaceJournal&) = delete;
  WorkspaceJournal& operator=(const WorkspaceJournal&) = delete;

  // The stored workspace, or none for an empty vault. Reads the head and takes its numbers (as
  // soon as it is valid); then replays and runs a pending cleanup. Decoding, replay, indexing and
  // then `stage` (given the archive, which it may change) run in one job of the worker, so the
  // calling thread gets the finished archive in one step. Fails with FormatError
  // "Invalid local workspace head", "Invalid local workspace cleanup range", "Expected an object",
  // "A committed local workspace record is missing" (also when the transactions' lengths do not add
  // up to the head's byte count), "The local workspace head is missing" (no head, but transaction
  // 1 exists: nothing is written then), any codec error, or a vault error.
  QCoro::Task<std::optional<WorkspaceArchive>> restore(Stage stage = {});
  // Writes checkpoint 0 and its head; does nothing when a checkpoint exists.
  QCoro::Task<void> createBaseline(WorkspaceArchive archive);
  // Appends one transaction (nothing for an empty delta). StateError "A workspace checkpoint must
  // exist before committing" without a checkpoint; StateError "The local workspace journal must be
  // compacted first" when kMaxPendingTransactions are waiting or the numbers are used up.
  QCoro::Task<void> commit(WorkspaceDelta delta);
  // A compaction is due or a cleanup is pending.
  bool needsMaintenance() const;
  // Runs a pending cleanup, then, when due, writes `archive` (the current workspace) as a new
  // checkpoint and deletes the records it replaced.
  QCoro::Task<void> compact(WorkspaceArchive archive);

  const std::optional<qint64>& checkpoint() const { return _checkpoint; }
  qint64 latest() const { return _latest; }
  qint64 bytes() const { return _bytes; }
  const std::optional<Cleanup>& cleanup() const { return _cleanup; }

 private:
  bool compactionDue() const;
  QCoro::Task<void> writeHead(qint64 checkpoint, qint64 latest, qint64 bytes, std::optional<Cleanup> cleanup);
  // Deletes the obsolete records (with any checkpoint left between them by a compaction cut short,
  // and what earlier cleanups left, see removeForgottenRecords), then writes the head without the
  // cleanup. A failure goes to the error reporter and leaves the cleanup pending for the next
  // compaction or restore.
  QCoro::Task<void> cleanObsoleteRecordsSafely();
  // Removes the records of earlier generations at or below `from` that are still there: a cleanup
  // whose deletions a power loss undid after its head reached the disk (as builds did whose
  // deletions were not synced before that head) left them for good. Stops at the first window of
  // kForgottenRecordWindow numbers that holds none.
  QCoro::Task<void> removeForgottenRecords(qint64 from);

  // Runs `job` in the worker and returns its archive.
  QCoro::Task<WorkspaceArchive> runRestoreJob(std::function<WorkspaceArchive()> job, Stage stage);

  std::shared_ptr<storage::LocalVault> _vault;
  Worker _worker;
  std::optional<qint64> _checkpoint;
  qint64 _latest = 0;
  qint64 _bytes = 0;
  std::optional<Cleanup> _cleanup;
};

// The replay of a checkpoint and its transactions, as a restore does it: records keyed as in the
// deltas, each delta's dropped histories first, then its maps in order; messages come out newest
// first (creation time, then id, descending). Pure; runs in the restore's worker.
WorkspaceArchive replayWorkspace(const WorkspaceArchive& checkpoint, const QList<WorkspaceDelta>& transactions);

}  // namespace velmo::chats
