#pragma once

#include "core/async/serial_chain.h"
#include "core/async/shared_future.h"
#include "core/async/timers.h"
#include "core/cache/cache_registry.h"
#include "core/platform/directories.h"
#include "core/time/date_time.h"
#include "features/chats/data/media/cache/cached_media_file.h"
#include "features/chats/data/media/cache/media_cache_directory.h"
#include "features/chats/data/media/cache/media_cache_eviction.h"
#include "features/chats/data/media/cache/media_cache_index.h"
#include "features/chats/data/media/cache/media_file_access.h"
#include "features/chats/data/media/cache/media_file_opener.h"
#include "features/chats/domain/attachment_repository.h"

#include <QHash>

#include <functional>
#include <memory>
#include <optional>

namespace velmo::chats {

// Copies of stored attachments as private files in the media cache directory, handed out under
// leases and removed by the user's cache policy.
//
// A file is copied out of the vault once and shared by every lease on it; concurrent
// acquisitions of one attachment share one copy. Files that are leased, being acquired or were
// opened in another application within the last 24 hours are never removed. An account's cache
// keeps its book-keeping in "index.json" across runs and refreshes itself every 60 s; a cache
// without an account keeps nothing and deletes its files when it is disposed.
//
// Activations, releases, refreshes, clears and the end of the session run one at a time on the
// cache's own chain, in call order. Everything runs on the thread that made the cache; file
// writes, syncs, listings and the index's JSON run in workers. Held through a shared_ptr (create()):
// every operation keeps the cache alive until it finishes.
class MediaFileCache final : public MediaFileAccess,
                             public cache::ManagedFileCache,
                             public std::enable_shared_from_this<MediaFileCache> {
  struct Key {};

 public:
  static constexpr qint64 kMaintenanceIntervalMs = 60'000;
  // How long a file opened in another application is kept whatever the policy says.
  static constexpr qint64 kExternalProtectionSeconds = 86'400;

  struct Services {
    std::shared_ptr<AttachmentRepository> repository;
    std::shared_ptr<const platform::AppDirectories> directories;
    std::shared_ptr<const Clock> clock;
    std::shared_ptr<async::TimerService> timers;
    std::shared_ptr<MediaFileOpener> opener;
  };
  // Called after every change of the usage figures.
  using ChangeCallback = std::function<void()>;

  // `accountId` is the signed-in account's id; none makes a cache without an account.
  static std::shared_ptr<MediaFileCache> create(Services services, std::optional<QString> accountId,
                                                cache::CachePolicy policy, ChangeCallback changed = {});
  MediaFileCache(Key, Services services, std::optional<QString> accountId, cache::CachePolicy policy,
                 ChangeCallback changed);
  ~MediaFileCache() override;

  // Fails with "Media cache is disposed" once the cache is disposed (also when that happens
  // before the acquisition is activated), or with the asset store's failure to read the bytes.
  QCoro::Task<MediaFileLeasePtr> acquire(MessageAttachmentPtr attachment) override;
  // Opens the file in the default application ("No file handler" when there is none) and keeps
  // it for 24 hours from now.
  QCoro::Task<void> open(MessageAttachmentPtr attachment) override;

  cache::CacheUsage usage() const override;
  QCoro::Task<void> refresh() override;
  QCoro::Task<void> applyPolicy(cache::CachePolicy policy) override;
  // Removes every file that can go now; the others are marked and go once they are free. Fails
  // with "Some cache files could not be removed" when a file that could go was not deleted.
  QCoro::Task<void> clear() override;

  // Refuses new work at once, waits for every acquisition and every lease to end, writes the
  // last index (or, without an account, deletes the files and the directory) and gives the
  // directory up for the next cache of the account. Later calls share the first call's result.
  QCoro::Task<void> dispose();

  bool isDisposed() const { return _disposed; }
  bool isEphemeral() const { return !_accountId.has_value(); }
  // The cache's directory once it exists, else empty.
  QString directoryPath() const { return _directory->createdPath(); }

 private:
  void requireOpen() const;
  QCoro::Task<void> ensureLoaded();
  QCoro::Task<void> load();
  QCoro::Task<CachedMediaFilePtr> fileFor(QString key, MessageAttachmentPtr attachment);
  static QCoro::Task<void> materialize(std::shared_ptr<MediaFileCache> self, QString key,
                                       MessageAttachmentPtr attachment, async::SharedPromise<CachedMediaFilePtr> done);
  QCoro::Task<void> activate(CachedMediaFilePtr entry);
  MediaFileLeasePtr leaseOn(const CachedMediaFilePtr& entry);
  static QCoro::Task<void> releaseLease(std::weak_ptr<MediaFileCache> weak, CachedMediaFilePtr entry);
  QCoro::Task<void> release(CachedMediaFilePtr entry);
  QCoro::Task<void> protectExternalCopy(QString path);
  QCoro::Task<void> refreshInOrder();
  QCoro::Task<void> clearInOrder();
  QCoro::Task<void> disposeAfterLeases();
  QCoro::Task<void> waitForIdle();
  QCoro::Task<void> finishSession();
  QCoro::Task<void> persist();
  void releasePending(const QString& key);
  void completeIdleWhenReady();
  bool hasLiveWork() const;
  void startMaintenance();
  void reportChange() const;
  DateTime now() const { return _services.clock->now(); }

  Services _services;
  std::optional<QString> _accountId;
  ChangeCallback _changed;
  std::shared_ptr<MediaCacheDirectory> _directory;
  MediaCacheIndex _index;
  std::shared_ptr<CachedMediaFiles> _entries = std::make_shared<CachedMediaFiles>();
  // Acquisitions started and not yet finished, by entry key.
  std::shared_ptr<QHash<QString, int>> _pending = std::make_shared<QHash<QString, int>>();
  MediaCacheEviction _eviction;
  QHash<QString, async::SharedFuture<CachedMediaFilePtr>> _materializations;
  async::SerialChain _chain;
  async::SharedFuture<void> _load;
  bool _loaded = false;
  std::optional<async::SharedFuture<void>> _disposal;
  std::optional<async::SharedPromise<void>> _idle;
  async::TimerHandle _maintenance;
  quint64 _clearGeneration = 0;
  int _liveLeases = 0;
  bool _disposed = false;
};

}  // namespace velmo::chats
