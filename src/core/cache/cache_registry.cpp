/*
 * Sums the usage of the registered caches on demand and passes policy, refresh and clear requests
 * on to them. The coroutines hold the caches by shared pointer and the registry by QPointer, so a
 * suspended operation can outlive the registry and then merely skips its notification.
 * Registration, refreshing, clearing and a successful policy application all end in notifyChanged,
 * which queues the signal.
 */
#include "core/cache/cache_registry.h"

#include <QMetaMethod>
#include <QPointer>

#include <algorithm>

namespace velmo::cache {

namespace {

QCoro::Task<void> awaitShared(async::SharedFuture<void> future) { co_await future; }

QCoro::Task<void> done() { co_return; }

QCoro::Task<qint64> nothingMeasured() { co_return 0; }

}  // namespace

CacheRegistry::CacheRegistry(LocalDataMeasurer measureLocalData, QObject* parent)
    : QObject(parent), _measureLocalData(std::move(measureLocalData)) {}

CacheRegistry::~CacheRegistry() = default;

CacheUsage CacheRegistry::usage() const {
  CacheUsage result = _files ? _files->usage() : CacheUsage{};
  qint64 memory = 0;
  for (const auto& cache : _memory) memory += cache->retainedBytes();
  // Assigned, not added: the file cache reports 0 here by contract.
  result.memoryBytes = memory;
  return result;
}

void CacheRegistry::notifyChanged() {
  if (_disposed) return;
  static const QMetaMethod signal = QMetaMethod::fromSignal(&CacheRegistry::changed);
  if (!isSignalConnected(signal)) return;
  const CacheUsage current = usage();
  // The figures are taken now and travel by value. With `this` as context object, Qt drops the
  // queued call if the registry is destroyed first.
  QMetaObject::invokeMethod(this, [this, current] { emit changed(current); }, Qt::QueuedConnection);
}

void CacheRegistry::registerFiles(std::shared_ptr<ManagedFileCache> files) {
  _files = std::move(files);
  _pending.reset();
  notifyChanged();
}

void CacheRegistry::unregisterFiles(const std::shared_ptr<ManagedFileCache>& files) {
  // A cache that was already replaced may unregister late; it must not remove its successor.
  if (!files || files != _files) return;
  _files.reset();
  _pending.reset();
  notifyChanged();
}

void CacheRegistry::registerMemory(std::shared_ptr<ManagedMemoryCache> cache) {
  if (cache && std::find(_memory.begin(), _memory.end(), cache) == _memory.end()) {
    _memory.push_back(std::move(cache));
  }
  notifyChanged();
}

void CacheRegistry::unregisterMemory(const std::shared_ptr<ManagedMemoryCache>& cache) {
  _memory.erase(std::remove(_memory.begin(), _memory.end(), cache), _memory.end());
  notifyChanged();
}

QCoro::Task<void> CacheRegistry::refresh() {
  QPointer<CacheRegistry> self(this);
  const std::shared_ptr<ManagedFileCache> files = _files;
  if (files) co_await files->refresh();
  if (self) self->notifyChanged();
}

QCoro::Task<void> CacheRegistry::applyPolicy(CachePolicy policy) {
  if (!_files) return done();
  // A successful application stays in _pending, so repeating its policy later returns the finished
  // result without pruning again. A different policy, a failure or a change of file cache starts a
  // new run.
  if (_pending && _pending->files == _files && _pending->policy == policy) return awaitShared(_pending->result);
  async::SharedPromise<void> promise;
  auto application = std::make_shared<Application>(Application{_files, policy, promise.future()});
  // Stored before the run starts, because the task runs at once up to its first suspension: an
  // immediate failure must find its application here to forget it.
  _pending = application;
  runApplication(QPointer<CacheRegistry>(this), application, std::move(promise));
  return awaitShared(application->result);
}

QCoro::Task<void> CacheRegistry::runApplication(QPointer<CacheRegistry> self,
                                                std::shared_ptr<Application> application,
                                                async::SharedPromise<void> promise) {
  try {
    co_await application->files->applyPolicy(application->policy);
  } catch (...) {
    // Forgotten, so that the same policy can be tried again.
    if (self && self->_pending == application) self->_pending.reset();
    // The failure travels through the shared result to everyone who awaits it; the task of this
    // coroutine itself is discarded by applyPolicy.
    promise.setException(std::current_exception());
    co_return;
  }
  if (self) self->notifyChanged();
  promise.setValue();
}

QCoro::Task<void> CacheRegistry::clear() {
  QPointer<CacheRegistry> self(this);
  // On a copy: a cache may unregister itself while it trims.
  const std::vector<std::shared_ptr<ManagedMemoryCache>> memory = _memory;
  for (const auto& cache : memory) cache->trimMemory();
  const std::shared_ptr<ManagedFileCache> files = _files;
  if (files) co_await files->clear();
  if (self) self->notifyChanged();
}

QCoro::Task<qint64> CacheRegistry::measureLocalData() {
  if (!_measureLocalData) return nothingMeasured();
  return _measureLocalData();
}

void CacheRegistry::dispose() {
  _disposed = true;
  _memory.clear();
  _files.reset();
  _pending.reset();
}

}  // namespace velmo::cache

#include "moc_cache_registry.cpp"
