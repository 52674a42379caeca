#include "features/chats/data/stored_workspace.h"

#include <QHash>
#include <QThreadPool>

#include "core/async/event_loop.h"
#include "core/async/serial_chain.h"
#include "core/async/shared_future.h"
#include "core/errors/errors.h"
#include "features/chats/data/workspace_codec.h"
#include "features/chats/data/workspace_journal.h"
#include "features/chats/domain/chat_failure.h"
#include "features/chats/domain/workspace_transaction.h"

namespace velmo::chats {

// ---- StoredMessageOperations -------------------------------------------------------------------

namespace {

bool keepsOperations(ChatMessageStatus status) {
  return status == ChatMessageStatus::local || status == ChatMessageStatus::sent || status == ChatMessageStatus::read;
}

}  // namespace

template <typename Predicate>
void StoredMessageOperations::removeWhere(Predicate&& predicate) {
  OrderedMap<QString, PendingMessageOperationPtr> kept;
  bool removed = false;
  for (const auto& [id, operation] : _operations) {
    if (predicate(*operation)) {
      removed = true;
    } else {
      kept.insert(id, operation);
    }
  }
  if (removed) _operations = std::move(kept);
}

void StoredMessageOperations::record(MessageOperationKind kind, const ChatMessagePtr& message) {
  if (!message || !keepsOperations(message->status())) return;
  removeWhere([&](const PendingMessageOperation& operation) {
    return operation.kind() == kind && operation.message()->id() == message->id() &&
           operation.message()->chatId() == message->chatId();
  });
  ++_counter;
  const QString id = QStringLiteral("operation-%1-%2").arg(_clock.now().microsecondsSinceEpoch()).arg(_counter);
  _operations.insert(
      id, PendingMessageOperation::create(id, kind, WorkspaceMessageCodec::retainedOperationMessage(kind, message)));
}

void StoredMessageOperations::removeMessage(const QString& chatId, const QString& messageId) {
  removeWhere([&](const PendingMessageOperation& operation) {
    return operation.message()->id() == messageId && operation.message()->chatId() == chatId;
  });
}

void StoredMessageOperations::removeConversation(const QString& chatId) {
  removeWhere([&](const PendingMessageOperation& operation) { return operation.message()->chatId() == chatId; });
}

void StoredMessageOperations::restore(const QList<PendingMessageOperationPtr>& operations) {
  _operations.clear();
  for (const PendingMessageOperationPtr& operation : operations) _operations.insert(operation->id(), operation);
}

QList<PendingMessageOperationPtr> StoredMessageOperations::values() const {
  QList<PendingMessageOperationPtr> values;
  values.reserve(_operations.size());
  for (const auto& [id, operation] : _operations) values.append(operation);
  return values;
}

// ---- StoredWorkspace ---------------------------------------------------------------------------

namespace detail {

struct StoredWorkspaceCore {
  StoredWorkspaceCore(std::shared_ptr<MockChatRepository> engine, std::shared_ptr<StoredMessageOperations> operations,
                      storage::PendingVault vault, std::shared_ptr<async::TimerService> timers,
                      WorkspaceJournal::Worker worker)
      : engine(std::move(engine)),
        operations(std::move(operations)),
        vault(std::move(vault)),
        timers(std::move(timers)),
        worker(std::move(worker)) {}

