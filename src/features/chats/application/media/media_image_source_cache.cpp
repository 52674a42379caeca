/*
 * Shares one read of an image's bytes among its holders and keeps the bytes for a while after the
 * last one lets go. acquire() looks among the live sources, then the idle ones, and otherwise
 * starts a read; releasing the last lease moves the source to the idle list or drops it. The cache
 * and its leases share one Core, so a lease can still be released after the cache is gone.
 */
#include "features/chats/application/media/media_image_source_cache.h"

#include "features/chats/application/media/media_image_cancellation.h"

#include <QCoroTask>

namespace velmo::chats::media {

struct MediaImageSourceLease::Source {
  async::SharedFuture<QByteArray> data;
  int holders = 0;
  qint64 size = 0;    // 0 until the bytes arrived
  bool valid = true;  // cleared when a decode from it failed
  bool keep = true;   // cleared by a trim while it was live
};

// A source is in `live` while it has holders and in `idle` once it is kept without any, not in
// both. `retained` is the sum of the idle sizes and has to change with every move in or out of
// that list.
struct MediaImageSourceLease::Core {
  std::shared_ptr<AttachmentRepository> repository;
  std::function<void()> changed;
  qint64 budget = 0;
  // Oldest release first.
  std::list<std::pair<QString, std::shared_ptr<Source>>> idle;
  QHash<QString, std::shared_ptr<Source>> live;
  qint64 retained = 0;
  bool disposed = false;

  void notify() const {
    if (changed) changed();
  }

  void release(const QString& id, const std::shared_ptr<Source>& source) {
    if (--source->holders > 0) return;
    if (live.value(id) == source) live.remove(id);
    // A size of 0 means the read failed or is still running, so there is nothing to keep. A source
    // above the whole budget is refused here, as it would push out everything else and still not
    // fit.
    if (disposed || !source->valid || !source->keep || source->size <= 0 || source->size > budget) return;
    // With a budget of 32 MiB and idle sources of 20 and 8 MiB, releasing 10 MiB drops the older
    // 20 and ends at 18.
    while (!idle.empty() && retained + source->size > budget) {
      retained -= idle.front().second->size;
      idle.pop_front();
    }
    idle.emplace_back(id, source);
    retained += source->size;
    notify();
  }
};

namespace {

// Reads the bytes into the source's promise. The size is recorded only for bytes within limits.
QCoro::Task<void> readSource(std::shared_ptr<AttachmentRepository> repository, MessageAttachmentPtr attachment,
                             std::weak_ptr<MediaImageSourceLease::Source> weakSource,
                             async::SharedPromise<QByteArray> promise) {
  try {
    QByteArray bytes = co_await repository->read(attachment);
    if (bytes.size() < 1 || bytes.size() > MediaImageSourceCache::kLargestSource) {
      throw FormatError(QStringLiteral("Invalid image storage size"));
    }
    // Set before the promise, so a holder that releases as soon as the bytes arrive finds a size
    // and the source can be kept. The weak pointer lets a source released by all its holders go
    // while its read is still running.
    if (const auto source = weakSource.lock()) source->size = bytes.size();
    promise.setValue(std::move(bytes));
  } catch (...) {
    promise.setException(std::current_exception());
  }
}

}  // namespace

MediaImageSourceLease::MediaImageSourceLease(MediaImageSourceLease&& other) noexcept
    : _core(std::move(other._core)), _id(std::move(other._id)), _source(std::move(other._source)) {}

MediaImageSourceLease& MediaImageSourceLease::operator=(MediaImageSourceLease&& other) noexcept {
  // Moving a lease onto itself would otherwise release the hold it is meant to keep.
  if (this != &other) {
    release();
    _core = std::move(other._core);
    _id = std::move(other._id);
    _source = std::move(other._source);
  }
  return *this;
}

async::SharedFuture<QByteArray> MediaImageSourceLease::data() const {
  // An empty, moved-from or released lease answers with a failed future instead of touching a
  // missing source.
  return _source ? _source->data : async::SharedFuture<QByteArray>::failed(std::make_exception_ptr(MediaImageCancelled()));
}

void MediaImageSourceLease::invalidate() {
  // The mark is on the shared source, so one holder's failed decode keeps it from being retained
  // whoever releases last.
  if (_source) _source->valid = false;
}

void MediaImageSourceLease::release() {
  if (!_source) return;
  // The members are emptied first, so a change callback that reaches this lease again finds
  // nothing to release. The local pointer keeps Core alive through the call.
  const auto core = std::exchange(_core, {});
  const auto source = std::exchange(_source, {});
  core->release(_id, source);
}

MediaImageSourceCache::MediaImageSourceCache(std::shared_ptr<AttachmentRepository> repository,
                                             std::function<void()> changed, qint64 budget)
    : _core(std::make_shared<Core>()) {
  _core->repository = std::move(repository);
  _core->changed = std::move(changed);
  _core->budget = budget;
}

MediaImageSourceCache::~MediaImageSourceCache() = default;

MediaImageSourceLease MediaImageSourceCache::acquire(const MessageAttachmentPtr& attachment) {
  if (_core->disposed) throw MediaImageCancelled();
  if (!attachment || !attachment->localId()) throw FormatError(QStringLiteral("Image has no storage identifier"));
  const QString id = *attachment->localId();
  std::shared_ptr<Source> source = _core->live.value(id);
  if (!source) {
    const auto idle = std::find_if(_core->idle.begin(), _core->idle.end(),
                                   [&](const auto& entry) { return entry.first == id; });
    if (idle != _core->idle.end()) {
      source = idle->second;
      _core->idle.erase(idle);
      _core->retained -= source->size;
      // The bytes are in use again and no longer count as retained, which is a change to report.
      _core->notify();
    } else {
      source = std::make_shared<Source>();
      async::SharedPromise<QByteArray> promise;
      // The future is in place before the read starts, so holders that join during the read wait
      // for the same bytes.
      source->data = promise.future();
      readSource(_core->repository, attachment, source, std::move(promise));
    }
    _core->live.insert(id, source);
  }
  ++source->holders;
  return MediaImageSourceLease(_core, id, source);
}

qint64 MediaImageSourceCache::retainedBytes() const { return _core->retained; }

void MediaImageSourceCache::trimMemory() {
  _core->idle.clear();
  _core->retained = 0;
  // Current holders keep their bytes, and new ones may still join them; the source is dropped at
  // its last release. A later acquire() then reads afresh into a source that can be kept.
  for (const auto& source : std::as_const(_core->live)) source->keep = false;
  _core->notify();
}

void MediaImageSourceCache::dispose() {
  if (_core->disposed) return;
  // Leases still out go on working, but their release no longer keeps anything or calls back.
  _core->disposed = true;
  _core->idle.clear();
  _core->retained = 0;
  _core->notify();
}

int MediaImageSourceCache::liveCount() const { return int(_core->live.size()); }
int MediaImageSourceCache::idleCount() const { return int(_core->idle.size()); }

}  // namespace velmo::chats::media
