#include "core/cache/cache_providers.h"

namespace velmo::cache {

CachePolicyController::CachePolicyController()
    : _holder([this] { return ref().read(cachePolicyRepositoryProvider); },
              [this](const CachePolicyHolder::State& state) { setState(state); }) {}

CachePolicyController::State CachePolicyController::build(state::Ref& ref) {
  return _holder.build(ref.watch(cachePolicyRepositoryProvider));
}

QCoro::Task<bool> CachePolicyController::save(CachePolicy policy) { return _holder.save(policy); }

}  // namespace velmo::cache
