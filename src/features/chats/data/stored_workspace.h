#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "core/async/timers.h"
#include "core/collections/ordered_map.h"
#include "core/storage/storage_providers.h"
#include "core/time/date_time.h"
#include "features/chats/data/mock_chat_repository.h"
#include "features/chats/data/workspace_journal.h"
#include "features/chats/domain/chat_records.h"
#include "features/chats/domain/message_change_stream.h"

namespace velmo::chats {

namespace detail {
// The state of a stored workspace, shared by the workspace object and every call still queued.
struct StoredWorkspaceCore;
enum class WorkspaceCallKind { read, write };
QCoro::Task<void> runOnWorkspaceChain(std::shared_ptr<StoredWorkspaceCore> core, WorkspaceCallKind kind,
                                      std::function<QCoro::Task<void>()> body);
}  // namespace detail

// The edits, deletions and reaction changes made to messages that had already left the sending
// queue (status local, sent or read). They are stored with the workspace and keep the assets of
// their messages referenced.
class StoredMessageOperations {
 public:
  explicit StoredMessageOperations(const Clock& clock = SystemClock::instance()) : _clock(clock) {}

  // Adds the operation of this kind for the message, replacing an earlier one of the same kind for
  // the same message under a new id ("operation-<µs>-<counter>"). Messages that are not local,
  // sent or read are ignored. A delete keeps only the message's identity.
  void record(MessageOperationKind kind, const ChatMessagePtr& message);
  void removeMessage(const QString& chatId, const QString& messageId);
  void removeConversation(const QString& chatId);
  // Operation id → operation, in order.
  const OrderedMap<QString, PendingMessageOperationPtr>& snapshot() const { return _operations; }
  // Replaces every operation (the counter stays).
  void restore(const QList<PendingMessageOperationPtr>& operations);
  QList<PendingMessageOperationPtr> values() const;

 private:
  template <typename Predicate>
  void removeWhere(Predicate&& predicate);

  const Clock& _clock;
  OrderedMap<QString, PendingMessageOperationPtr> _operations;
  qint64 _counter = 0;
};

// Makes the in-memory chat engine persistent for one signed-in account. Every read and write runs
// on one first-in, first-out chain, after the workspace was restored from the journal (each call
// retries a restore that failed). A write runs as an engine transaction whose changes become one
// journal transaction, or are rolled back when anything fails; each committed message change is
// then published on `messageChanges`, asynchronously. The journal is compacted 5 s after the last
// write when due.
//
// Actions are callables returning a QCoro::Task; they run on the chain, one at a time, so they may
// use the engine freely. Everything runs on the thread that made the workspace. The internal state
// lives as long as a queued call needs it, so the workspace object may go first.
//
// A restore decodes, replays and builds the engine's whole state in one job of the worker; the
// event loop then swaps that state in, in one step that does no work per message.
class StoredWorkspace {
 public:
  static constexpr qint64 kCompactionDelayMs = 5000;

  // `timers` defaults to the event loop's timers, `worker` to background workers (see
  // WorkspaceJournal::Worker).
  StoredWorkspace(std::shared_ptr<MockChatRepository> engine, std::shared_ptr<StoredMessageOperations> operations,
                  storage::PendingVault vault, std::shared_ptr<async::TimerService> timers = nullptr,
                  WorkspaceJournal::Worker worker = {});
  ~StoredWorkspace();
  StoredWorkspace(const StoredWorkspace&) = delete;
  StoredWorkspace& operator=(const StoredWorkspace&) = delete;

  // The action's result, after every earlier call. Fails with the restore's error while the
  // workspace cannot be restored, and with ChatFailure::unavailable once closed.
  template <typename Action>
  auto read(Action action) -> std::invoke_result_t<Action&> {
    return run<Action>(detail::WorkspaceCallKind::read, std::move(action));
  }
  // The action's result once its changes were committed.
  template <typename Action>
  auto write(Action action) -> std::invoke_result_t<Action&> {
    return run<Action>(detail::WorkspaceCallKind::write, std::move(action));
  }
  // Runs the action like `read`, but only when the workspace was restored before; never starts a
  // restore. Returns whether the action ran. (A workspace that was never restored has nothing
  // unsaved and references nothing that may be judged.)
  QCoro::Task<bool> readIfRestored(std::function<QCoro::Task<void>()> action);

  MessageChangeStream& messageChanges();
  // After every call queued before it: compacts the journal when a compaction is due or a cleanup
  // is pending. Never starts a restore.
  QCoro::Task<void> flush();
  // Every later or waiting call fails with ChatFailure::unavailable; a write whose action finishes
  // afterwards is rolled back. No compaction runs any more and the change stream goes quiet.
  void close();
  bool isClosed() const;

  // The journal, once a restore created it (tests).
  std::shared_ptr<const WorkspaceJournal> journal() const;

 private:
  using Body = std::function<QCoro::Task<void>()>;

  template <typename Action, typename Task = std::invoke_result_t<Action&>, typename T = typename Task::value_type>
  Task run(detail::WorkspaceCallKind kind, Action action) {
    std::shared_ptr<detail::StoredWorkspaceCore> core = _core;
    if constexpr (std::is_void_v<T>) {
      auto call = [action = std::move(action)]() mutable -> QCoro::Task<void> { co_await action(); };
      Body body = std::move(call);
      co_await detail::runOnWorkspaceChain(std::move(core), kind, std::move(body));
    } else {
      auto result = std::make_shared<std::optional<T>>();
      auto call = [action = std::move(action), result]() mutable -> QCoro::Task<void> {
        result->emplace(co_await action());
      };
      Body body = std::move(call);
      co_await detail::runOnWorkspaceChain(std::move(core), kind, std::move(body));
      co_return std::move(**result);
    }
  }

  std::shared_ptr<detail::StoredWorkspaceCore> _core;
};

}  // namespace velmo::chats
