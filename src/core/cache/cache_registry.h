#pragma once

#include "core/async/shared_future.h"
#include "core/cache/cache_policy.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

namespace velmo::cache {

// A memory cache the registry governs (decoded images).
class ManagedMemoryCache {
 public:
  virtual ~ManagedMemoryCache() = default;
  // Bytes it holds now.
  virtual qint64 retainedBytes() const = 0;
  // Drops whatever is not in use.
  virtual void trimMemory() = 0;
};

// The media file cache as the registry governs it.
class ManagedFileCache {
 public:
  virtual ~ManagedFileCache() = default;
  // Its figures now (memoryBytes 0), without waiting.
  virtual CacheUsage usage() const = 0;
  // Re-reads the files, prunes by the current policy and reports the change.
  virtual QCoro::Task<void> refresh() = 0;
  // Installs the policy's limit and retention and prunes by them.
  virtual QCoro::Task<void> applyPolicy(CachePolicy policy) = 0;
  // Removes every file that is not in use.
  virtual QCoro::Task<void> clear() = 0;
};

// The caches the cache policy governs: the signed-in account's media file cache and any number
// of memory caches. It sums their usage, tells listeners about changes, applies a new policy to
// the file cache (once per distinct request), clears everything on request and measures the
// account's local data.
class CacheRegistry final : public QObject {
  Q_OBJECT

 public:
  using LocalDataMeasurer = std::function<QCoro::Task<qint64>()>;

  explicit CacheRegistry(LocalDataMeasurer measureLocalData, QObject* parent = nullptr);
  ~CacheRegistry() override;

  // The file cache's usage (empty without one) with the memory caches' retained bytes.
  CacheUsage usage() const;
  // Sends the current usage to the listeners of `changed`, on a later turn of the event loop.
  // Does nothing, and computes nothing, without listeners or once disposed.
  void notifyChanged();

  // Makes `files` the file cache, in place of any earlier one; forgets a pending application.
  void registerFiles(std::shared_ptr<ManagedFileCache> files);
  // Only when `files` is the registered one.
  void unregisterFiles(const std::shared_ptr<ManagedFileCache>& files);
  // A memory cache is registered at most once.
  void registerMemory(std::shared_ptr<ManagedMemoryCache> cache);
  void unregisterMemory(const std::shared_ptr<ManagedMemoryCache>& cache);

  // Lets the file cache re-read its figures, then notifies.
  QCoro::Task<void> refresh();
  // Applies the policy to the file cache. A request equal to the one pending for the same file
  // cache shares its result instead of starting again; a failed application is forgotten so it
  // can be tried again.
  QCoro::Task<void> applyPolicy(CachePolicy policy);
  // Trims every memory cache, clears the file cache, then notifies.
  QCoro::Task<void> clear();
  // Bytes of the signed-in account's local data.
  QCoro::Task<qint64> measureLocalData();

  // Forgets every cache and sends no more changes.
  void dispose();
  bool isDisposed() const { return _disposed; }

  bool hasFiles() const { return bool(_files); }
  qsizetype memoryCacheCount() const { return qsizetype(_memory.size()); }

 signals:
  void changed(velmo::cache::CacheUsage usage);

 private:
  struct Application {
    std::shared_ptr<ManagedFileCache> files;
    CachePolicy policy;
    async::SharedFuture<void> result;
  };

  static QCoro::Task<void> runApplication(QPointer<CacheRegistry> self, std::shared_ptr<Application> application,
                                          async::SharedPromise<void> promise);

  LocalDataMeasurer _measureLocalData;
  std::vector<std::shared_ptr<ManagedMemoryCache>> _memory;
  std::shared_ptr<ManagedFileCache> _files;
  std::shared_ptr<Application> _pending;
  bool _disposed = false;
};

}  // namespace velmo::cache