  std::shared_ptr<MockChatRepository> engine;
  std::shared_ptr<StoredMessageOperations> operations;
  storage::PendingVault vault;
  std::shared_ptr<async::TimerService> timers;
  WorkspaceJournal::Worker worker;  // empty: background workers
  MessageChangeStream changes;
  bool changesClosed = false;
  async::SharedFuture<void> restoring;  // the running or completed restore; invalid when none
  bool restored = false;                // a restore completed
  async::SerialChain chain;
  std::shared_ptr<WorkspaceJournal> journal;  // from the first restore on
  async::TimerHandle maintenanceTimer;
  bool closed = false;
};

}  // namespace detail

namespace {

using CorePtr = std::shared_ptr<detail::StoredWorkspaceCore>;

[[noreturn]] void throwUnavailable() { throw ChatFailureError(ChatFailure::unavailable); }

WorkspaceArchive currentArchive(const detail::StoredWorkspaceCore& core) {
  return core.engine->exportArchive(core.operations->values());
}

QCoro::Task<void> flushJournal(CorePtr core, bool onlyIfOpen);

// Runs the due compaction from the timer; failures go to the error reporter.
QCoro::Task<void> compactWhenIdle(CorePtr core) {
  core->maintenanceTimer = {};
  if (core->closed) co_return;
  try {
    co_await flushJournal(core, true);
  } catch (...) {
    if (!core->closed) ErrorReporter::report(std::current_exception(), QStringLiteral("workspace compaction"));
  }
}

// Every write re-arms the timer, so a due compaction waits for 5 s without writes.
void scheduleCompaction(const CorePtr& core) {
  core->maintenanceTimer.cancel();
  if (core->closed || !core->journal || !core->journal->needsMaintenance()) return;
  std::weak_ptr<detail::StoredWorkspaceCore> weak = core;
  core->maintenanceTimer = core->timers->start(StoredWorkspace::kCompactionDelayMs, [weak] {
    if (CorePtr alive = weak.lock()) compactWhenIdle(std::move(alive));
  });
}

// The workspace that last began restoring each account directory, for the whole process.
std::weak_ptr<detail::StoredWorkspaceCore>& latestWorkspaceOf(const QString& accountDirectory) {
  static QHash<QString, std::weak_ptr<detail::StoredWorkspaceCore>> latest;
  return latest[accountDirectory];
}

// A new session of an account may start while the previous session's workspace is still
// committing (closing refuses later calls, but a commit already under way goes on writing). Its
// restore reads the journal only once everything the previous workspace of the same account had
// queued has ended, so it never misses a write that is about to land nor writes over one.
QCoro::Task<void> waitForPreviousWorkspace(CorePtr core, QString accountDirectory) {
  std::weak_ptr<detail::StoredWorkspaceCore>& slot = latestWorkspaceOf(accountDirectory);
  CorePtr previous = slot.lock();
  slot = core;
  if (!previous || previous == core) co_return;
  auto drained = []() -> QCoro::Task<void> { co_return; };
  QCoro::Task<void> waiting = previous->chain.run(std::move(drained));
  co_await std::move(waiting);
}

// Drops what a restore built but no longer needs on a worker thread, where walking a hundred
// thousand reference counts costs the window nothing. (The records are immutable and their
// counts atomic.)
void releaseOffTheEventLoop(std::shared_ptr<void> held) {
  QThreadPool::globalInstance()->start([held = std::move(held)]() mutable { held.reset(); });
}

QCoro::Task<void> restore(CorePtr core) {
  if (!core->journal) {
    std::shared_ptr<storage::LocalVault> vault = co_await core->vault.get();
    const QString accountDirectory = vault->accountDirectory();
    QCoro::Task<void> waiting = waitForPreviousWorkspace(core, accountDirectory);
    co_await std::move(waiting);
    if (core->closed) throwUnavailable();
    if (!core->journal) core->journal = std::make_shared<WorkspaceJournal>(std::move(vault), core->worker);
  }
  const std::shared_ptr<WorkspaceJournal> journal = core->journal;
  // The engine's whole state is built in the restore's worker, from the finished archive, and the
  // archive lets go of its messages there: the event loop only swaps the state in.
  auto restored = std::make_shared<std::unique_ptr<MockChatRepository>>();
  WorkspaceJournal::Stage stage = [restored](WorkspaceArchive& archive) {
    *restored = MockChatRepository::restoredFrom(archive);
    archive.messages.clear();
    archive.deleted.clear();
    archive.histories.reset();
  };
  std::optional<WorkspaceArchive> archive = co_await journal->restore(std::move(stage));
  if (core->closed) {
    if (*restored) releaseOffTheEventLoop(std::shared_ptr<MockChatRepository>(std::move(*restored)));
    throwUnavailable();
  }
  if (archive && *restored) {
    core->engine->adoptRestored(std::move(**restored));
    core->operations->restore(archive->operations);
  } else if (archive) {
    core->engine->restoreArchive(*archive);
    core->operations->restore(archive->operations);
  }
  // A new account keeps the engine's initial state; the first write stores it as the baseline.
  core->restored = true;
  if (archive) scheduleCompaction(core);
}

QCoro::Task<void> ensureRestored(CorePtr core) {
  if (!core->restoring.isValid()) core->restoring = async::share(restore(core));
  const async::SharedFuture<void> restoring = core->restoring;
  try {
    co_await restoring;
  } catch (...) {
    // Forget the failure so that the next call tries again.
    if (core->restoring == restoring) core->restoring = {};
    throw;
  }
}

// Message events of a committed delta: one per changed message; a removed message whose
// tombstone came with it gives an event without a message. Delivered on a later turn of the event
// loop, in order, unless the stream was closed meanwhile.
void publishMessageChanges(const CorePtr& core, const WorkspaceDelta& delta) {
  if (core->changesClosed) return;
  QList<ChatMessageChange> changes;
  for (const auto& [key, message] : delta.messages) {
    if (message) {
      changes.append(ChatMessageChange{message->chatId(), message->id(), message});
    } else if (const DeletedMessagePtr* tombstone = delta.deleted.find(key); tombstone && *tombstone) {
      changes.append(ChatMessageChange{(*tombstone)->chatId(), (*tombstone)->id(), nullptr});
    }
  }
  if (changes.isEmpty()) return;
  std::weak_ptr<detail::StoredWorkspaceCore> weak = core;
  async::postToCurrentThread([weak, changes = std::move(changes)] {
    const CorePtr alive = weak.lock();
    if (!alive) return;
    for (const ChatMessageChange& change : changes) {
      if (alive->changesClosed) return;
      alive->changes.publish(change);
    }
  });
}

QCoro::Task<void> commit(CorePtr core, std::function<QCoro::Task<void>()> body) {
  core->maintenanceTimer.cancel();
  if (!core->journal) throw StateError(QStringLiteral("The workspace has not been restored"));
  const std::shared_ptr<WorkspaceJournal> journal = core->journal;
  if (!journal->checkpoint()) {
    // The state before this write becomes checkpoint 0. (Named: GCC 12 mishandles aggregate
    // temporaries inside a co_await expression.)
    WorkspaceArchive baseline = currentArchive(*core);
    co_await journal->createBaseline(std::move(baseline));
  }

  const std::shared_ptr<LocalWorkspaceTransaction> transaction = core->engine->beginTransaction();
  const OrderedMap<QString, PendingMessageOperationPtr> operationsBefore = core->operations->snapshot();
  WorkspaceDelta delta;
  std::exception_ptr error;
  try {
    co_await body();
    if (core->closed) throwUnavailable();
    delta = core->engine->transactionChanges(*transaction);
    delta.operations = changedRecords(operationsBefore, core->operations->snapshot());
    co_await journal->commit(delta);
  } catch (...) {
    error = std::current_exception();
  }
  if (error) {
    core->engine->rollbackTransaction(transaction);
    QList<PendingMessageOperationPtr> before;
    before.reserve(operationsBefore.size());
    for (const auto& [id, operation] : operationsBefore) before.append(operation);
    core->operations->restore(before);
    scheduleCompaction(core);
    std::rethrow_exception(error);
  }
  core->engine->finishTransaction();
  publishMessageChanges(core, delta);
  scheduleCompaction(core);
}

QCoro::Task<void> flushJournal(CorePtr core, bool onlyIfOpen) {
  core->maintenanceTimer.cancel();
  auto flush = [core, onlyIfOpen]() -> QCoro::Task<void> {
    if (onlyIfOpen && core->closed) co_return;
    const std::shared_ptr<WorkspaceJournal> journal = core->journal;
    if (journal && core->restored && journal->needsMaintenance()) {
      WorkspaceArchive archive = currentArchive(*core);
      co_await journal->compact(std::move(archive));
    }
  };
  co_await core->chain.run(std::move(flush));
}

}  // namespace

QCoro::Task<void> detail::runOnWorkspaceChain(std::shared_ptr<StoredWorkspaceCore> core, WorkspaceCallKind kind,
                                              std::function<QCoro::Task<void>()> body) {
  auto call = [core, kind, body = std::move(body)]() -> QCoro::Task<void> {
    // Closed first: a closed workspace never starts a restore.
    if (core->closed) throwUnavailable();
    co_await ensureRestored(core);
    if (core->closed) throwUnavailable();
    if (kind == WorkspaceCallKind::write) {
      co_await commit(core, body);
    } else {
      co_await body();
    }
  };
  co_await core->chain.run(std::move(call));
}

StoredWorkspace::StoredWorkspace(std::shared_ptr<MockChatRepository> engine,
                                 std::shared_ptr<StoredMessageOperations> operations, storage::PendingVault vault,
                                 std::shared_ptr<async::TimerService> timers, WorkspaceJournal::Worker worker)
    : _core(std::make_shared<detail::StoredWorkspaceCore>(
          std::move(engine), std::move(operations), std::move(vault),
          timers ? std::move(timers) : std::make_shared<async::QtTimerService>(), std::move(worker))) {}

StoredWorkspace::~StoredWorkspace() { _core->maintenanceTimer.cancel(); }

QCoro::Task<bool> StoredWorkspace::readIfRestored(std::function<QCoro::Task<void>()> action) {
  const CorePtr core = _core;
  auto call = [core, action = std::move(action)]() -> QCoro::Task<bool> {
    if (core->closed) throwUnavailable();
    if (!core->restored) co_return false;
    co_await action();
    co_return true;
  };
  co_return co_await core->chain.run(std::move(call));
}

MessageChangeStream& StoredWorkspace::messageChanges() { return _core->changes; }

QCoro::Task<void> StoredWorkspace::flush() { return flushJournal(_core, false); }

void StoredWorkspace::close() {
  _core->closed = true;
  _core->maintenanceTimer.cancel();
  _core->changesClosed = true;
}

bool StoredWorkspace::isClosed() const { return _core->closed; }

std::shared_ptr<const WorkspaceJournal> StoredWorkspace::journal() const { return _core->journal; }

}  // namespace velmo::chats
