#pragma once

#include "core/cache/cache_policy_holder.h"
#include "core/cache/cache_preferences.h"
#include "core/cache/cache_registry.h"
#include "core/platform/platform_providers.h"
#include "core/state/async_value.h"
#include "core/state/provider.h"

#include <memory>

namespace velmo::cache {

// The policy's persistence: CachePreferences over the preferences of the scope, so that the
// policy shares the one preferences file (and its overrides) with every other setting.
inline const state::Provider<std::shared_ptr<CachePolicyRepository>> cachePolicyRepositoryProvider{
    state::Lifetime::kept, [](state::Ref& ref) -> std::shared_ptr<CachePolicyRepository> {
      return std::make_shared<CachePreferences>(ref.watch(platform::preferencesProvider));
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

// The registry of the caches the policy governs, for the whole run. Its local-data measurement
// looks at the session when it is asked, not when the registry was made: signed out it is 0,
// otherwise the size of the vault of the account signed in at that moment. The registry is
// disposed with the provider.
extern const state::Provider<std::shared_ptr<CacheRegistry>> cacheRegistryProvider;

// The signed-in account's media file cache, for the pages that need it to exist and be registered
// with the registry while they are shown (the storage page watches it). It holds nothing until the
// media pipeline overrides it with the provider of its file cache, which registers itself with
// the registry; the registry's changes carry a cache that registers later to its listeners.
inline const state::Provider<std::shared_ptr<ManagedFileCache>> mediaFileCacheHookProvider{
    state::Lifetime::autoDispose, [](state::Ref&) -> std::shared_ptr<ManagedFileCache> { return nullptr; }};

}  // namespace velmo::cache
