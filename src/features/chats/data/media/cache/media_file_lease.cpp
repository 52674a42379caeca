/*
 * Starts a lease's release callback at most once, from release() or else from the destructor, and
 * shares its outcome through _released.
 */
#include "features/chats/data/media/cache/media_file_lease.h"

#include "features/chats/data/media/cache/media_cache_reporting.h"

namespace velmo::chats {
namespace {

// Takes the future by value, so the coroutine owns it and can outlive the lease.
QCoro::Task<void> awaitRelease(async::SharedFuture<void> released) { co_await released; }

async::SharedFuture<void> start(MediaFileLease::Release release) {
  // A lease without a callback counts as released at once.
  if (!release) return async::SharedFuture<void>::ready();
  return async::share(release());
}

}  // namespace

MediaFileLease::MediaFileLease(QString path, Release release) : _path(std::move(path)), _release(std::move(release)) {}

MediaFileLease::~MediaFileLease() {
  if (_released) return;
  // Nobody awaits this release: its failure must not vanish.
  reportMediaCacheFailure(awaitRelease(start(std::exchange(_release, {}))), QStringLiteral("media file lease"));
}

QCoro::Task<void> MediaFileLease::release() {
  if (!_released) _released = start(std::exchange(_release, {}));
  return awaitRelease(*_released);
}

}  // namespace velmo::chats
