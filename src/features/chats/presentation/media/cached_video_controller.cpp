/*
 * Keeps one playback source current for the attachment, file access and handle, and derives from
 * it what QML reads. A new attachment identity, access, handle or retry goes through `rebuild`,
 * which disposes the old source and starts `acquire` for the next. `acquire` writes its outcome
 * into the shared source and calls back, and `sourceChanged` then recomputes the player key. The
 * coroutines can outlive the controller, so what they use of it is guarded by the shared `_alive`
 * flag.
 */
#include "features/chats/presentation/media/cached_video_controller.h"

#include "core/async/yield.h"
#include "core/errors/errors.h"
#include "core/services/qml_scope.h"
#include "features/chats/presentation/media/media_refs.h"

namespace velmo::chats::media {

using velmo::media::MediaPlaybackSnapshot;

namespace detail {

// One lease's worth of playback: made for one (cache, attachment, generation).
struct CachedVideoSource {
  int playbackGeneration = 0;
  CachedVideoController::Status status = CachedVideoController::Loading;
  MediaLeaseBox lease = std::make_shared<MediaFileLeasePtr>();
  QString path;
  // Read by `acquire` after its wait: a lease that arrives for a disposed source is released
  // instead of stored.
  bool disposed = false;

  // Gives the lease back unless the player took it (release is memoised by the lease).
  void dispose() {
    disposed = true;
    if (lease && *lease) {
      // Moving the lease out empties the box, so a second dispose finds nothing to release.
      std::shared_ptr<MediaFileLease> held(std::move(*lease));
      // The lease is a parameter, not a capture: parameters live in the coroutine frame, while
      // captures would die with this temporary lambda at the first suspension.
      [](std::shared_ptr<MediaFileLease> leased) -> QCoro::Task<void> {
        try {
          co_await leased->release();
        } catch (...) {
          ErrorReporter::report(std::current_exception(), QStringLiteral("video lease release"));
        }
      }(held);
    }
  }
};

}  // namespace detail

namespace {

using Source = std::shared_ptr<detail::CachedVideoSource>;

// The identity of a stored attachment across rebuilds of its message.
std::pair<std::optional<QString>, QString> identity(const MessageAttachmentPtr& attachment) {
  // No attachment compares equal to no attachment, through an empty id and an empty name.
  if (!attachment) return {};
  return {attachment->localId(), attachment->name()};
}

// Ends in one of three ways: Failed, Inert with the lease released, or Ready with path and lease
// set. A source disposed during the wait is left without a status change or a callback.
QCoro::Task<void> acquire(std::shared_ptr<MediaFileAccess> access, MessageAttachmentPtr attachment, Source source,
                          std::function<bool()> accepts, std::function<void()> changed) {
  MediaFileLeasePtr lease;
  try {
    lease = co_await access->acquire(attachment);
  } catch (...) {
    ErrorReporter::report(std::current_exception(), QStringLiteral("video lease"));
    if (source->disposed) co_return;
    source->status = CachedVideoController::Failed;
    changed();
    co_return;
  }
  if (source->disposed || !accepts()) {
    const std::shared_ptr<MediaFileLease> held(std::move(lease));
    co_await held->release();
    if (!source->disposed) {
      // Stored, not just derived from the handle: the lease is gone, so the source must not go
      // back to reading as Loading.
      source->status = CachedVideoController::Inert;
      changed();
    }
    co_return;
  }
  // The path is read before the move, which leaves `lease` empty.
  source->path = lease->path();
  *source->lease = std::move(lease);
  source->status = CachedVideoController::Ready;
  changed();
}

}  // namespace

CachedVideoController::CachedVideoController(QObject* parent) : QObject(parent) {
  _handle = &_ownHandle;
  connect(&_ownHandle, &MediaPlaybackHandle::changed, this, &CachedVideoController::sourceChanged);
  // Connected before any outside slot, so a slot on `sourceChanged` already sees the new player
  // key.
  connect(this, &CachedVideoController::sourceChanged, this, &CachedVideoController::updatePlayerKey);
}

CachedVideoController::~CachedVideoController() {
  *_alive = false;
  if (_source) _source->dispose();
}

void CachedVideoController::componentComplete() {
  // An access set before completion wins, and the provider is then not subscribed to.
  if (_access) return;
  state::ProviderScope* scope = services::providerScopeOrWarn(this, "CachedVideoController");
  if (!scope) return;
  _cache = scope->subscribe(mediaFileAccessProvider, [this](const std::shared_ptr<MediaFileAccess>& access) {
    setFileAccess(access);
  });
  setFileAccess(_cache.read());
}

void CachedVideoController::setAttachment(const QVariant& attachment) {
  // Validity is compared too, since an unset variant and one that holds no attachment have the
  // same identity.
  const bool same = identity(attachmentFrom(attachment)) == identity(attachmentFrom(_attachment)) &&
                    attachment.isValid() == _attachment.isValid();
  // Stored even when the identity is the same, so the next source uses the newest object while the
  // current player keeps running.
  _attachment = attachment;
  if (same) return;
  emit attachmentChanged();
  rebuild();
}

void CachedVideoController::setHandle(MediaPlaybackHandle* handle) {
  if (handle == nullptr) handle = &_ownHandle;
  if (handle == _handle) return;
  if (_handle) disconnect(_handle, nullptr, this, nullptr);
  _handle = handle;
  // Closed or reopened by its owner: a source of an older generation turns inert.
  connect(_handle, &MediaPlaybackHandle::changed, this, &CachedVideoController::sourceChanged);
  emit handleChanged();
  rebuild();
}

void CachedVideoController::setInitialSnapshot(const QVariant& snapshot) {
  _initialSnapshot = snapshot;
  emit snapshotChanged();
}

void CachedVideoController::setFileAccess(std::shared_ptr<MediaFileAccess> access) {
  if (access == _access) return;
  _access = std::move(access);
  rebuild();
}

// A destroyed handle clears the QPointer and so counts as closed.
bool CachedVideoController::accepts(const detail::CachedVideoSource& source) const {
  return _handle && !_handle->isClosed() && _handle->generation() == source.playbackGeneration;
}

void CachedVideoController::rebuild() {
  if (_source) _source->dispose();
  _source.reset();
  // The key first: a lease that is at hand completes the acquisition at once, and the player it
  // makes belongs to this source.
  ++_sourceKey;
  const MessageAttachmentPtr attachment = attachmentFrom(_attachment);
  if (_access && attachment) {
    // `_source` is set before `acquire` runs, because `changed` compares against it and may be
    // called before `acquire` returns.
    _source = std::make_shared<detail::CachedVideoSource>();
    _source->playbackGeneration = _handle ? _handle->generation() : 0;
    const Source source = _source;
    std::function<bool()> accepting = [this, alive = _alive, source] { return *alive && accepts(*source); };
    std::function<void()> changed = [this, alive = _alive, source] {
      // A result for a source that has since been replaced announces nothing.
      if (*alive && source == _source) emit sourceChanged();
    };
    acquire(_access, attachment, source, std::move(accepting), std::move(changed));
  }
  // Also announces the cases without a source, and the Loading state of one still waiting.
  emit sourceChanged();
}

// Source keys start at 1, so 0 is free to mean no player. When source 3 becomes ready the key goes
// from 0 to 3; a rebuild drops it to 0 while source 4 loads, then it becomes 4.
void CachedVideoController::updatePlayerKey() {
  const int key = status() == Ready ? _sourceKey : 0;
  if (key == _playerKey) return;
  _playerKey = key;
  emit playerKeyChanged();
}

// The handle is asked before the stored status, so closing it turns even a Ready or Failed source
// Inert.
CachedVideoController::Status CachedVideoController::status() const {
  if (!_source) return Loading;
  if (!accepts(*_source)) return Inert;
  return _source->status;
}

QString CachedVideoController::path() const { return _source ? _source->path : QString(); }

QVariant CachedVideoController::lease() const {
  return _source ? QVariant::fromValue(_source->lease) : QVariant();
}

QVariant CachedVideoController::effectiveSnapshot() const {
  if (_snapshot) return QVariant::fromValue(*_snapshot);
  return _initialSnapshot;
}

void CachedVideoController::retry() {
  if (_retrying) return;
  _retrying = true;
  runRetry();
}

QCoro::Task<void> CachedVideoController::runRetry() {
  const std::shared_ptr<bool> alive = _alive;
  // Taps within one turn make one retry.
  co_await async::yieldOnce();
  if (!*alive) co_return;
  // What the retry started from; it is compared again after the wait for the snapshot.
  const auto before = identity(attachmentFrom(_attachment));
  const std::shared_ptr<MediaFileAccess> access = _access;
  const QPointer<MediaPlaybackHandle> handle = _handle;
  std::optional<MediaPlaybackSnapshot> taken;
  try {
    if (handle) {
      const std::optional<async::SharedFuture<MediaPlaybackSnapshot>> closing = handle->takeSnapshotAndClose();
      if (closing) {
        const async::SharedFuture<MediaPlaybackSnapshot> snapshot = *closing;
        taken = co_await snapshot;
      }
    }
  } catch (...) {
    if (*alive) _retrying = false;
    ErrorReporter::report(std::current_exception(), QStringLiteral("video retry"));
    co_return;
  }
  if (!*alive) co_return;
  // Cleared before the checks below, so that an abandoned retry doesn't block the next one.
  _retrying = false;
  // A change of attachment, access or handle during the wait has already built its own source,
  // which this retry must not replace.
  if (identity(attachmentFrom(_attachment)) != before || _access != access || _handle != handle || !handle) co_return;
  // Without a snapshot the player starts from `initialSnapshot` again.
  _snapshot = taken ? std::optional(taken->withPlaying(false)) : std::nullopt;
  // Must come before `rebuild`, which records the handle's generation: a source made while the
  // handle is closed isn't accepted. The snapshot is announced first too, so a player made at once
  // finds its starting position.
  handle->reopen();
  ++_generation;
  emit snapshotChanged();
  rebuild();
}

}  // namespace velmo::chats::media

#include "moc_cached_video_controller.cpp"
