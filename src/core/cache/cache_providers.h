#pragma once

#include "core/cache/cache_policy_holder.h"
#include "core/cache/cache_preferences.h"
#include "core/state/providers.h"

#include <memory>

namespace velmo::cache {

// The policy's persistence: CachePreferences over the platform's preferences.
inline const state::Provider<std::shared_ptr<CachePolicyRepository>> cachePolicyRepositoryProvider{
    state::Lifetime::kept, [](state::Ref&) -> std::shared_ptr<CachePolicyRepository> {
      return std::make_shared<CachePreferences>(std::make_shared<platform::PlatformPreferences>());
    }};

// The reactive holder of the cache policy: loading, then the policy (or the failure of a load or
// of the latest save). A new repository reloads it.
class CachePolicyController final : public state::StateController<state::AsyncValue<CachePolicy>> {
 public:
  CachePolicyController();

  // Saves after every earlier save; true when stored.
  QCoro::Task<bool> save(CachePolicy policy);
  // The default while loading, the last good policy after a failed save.
  const CachePolicy& currentPolicy() const { return _holder.currentPolicy(); }

 protected:
  State build(state::Ref& ref) override;

 private:
  CachePolicyHolder _holder;
};

inline const state::StateProvider<CachePolicyController> cachePolicyControllerProvider{state::Lifetime::kept};

// The policy in force, following every state change of the controller.
inline const state::Provider<CachePolicy> effectiveCachePolicyProvider{state::Lifetime::kept, [](state::Ref& ref) {
  ref.watch(cachePolicyControllerProvider);
  return ref.read(cachePolicyControllerProvider.controller())->currentPolicy();
}};

}  // namespace velmo::cache
