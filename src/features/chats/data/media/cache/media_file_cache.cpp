/*
 * Hands out leases on local copies of attachments and keeps those copies from being evicted while
 * they are needed. An acquisition waits for the one shared load of the index, finds or writes the
 * file and then counts the lease. Lease changes, refreshes, clears and the final clean-up are run
 * through _chain, and each saves the index after changing entries. Pending counts cover a file
 * until its lease is counted, lease counts cover it from then on, and disposal waits until both
 * are gone before it finishes the session.
 */
#include "features/chats/data/media/cache/media_file_cache.h"

#include "core/errors/errors.h"
#include "features/chats/data/media/cache/media_cache_file_system.h"
#include "features/chats/data/media/cache/media_cache_reporting.h"

#include <vector>

namespace velmo::chats {
namespace {

QString entryKeyOf(const MessageAttachment& attachment) { return attachment.localId().value_or(attachment.name()); }

bool isRegularFile(const QString& path) {
  // A failed look-up counts as no file, so the caller writes a new copy instead of giving up.
  try {
    return cachefs::statusOf(path, true).type == cachefs::EntryType::regular;
  } catch (const FileSystemError&) {
    return false;
  }
}

// A file may go when nobody holds a lease on it, no acquisition of it is under way and no other
// application may still be reading it.
bool canEvictNow(const QHash<QString, int>& pending, const CachedMediaFile& entry, DateTime now) {
  return entry.leases == 0 && !pending.contains(entry.id) && !entry.isExternallyUsed(now);
}

// Wraps a shared future in a task, so that each caller of dispose() gets a task of its own on the
// one disposal.
QCoro::Task<void> awaitShared(async::SharedFuture<void> future) { co_await future; }

}  // namespace

// The object is made inside a shared pointer because its coroutines call shared_from_this(), which
// needs an owner.
std::shared_ptr<MediaFileCache> MediaFileCache::create(Services services, std::optional<QString> accountId,
                                                       cache::CachePolicy policy, ChangeCallback changed) {
  return std::make_shared<MediaFileCache>(Key{}, std::move(services), std::move(accountId), policy,
                                          std::move(changed));
}

MediaFileCache::MediaFileCache(Key, Services services, std::optional<QString> accountId, cache::CachePolicy policy,
                               ChangeCallback changed)
    : _services(std::move(services)),
      _accountId(std::move(accountId)),
      _changed(std::move(changed)),
      _directory(std::make_shared<MediaCacheDirectory>(_services.directories, _accountId, _services.clock)),
      _index(_directory),
      _eviction(_entries, _directory,
                [pending = _pending](const CachedMediaFile& entry, DateTime now) {
                  // The captured pointer leads to the live counts, so acquisitions begun after
                  // construction are seen here too.
                  return canEvictNow(*pending, entry, now);
                },
                _services.clock, policy) {
  if (!_services.repository || !_services.directories || !_services.clock || !_services.timers ||
      !_services.opener) {
    throw ArgumentError(QStringLiteral("Every media cache service is required"), QStringLiteral("services"));
  }
}

MediaFileCache::~MediaFileCache() = default;

void MediaFileCache::requireOpen() const {
  if (_disposed) throw StateError(QStringLiteral("Media cache is disposed"));
}

void MediaFileCache::reportChange() const {
  if (_changed) _changed();
}

cache::CacheUsage MediaFileCache::usage() const { return _eviction.usage(); }

// ---- loading ------------------------------------------------------------------------------------

QCoro::Task<void> MediaFileCache::ensureLoaded() {
  // Keeps the cache alive across the suspension below, even if its last outside owner lets go
  // meanwhile.
  const auto self = shared_from_this();
  if (!_load.isValid()) _load = async::share(load());
  // Each waiter keeps its own copy. After a failure the first one to resume clears _load, and a
  // later one must not clear a new attempt that has started by then.
  const async::SharedFuture<void> loading = _load;
  std::exception_ptr error;
  try {
    co_await loading;
  } catch (...) {
    error = std::current_exception();
  }
  if (error) {
    // Forgotten, so that the next operation tries again.
    if (_load == loading) _load = {};
    std::rethrow_exception(error);
  }
}

QCoro::Task<void> MediaFileCache::load() {
  const auto self = shared_from_this();
  const std::vector<CachedMediaFilePtr> restored = co_await _index.load();
  for (const CachedMediaFilePtr& entry : restored) _entries->insert(entry->id, entry);
  co_await _eviction.prune();
  co_await persist();
  // Set after the prune and the save, so a failure in either leaves it false and finishSession()
  // then does not write the index.
  _loaded = true;
  // dispose() may have run during the load; a timer started after its cancel() would stay running.
  if (!isEphemeral() && !_disposed) startMaintenance();
  reportChange();
}

void MediaFileCache::startMaintenance() {
  // The timer holds the cache weakly, so waiting for the next round does not keep it alive. Each
  // firing starts the next timer before it refreshes, so a failed refresh does not end the series.
  _maintenance = _services.timers->start(kMaintenanceIntervalMs, [weak = weak_from_this()] {
    const auto self = weak.lock();
    if (!self || self->_disposed) return;
    self->startMaintenance();
    reportMediaCacheFailure(self->refresh(), QStringLiteral("media cache maintenance"));
  });
}

// The snapshot may be a temporary because save() is no coroutine: it copies what it needs from the
// entries before it returns its task.
QCoro::Task<void> MediaFileCache::persist() { return _index.save(snapshotOf(*_entries)); }

// ---- acquiring and releasing ----------------------------------------------------------------------

QCoro::Task<MediaFileLeasePtr> MediaFileCache::acquire(MessageAttachmentPtr attachment) {
  const auto self = shared_from_this();
  requireOpen();
  if (!attachment) throw ArgumentError(QStringLiteral("An attachment is required"), QStringLiteral("attachment"));
  co_await ensureLoaded();
  // Asked again because disposal may have begun while the load was awaited.
  requireOpen();
  const QString key = entryKeyOf(*attachment);
  // Marks the key before the file is looked up, so that eviction and disposal leave it alone until
  // a lease is counted. Two acquisitions of one key make the count 2, and the mark stays until
  // both have finished.
  ++(*_pending)[key];
  std::exception_ptr error;
  CachedMediaFilePtr entry;
  try {
    entry = co_await fileFor(key, attachment);
    auto activation = [self, entry] { return self->activate(entry); };
    co_await _chain.run(std::move(activation));
  } catch (...) {
    error = std::current_exception();
  }
  // Runs after success and failure alike. On success activate() has already counted the lease, so
  // the file is never without one of the two protections.
  releasePending(key);
  if (error) std::rethrow_exception(error);
  co_return leaseOn(entry);
}

QCoro::Task<CachedMediaFilePtr> MediaFileCache::fileFor(QString key, MessageAttachmentPtr attachment) {
  const auto self = shared_from_this();
  if (const CachedMediaFilePtr* existing = _entries->find(key); existing && isRegularFile((*existing)->path)) {
    co_return *existing;
  }
  // A file deleted behind the cache's back is written again; its new entry replaces the stale one.
  async::SharedFuture<CachedMediaFilePtr> copy = _materializations.value(key);
  // The first caller for a key starts the copy, and callers arriving before it ends wait for the
  // same result instead of writing the file again.
  if (!copy.isValid()) {
    async::SharedPromise<CachedMediaFilePtr> done;
    copy = done.future();
    _materializations.insert(key, copy);
    // Not awaited here, as the outcome arrives through the promise. The future is stored first
    // because the task may finish before this call returns and must find it in order to remove it.
    materialize(self, key, std::move(attachment), std::move(done));
  }
  co_return co_await copy;
}

QCoro::Task<void> MediaFileCache::materialize(std::shared_ptr<MediaFileCache> self, QString key,
                                              MessageAttachmentPtr attachment,
                                              async::SharedPromise<CachedMediaFilePtr> done) {
  // Read before the first suspension: 3 here and 4 after the copy means that clear() ran in
  // between, so the new entry starts out marked.
  const quint64 generation = self->_clearGeneration;
  std::exception_ptr error;
  CachedMediaFilePtr entry;
  try {
    MediaCacheDirectory::ByteSource source = [repository = self->_services.repository, attachment] {
      return repository->read(attachment);
    };
    const MaterializedMediaFile file = co_await self->_directory->materialize(attachment->name(), std::move(source));
    // A clear that ran while the file was written covers it too: it goes at the first prune
    // once it is free.
    entry = std::make_shared<CachedMediaFile>(key, file.path, file.bytes, self->now(), std::nullopt,
                                              generation != self->_clearGeneration);
    self->_entries->insert(key, entry);
  } catch (...) {
    error = std::current_exception();
  }
  // Removed before the result is published, so a waiter that resumes and asks again does not meet
  // this finished run. The comparison spares another run stored under the same key.
  if (self->_materializations.value(key) == done.future()) self->_materializations.remove(key);
  if (error) {
    done.setException(error);
  } else {
    done.setValue(entry);
  }
}

QCoro::Task<void> MediaFileCache::activate(CachedMediaFilePtr entry) {
  // An acquisition overtaken by disposal ends here with an error; its pending count then falls and
  // the disposal can go on.
  requireOpen();
  ++entry->leases;
  ++_liveLeases;
  entry->lastUsed = now();
  std::exception_ptr error;
  try {
    co_await persist();
  } catch (...) {
    error = std::current_exception();
  }
  // No lease is handed out after a failed save, so nothing else would give these two counts back.
  if (error) {
    --entry->leases;
    --_liveLeases;
    std::rethrow_exception(error);
  }
  reportChange();
}

MediaFileLeasePtr MediaFileCache::leaseOn(const CachedMediaFilePtr& entry) {
  // The lease holds the cache weakly but the entry strongly. Its release therefore reaches the
  // entry it was counted on, even when the key has since been given a new one.
  return std::make_unique<MediaFileLease>(entry->path,
                                          [weak = weak_from_this(), entry] { return releaseLease(weak, entry); });
}

QCoro::Task<void> MediaFileCache::releaseLease(std::weak_ptr<MediaFileCache> weak, CachedMediaFilePtr entry) {
  const auto self = weak.lock();
  if (!self) co_return;
  auto release = [self, entry] { return self->release(entry); };
  co_await self->_chain.run(std::move(release));
}

QCoro::Task<void> MediaFileCache::release(CachedMediaFilePtr entry) {
  // With no lease left there is nothing to give back, and the counts must not fall below zero.
  if (entry->leases <= 0) co_return;
  --entry->leases;
  --_liveLeases;
  entry->lastUsed = now();
  std::exception_ptr error;
  try {
    co_await _eviction.prune();
    co_await persist();
  } catch (...) {
    error = std::current_exception();
  }
  // A failure of the prune or the save is held back until here, because a disposal waiting for the
  // last lease must be woken in either case.
  reportChange();
  completeIdleWhenReady();
  if (error) std::rethrow_exception(error);
}

void MediaFileCache::releasePending(const QString& key) {
  const auto count = _pending->find(key);
  // The last holder removes the key instead of leaving it at 0, because canEvictNow() and
  // hasLiveWork() ask whether keys exist and not what they count. From 2 the count falls to 1 and
  // the mark stays.
  if (count == _pending->end() || *count <= 1) {
    _pending->remove(key);
    reportChange();
    completeIdleWhenReady();
  } else {
    --*count;
  }
}

// ---- opening ------------------------------------------------------------------------------------

QCoro::Task<void> MediaFileCache::open(MessageAttachmentPtr attachment) {
  const auto self = shared_from_this();
  MediaFileLeasePtr lease = co_await acquire(std::move(attachment));
  const QString path = lease->path();
  // Failures are carried out of the catch block because co_await is not allowed inside one, and
  // the release below has to be awaited.
  std::exception_ptr error;
  try {
    const QString directory = co_await _directory->directory();
    co_await _services.opener->open(directory, path);
    // Set while the lease is still held, so the file passes from one protection to the other
    // without a moment in which it could be evicted.
    auto protection = [self, path] { return self->protectExternalCopy(path); };
    co_await _chain.run(std::move(protection));
  } catch (...) {
    error = std::current_exception();
  }
  std::exception_ptr releaseError;
  try {
    co_await lease->release();
  } catch (...) {
    releaseError = std::current_exception();
  }
  // A failure to give the file back travels behind the failure to open it.
  if (error) std::rethrow_exception(error);
  if (releaseError) std::rethrow_exception(releaseError);
}

QCoro::Task<void> MediaFileCache::protectExternalCopy(QString path) {
  // Searched by path because the lease supplies no key. If no entry has that path, nothing is
  // protected and the index is saved all the same.
  for (const auto& [id, entry] : *_entries) {
    if (entry->path != path) continue;
    // Another application may read the file for a while after it was handed over.
    entry->externalUntil = now().addSeconds(kExternalProtectionSeconds);
    break;
  }
  co_await persist();
  reportChange();
}

// ---- policy, refresh and clear ---------------------------------------------------------------------

QCoro::Task<void> MediaFileCache::refresh() {
  const auto self = shared_from_this();
  requireOpen();
  co_await ensureLoaded();
  auto refreshing = [self] { return self->refreshInOrder(); };
  co_await _chain.run(std::move(refreshing));
}

QCoro::Task<void> MediaFileCache::refreshInOrder() {
  // Disposal may have begun while this step waited for its turn; the last prune and save then
  // belong to finishSession().
  requireOpen();
  co_await _eviction.refreshFileStats();
  co_await _eviction.prune();
  co_await persist();
  reportChange();
}

QCoro::Task<void> MediaFileCache::applyPolicy(cache::CachePolicy policy) {
  const auto self = shared_from_this();
  requireOpen();
  // In place before the refresh prunes, so the new policy already governs that prune. It also
  // stays in place when the refresh fails.
  _eviction.updatePolicy(policy);
  co_await refresh();
}

QCoro::Task<void> MediaFileCache::clear() {
  const auto self = shared_from_this();
  requireOpen();
  // Raised before the first suspension, so that a copy still being written is covered although it
  // has no entry yet for clearInOrder() to mark.
  ++_clearGeneration;
  co_await ensureLoaded();
  auto clearing = [self] { return self->clearInOrder(); };
  co_await _chain.run(std::move(clearing));
}

QCoro::Task<void> MediaFileCache::clearInOrder() {
  requireOpen();
  for (const auto& [id, entry] : *_entries) entry->clear = true;
  co_await _eviction.prune();
  // For an account's cache this also saves the marks of files still in use, so they remain due for
  // removal if the next run has to restore them.
  co_await persist();
  reportChange();
  // Files in use stay marked and go once they are free; a file that was free and is still here
  // could not be deleted.
  const DateTime current = now();
  for (const auto& [id, entry] : *_entries) {
    if (entry->clear && canEvictNow(*_pending, *entry, current)) {
      throw FileSystemError(QStringLiteral("Some cache files could not be removed"));
    }
  }
}

// ---- disposal -----------------------------------------------------------------------------------

QCoro::Task<void> MediaFileCache::dispose() {
  if (!_disposal) {
    // Set before the wait begins, so that new acquisitions are refused while the old ones run out.
    // Later calls skip this block and wait for the same disposal.
    _disposed = true;
    _maintenance.cancel();
    _disposal = async::share(disposeAfterLeases());
  }
  return awaitShared(*_disposal);
}

QCoro::Task<void> MediaFileCache::disposeAfterLeases() {
  const auto self = shared_from_this();
  std::exception_ptr error;
  try {
    // Waits out a running load, which would otherwise prune and save alongside the final clean-up.
    if (_load.isValid()) {
      const async::SharedFuture<void> loading = _load;
      try {
        co_await loading;
      } catch (...) {
        // A cache that never loaded has nothing to write.
      }
    }
    co_await waitForIdle();
    auto finishing = [self] { return self->finishSession(); };
    co_await _chain.run(std::move(finishing));
  } catch (...) {
    error = std::current_exception();
  }
  // Reached after a failed finish as well, so that a closed cache does not hold on to its
  // registration.
  _directory->releaseRegistration();
  if (error) std::rethrow_exception(error);
}

bool MediaFileCache::hasLiveWork() const { return !_pending->isEmpty() || _liveLeases > 0; }

QCoro::Task<void> MediaFileCache::waitForIdle() {
  // The counts are asked again after each wake-up, so the signal alone is not taken as proof that
  // the cache is idle.
  while (hasLiveWork()) {
    if (!_idle) _idle.emplace();
    const async::SharedFuture<void> idle = _idle->future();
    co_await idle;
  }
}

void MediaFileCache::completeIdleWhenReady() {
  if (!_idle || hasLiveWork()) return;
  // The member is emptied before the promise is fulfilled, because a waiter resumed on the spot
  // may look at _idle again and put a new promise there.
  async::SharedPromise<void> idle = std::move(*_idle);
  _idle.reset();
  idle.setValue();
}

QCoro::Task<void> MediaFileCache::finishSession() {
  if (isEphemeral()) {
    // Nothing of a session without an account outlives it, except files another application
    // may still read; the sweep of a later run takes those.
    for (const CachedMediaFilePtr& entry : snapshotOf(*_entries)) co_await _eviction.remove(entry);
    co_await _directory->removeEmptyDirectory();
  } else if (_loaded) {
    // Without a completed load the entries do not mirror the directory, and saving them would
    // replace the records of files still on disk.
    co_await _eviction.prune();
    co_await persist();
  }
}

}  // namespace velmo::chats
