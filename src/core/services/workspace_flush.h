#pragma once

// Written data of the signed-in account must reach the vault before the application may be
// killed. The shell flushes when the application becomes inactive or paused (WorkspaceLifecycle)
// and before the main window closes (closeApplicationWindows, the window's before-close work).
//
// The stores that own the data plug in through `workspaceFlushTargetsProvider`. Its value names
// what the current session has to flush; each part is optional:
//
//   - `drafts`: the chat composition controller. `flushDrafts()` writes its pending draft
//     changes and completes at once when it has no draft persistence.
//   - `workspace`: the chat repository, only when it is the stored repository of an account
//     (null for the in-memory engine without an account). `flush()` completes the workspace
//     journal's pending work, then the draft store's pending save. `withAssetReferences(collect)`
//     runs `collect` with the set of asset ids the stored workspace references, as one read of
//     the workspace while no workspace write can run, and completes when `collect` does.
//   - `assets`: the attachment repository of the session. `collectUnused(referenced)` deletes the
//     stored assets outside `referenced` that are neither staged nor reserved within 24 hours.
//
// The default yields nothing to flush. The application root overrides it with a build that reads
// the composition controller, `chatRepositoryProvider` and `attachmentRepositoryProvider` and
// fills the parts above; the flush reads it once per flush, before any step starts.

#include "core/state/provider.h"
#include "core/state/provider_scope.h"

#include <QCoroTask>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>

namespace velmo::services {

class DraftFlusher {
 public:
  virtual ~DraftFlusher() = default;
  virtual QCoro::Task<void> flushDrafts() = 0;
};

// Hands the set of referenced asset ids to a collector and waits for it.
using AssetReferenceCollector = std::function<QCoro::Task<void>(QSet<QString>)>;

class StoredWorkspaceFlusher {
 public:
  virtual ~StoredWorkspaceFlusher() = default;
  virtual QCoro::Task<void> flush() = 0;
  virtual QCoro::Task<void> withAssetReferences(AssetReferenceCollector collect) = 0;
};

class UnusedAssetCollector {
 public:
  virtual ~UnusedAssetCollector() = default;
  virtual QCoro::Task<void> collectUnused(QSet<QString> referencedAssetIds) = 0;
};

struct WorkspaceFlushTargets {
  std::shared_ptr<DraftFlusher> drafts;
  std::shared_ptr<StoredWorkspaceFlusher> workspace;
  std::shared_ptr<UnusedAssetCollector> assets;
};

extern const state::Provider<WorkspaceFlushTargets> workspaceFlushTargetsProvider;

// Flushes the workspace of the current session: nothing without a session; otherwise the drafts,
// then (with a stored workspace) the workspace, then the collection of unreferenced assets, one
// after the other. The first failure ends the sequence and is passed to the caller. `scope` must
// outlive the flush.
QCoro::Task<void> flushLocalWorkspace(state::ProviderScope* scope);

// The before-close work of the main window: flushLocalWorkspace, then closing every call window
// (`callLauncherProvider`), with or without a session. A failure of either is passed on.
QCoro::Task<void> closeApplicationWindows(state::ProviderScope* scope);

}  // namespace velmo::services
