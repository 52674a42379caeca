#include "core/cache/cache_policy_holder.h"

#include "core/errors/errors.h"

namespace velmo::cache {

CachePolicyHolder::CachePolicyHolder(RepositoryReader repository, Publisher publish)
    : _repository(std::move(repository)), _publish(std::move(publish)) {}

void CachePolicyHolder::publish(State next) {
  _state = std::move(next);
  // During build() the state is the build's result; nobody is told separately.
  if (!_building && _publish) _publish(_state);
}

CachePolicyHolder::State CachePolicyHolder::build(std::shared_ptr<CachePolicyRepository> repository) {
  const quint64 saveGeneration = _saveGeneration;
  const quint64 buildGeneration = ++_buildGeneration;
  _building = true;
  _state = State::loading().withPreviousValue(_state);
  load(std::move(repository), saveGeneration, buildGeneration);
  _building = false;
  return _state;
}

QCoro::Task<void> CachePolicyHolder::load(std::shared_ptr<CachePolicyRepository> repository,
                                              quint64 saveGeneration, quint64 buildGeneration) {
  const async::LifetimeToken alive = _lifetime.token();
  std::optional<CachePolicy> loaded;
  std::exception_ptr error;
  try {
    if (!repository) throw StateError(QStringLiteral("No cache policy repository"));
    loaded = co_await repository->load();
  } catch (...) {
    error = std::current_exception();
  }
  if (!alive || _disposed || buildGeneration != _buildGeneration) co_return;  // a newer build owns the state
  if (error) {
    publish(State::failure(error).withPreviousValue(_state));
    co_return;
  }
  // A save that started while loading is newer than what was loaded.
  if (saveGeneration == _saveGeneration) _current = *loaded;
  publish(State::data(_current));
}

QCoro::Task<bool> CachePolicyHolder::save(CachePolicy policy) {
  const quint64 generation = ++_saveGeneration;
  async::SharedPromise<void> done;
  async::SharedFuture<void> previous = std::exchange(_saveChain, done.future());
  return runSave(policy, generation, std::move(previous), std::move(done));
}

QCoro::Task<bool> CachePolicyHolder::runSave(CachePolicy policy, quint64 generation,
                                                 async::SharedFuture<void> previous, async::SharedPromise<void> done) {
  const async::LifetimeToken alive = _lifetime.token();
  std::exception_ptr error;
  try {
    // The repository of this moment, not the one in force when the previous save ends.
    const std::shared_ptr<CachePolicyRepository> repository = _repository ? _repository() : nullptr;
    if (!repository) throw StateError(QStringLiteral("No cache policy repository"));
    try {
      co_await previous;
    } catch (...) {
      // An earlier save's failure is its own caller's business.
    }
    co_await repository->save(policy);
  } catch (...) {
    error = std::current_exception();
  }
  // Whatever happened, the next save may go ahead.
  done.setValue();
  if (!alive || _disposed) co_return false;
  if (error) {
    if (generation == _saveGeneration) publish(State::failure(error).withPreviousValue(_state));
    co_return false;
  }
  _current = policy;
  if (generation == _saveGeneration) publish(State::data(policy));
  co_return true;
}

void CachePolicyHolder::dispose() {
  _disposed = true;
  _publish = nullptr;
}

}  // namespace velmo::cache
