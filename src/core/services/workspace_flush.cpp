/*
 * Flushes local data as a chain of awaited steps, each starting only when the one before has
 * completed. Nothing is caught here, so an exception from the flush also keeps the call windows
 * from being closed.
 */
#include "core/services/workspace_flush.h"

#include "core/services/call_launcher.h"
#include "core/session/client_session.h"

namespace velmo::services {

namespace {

// A named coroutine keeps both arguments in its own frame; a coroutine lambda would read its
// captures from a closure that may be gone after a suspension.
QCoro::Task<void> collectUnusedAssets(std::shared_ptr<UnusedAssetCollector> assets, QSet<QString> referenced) {
  co_await assets->collectUnused(std::move(referenced));
}

}  // namespace

const state::Provider<WorkspaceFlushTargets> workspaceFlushTargetsProvider{
    state::Lifetime::autoDispose, [](state::Ref&) { return WorkspaceFlushTargets{}; }};

QCoro::Task<void> flushLocalWorkspace(state::ProviderScope* scope) {
  if (!scope->read(sessionControllerProvider)) co_return;
  // Everything is read before the first step: a session change during the flush does not mix
  // the stores of two accounts.
  const WorkspaceFlushTargets targets = scope->read(workspaceFlushTargetsProvider);
  if (targets.drafts) co_await targets.drafts->flushDrafts();
  // Without a workspace there is no set of referenced ids, so assets stay untouched even when a
  // collector is given.
  if (!targets.workspace) co_return;
  co_await targets.workspace->flush();
  if (!targets.assets) co_return;
  AssetReferenceCollector collect = [assets = targets.assets](QSet<QString> referenced) {
    return collectUnusedAssets(assets, std::move(referenced));
  };
  co_await targets.workspace->withAssetReferences(std::move(collect));
}

QCoro::Task<void> closeApplicationWindows(state::ProviderScope* scope) {
  co_await flushLocalWorkspace(scope);
  std::shared_ptr<CallLauncher> launcher = scope->read(callLauncherProvider);
  co_await launcher->closeAll();
}

}  // namespace velmo::services
