#pragma once

#include "core/async/serial_chain.h"

#include <QCoroTask>

#include <functional>
#include <memory>

namespace velmo::chats::media {

// The one-item-plays-at-a-time rule of the whole application: every audio and video player starts
// through activate(), which first pauses the player that holds the slot (its hand-off) and then
// starts the new one.
//
// Requests run one after another, each with the next generation number; only the newest request
// on a coordinator that is not disposed may start, and only while its may-start check holds:
//   1. an older or refused request gives false;
//   2. another owner's hand-off runs (awaited) and the slot is cleared; a failing hand-off goes to
//      the error reporter, the slot is cleared all the same;
//   3. checked again, the request takes the slot (owner and hand-off) and awaits its start;
//   4. still allowed: true; no longer allowed: its own hand-off runs and the result is false; a
//      failed start runs its own hand-off and passes the failure on.
// Owners are identities only (never dereferenced). Held through a shared_ptr (create()): a request
// keeps the coordinator alive until it ends.
class MediaPlaybackCoordinator : public std::enable_shared_from_this<MediaPlaybackCoordinator> {
  struct Key {};

 public:
  using Action = std::function<QCoro::Task<void>()>;
  using Check = std::function<bool()>;

  static std::shared_ptr<MediaPlaybackCoordinator> create();
  explicit MediaPlaybackCoordinator(Key) {}

  QCoro::Task<bool> activate(const void* owner, Action handOff, Check mayStart, Action start);
  // Forgets `owner` if it holds the slot.
  void detach(const void* owner);
  // Nothing starts afterwards: queued requests give false.
  void dispose();

  bool isDisposed() const { return _disposed; }
  const void* owner() const { return _owner; }

 private:
  QCoro::Task<bool> request(quint64 generation, const void* owner, Action handOff, Check mayStart, Action start);
  bool canStart(quint64 generation, const Check& mayStart) const;

  async::SerialChain _chain;
  quint64 _generation = 0;
  const void* _owner = nullptr;
  Action _handOff;
  bool _disposed = false;
};

}  // namespace velmo::chats::media
