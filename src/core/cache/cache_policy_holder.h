#pragma once

#include "core/async/lifetime.h"
#include "core/async/shared_future.h"
#include "core/cache/cache_preferences.h"
#include "core/state/async_value.h"

#include <QCoroTask>

#include <functional>
#include <memory>

namespace velmo::cache {

// Holds the cache policy: loading until the repository answered, then the policy. Saves run one
// after another in the order they were asked for; a save asked for while the policy loads wins
// over the loaded value.
class CachePolicyHolder {
 public:
  using State = state::AsyncValue<CachePolicy>;
  using RepositoryReader = std::function<std::shared_ptr<CachePolicyRepository>()>;
  // Called with every state published after a build has returned.
  using Publisher = std::function<void(const State&)>;

  // `repository` reads the current repository at the moment a save starts.
  explicit CachePolicyHolder(RepositoryReader repository, Publisher publish = {});
  CachePolicyHolder(const CachePolicyHolder&) = delete;
  CachePolicyHolder& operator=(const CachePolicyHolder&) = delete;

  // Starts loading from `repository` and returns the state at the end of the call: loading, or
  // already the policy when the repository answered at once. A later build supersedes this one.
  State build(std::shared_ptr<CachePolicyRepository> repository);

  // Saves the policy after every earlier save finished. True when it was stored (also when a
  // newer save has superseded it meanwhile); false when it failed or the holder went away.
  QCoro::Task<bool> save(CachePolicy policy);

  const State& state() const { return _state; }
  // The policy in force: the default while loading, the last good one after a failed save.
  const CachePolicy& currentPolicy() const { return _current; }

  // Publishes nothing any more; saves still in flight give false.
  void dispose();
  bool isDisposed() const { return _disposed; }

 private:
  QCoro::Task<void> load(std::shared_ptr<CachePolicyRepository> repository, quint64 saveGeneration,
                         quint64 buildGeneration);
  QCoro::Task<bool> runSave(CachePolicy policy, quint64 generation, async::SharedFuture<void> previous,
                            async::SharedPromise<void> done);
  void publish(State next);

  RepositoryReader _repository;
  Publisher _publish;
  State _state;
  CachePolicy _current = CachePolicy::defaults();
  async::SharedFuture<void> _saveChain = async::SharedFuture<void>::ready();
  quint64 _saveGeneration = 0;
  quint64 _buildGeneration = 0;
  bool _building = false;
  bool _disposed = false;
  async::LifetimeGuard _lifetime;  // last: goes stale first
};

}  // namespace velmo::cache
