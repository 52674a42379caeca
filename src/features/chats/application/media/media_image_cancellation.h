#pragma once

// Cancelling image work. A view makes one cancellation per load; cancelling it removes the load's
// jobs that still wait for a decode slot and makes a running job give up at its next check. A job
// on a worker thread cannot be interrupted: it checks the shared flag between its steps.

#include "core/errors/errors.h"

#include <QtGlobal>

#include <atomic>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace velmo::chats::media {

// The failure of cancelled or abandoned image work (also of work on a disposed coordinator).
class MediaImageCancelled : public VelmoError {
 public:
  MediaImageCancelled() : VelmoError(QStringLiteral("Image work was cancelled")) {}
};

// An image of two or more frames whose source exceeds the decode budget.
class MediaImageAnimationLimit : public VelmoError {
 public:
  MediaImageAnimationLimit() : VelmoError(QStringLiteral("Animated image is too large")) {}
};

// One-shot. Used on the GUI thread; only its flag is read elsewhere (by worker jobs).
class MediaImageCancellation {
 public:
  using Listener = std::function<void()>;

  MediaImageCancellation() = default;
  MediaImageCancellation(const MediaImageCancellation&) = delete;
  MediaImageCancellation& operator=(const MediaImageCancellation&) = delete;

  bool isCancelled() const { return _flag->load(); }
  // Sets the flag, then runs the listeners registered at this moment once, in the order they
  // were added, and forgets them. Later calls do nothing.
  void cancel();

  // Listeners run at cancel(); a cancellation that already fired never calls them.
  quint64 addListener(Listener listener);
  void removeListener(quint64 id);

  // The flag itself, for a job on another thread.
  std::shared_ptr<const std::atomic_bool> flag() const { return _flag; }

 private:
  std::shared_ptr<std::atomic_bool> _flag = std::make_shared<std::atomic_bool>(false);
  std::vector<std::pair<quint64, Listener>> _listeners;
  quint64 _nextId = 1;
};

using MediaImageCancellationPtr = std::shared_ptr<MediaImageCancellation>;

// What a worker job checks between its steps: neither its coordinator disposed nor its load
// cancelled.
struct MediaImageActivity {
  std::shared_ptr<const std::atomic_bool> disposed;
  std::shared_ptr<const std::atomic_bool> cancelled;

  bool isActive() const { return !(disposed && disposed->load()) && !(cancelled && cancelled->load()); }
  // Throws MediaImageCancelled when no longer active.
  void check() const {
    if (!isActive()) throw MediaImageCancelled();
  }
};

}  // namespace velmo::chats::media
