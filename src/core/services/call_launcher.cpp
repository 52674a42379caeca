/*
 * Supplies the launcher used where call windows do not exist, and the provider that yields it by
 * default.
 */
#include "core/services/call_launcher.h"

#include "core/errors/errors.h"

namespace velmo::services {

QCoro::Task<void> UnavailableCallLauncher::open(CallRequest) {
  throw UnsupportedError(QStringLiteral("Desktop call windows are unavailable"));
  // Makes this a coroutine, so the error reaches whoever awaits the task.
  co_return;
}

QCoro::Task<void> UnavailableCallLauncher::closeAll() { co_return; }

const state::Provider<std::shared_ptr<CallLauncher>> callLauncherProvider{
    state::Lifetime::kept,
    [](state::Ref&) -> std::shared_ptr<CallLauncher> { return std::make_shared<UnavailableCallLauncher>(); }};

}  // namespace velmo::services
