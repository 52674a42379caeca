#include "core/cache/cache_providers.h"

#include "core/session/client_session.h"
#include "core/storage/storage_providers.h"

namespace velmo::cache {

namespace {

// A free coroutine rather than a capturing lambda: the measurement may outlive the registry's
// copy of the measurer, so everything it needs travels by value.
QCoro::Task<qint64> measureSessionVault(state::Ref ref) {
  if (!ref.read(sessionControllerProvider)) co_return 0;
  const storage::PendingVault pending = ref.read(storage::localVaultProvider.future());
  const std::shared_ptr<storage::LocalVault> vault = co_await pending.get();
  co_return co_await vault->measureBytes();
}

}  // namespace

const state::Provider<std::shared_ptr<CacheRegistry>> cacheRegistryProvider{
    state::Lifetime::kept, [](state::Ref& ref) -> std::shared_ptr<CacheRegistry> {
      auto registry = std::make_shared<CacheRegistry>([ref] { return measureSessionVault(ref); });
      ref.onDispose([weak = std::weak_ptr<CacheRegistry>(registry)] {
        if (const auto registry = weak.lock()) registry->dispose();
      });
      return registry;
    }};

CachePolicyController::CachePolicyController()
    : _holder([this] { return ref().read(cachePolicyRepositoryProvider); },
              [this](const CachePolicyHolder::State& state) { setState(state); }) {}

CachePolicyController::State CachePolicyController::build(state::Ref& ref) {
  return _holder.build(ref.watch(cachePolicyRepositoryProvider));
}

QCoro::Task<bool> CachePolicyController::save(CachePolicy policy) { return _holder.save(policy); }

}  // namespace velmo::cache
