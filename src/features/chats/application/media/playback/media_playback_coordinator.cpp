/*
 * Passes a single playback slot between players. activate numbers a request and queues it on the
 * chain; request, in its turn, checks that number, pauses the holder and starts the new player.
 * detach and dispose empty the slot without running its hand-off.
 */
#include "features/chats/application/media/playback/media_playback_coordinator.h"

#include "core/async/yield.h"
#include "core/errors/errors.h"

#include <exception>

namespace velmo::chats::media {

std::shared_ptr<MediaPlaybackCoordinator> MediaPlaybackCoordinator::create() {
  return std::make_shared<MediaPlaybackCoordinator>(Key{});
}

QCoro::Task<bool> MediaPlaybackCoordinator::activate(const void* owner, Action handOff, Check mayStart, Action start) {
  // Numbered at the call, not at its turn: of two quick calls numbered 1 and 2, the first finds 2
  // in its turn and gives false.
  const quint64 generation = ++_generation;
  auto operation = [self = shared_from_this(), generation, owner, handOff = std::move(handOff),
                    mayStart = std::move(mayStart), start = std::move(start)]() {
    return self->request(generation, owner, handOff, mayStart, start);
  };
  return _chain.run(std::move(operation));
}

bool MediaPlaybackCoordinator::canStart(quint64 generation, const Check& mayStart) const {
  return !_disposed && generation == _generation && mayStart();
}

QCoro::Task<bool> MediaPlaybackCoordinator::request(quint64 generation, const void* owner, Action handOff,
                                                    Check mayStart, Action start) {
  const std::shared_ptr<MediaPlaybackCoordinator> self = shared_from_this();
  // Every request waits a turn, even on an idle chain, so that a request made right after it in
  // the same turn supersedes it before it starts anything.
  co_await async::yieldOnce();
  if (!canStart(generation, mayStart)) co_return false;
  if (_owner != nullptr && _owner != owner) {
    // Copied, because detach or dispose may clear the field during the wait and destroy the
    // captures the running hand-off uses.
    const Action previous = _handOff;
    try {
      co_await previous();
    } catch (...) {
      ErrorReporter::report(std::current_exception(), QStringLiteral("media playback hand-off"));
    }
    _owner = nullptr;
    _handOff = nullptr;
  }
  // A newer request, a dispose or the caller's own cancellation may have come during the hand-off.
  if (!canStart(generation, mayStart)) co_return false;
  _owner = owner;
  _handOff = handOff;
  std::exception_ptr failure;
  try {
    co_await start();
  } catch (...) {
    failure = std::current_exception();
  }
  // The slot stays with this owner after a failed or withdrawn start, until another owner's
  // request or detach clears it.
  if (failure) {
    co_await handOff();
    std::rethrow_exception(failure);
  }
  if (canStart(generation, mayStart)) co_return true;
  co_await handOff();
  co_return false;
}

void MediaPlaybackCoordinator::detach(const void* owner) {
  // A player that has already lost the slot must not clear its successor's entry.
  if (owner == nullptr || owner != _owner) return;
  _owner = nullptr;
  _handOff = nullptr;
}

void MediaPlaybackCoordinator::dispose() {
  _disposed = true;
  ++_generation;
  // A hand-off may hold its player; nothing is handed off any more.
  _owner = nullptr;
  _handOff = nullptr;
}

}  // namespace velmo::chats::media
