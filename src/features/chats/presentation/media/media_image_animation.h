#pragma once

// Plays an animated lease frame by frame: after each frame's duration (100 ms when the file gives
// none) it asks the coordinator for the next one, one at a time, until the file's repetitions are
// used up, and only while animations run in its part of the screen. Every step carries the
// generation it was scheduled in, so a step that finishes after a detach changes nothing.

#include "core/async/lifetime.h"
#include "core/async/timers.h"
#include "features/chats/application/media/media_image_coordinator.h"

#include <QCoroTask>

#include <exception>
#include <functional>
#include <memory>

namespace velmo::chats::media {

class MediaImageAnimationController {
 public:
  using FrameCallback = std::function<void()>;
  using FailureCallback = std::function<void(const MediaImageLeasePtr& lease, std::exception_ptr error)>;

  // `timers` must outlive the controller.
  MediaImageAnimationController(async::TimerService& timers, FrameCallback onFrame, FailureCallback onFailure);
  MediaImageAnimationController(const MediaImageAnimationController&) = delete;
  MediaImageAnimationController& operator=(const MediaImageAnimationController&) = delete;

  // Plays `lease` (after detaching whatever played before).
  void attach(MediaImageCancellationPtr cancellation, std::shared_ptr<MediaImageDecoding> coordinator,
              MediaImageLeasePtr lease);
  // Stops: a step under way is forgotten.
  void detach();
  // Off: stays on the frame it shows; on again: goes on from there.
  void setEnabled(bool enabled);

  bool isEnabled() const { return _enabled; }
  bool isAdvancing() const { return _advancing; }
  // Whether a frame is due (a timer runs).
  bool isScheduled() const { return _timer.isActive(); }

  static constexpr int kDefaultFrameMs = 100;

 private:
  struct Attached {
    MediaImageCancellationPtr cancellation;
    std::shared_ptr<MediaImageDecoding> coordinator;
    MediaImageLeasePtr lease;
  };

  void schedule();
  QCoro::Task<void> advance(Attached attached, quint64 generation, async::LifetimeToken alive);
  bool isCurrent(quint64 generation, const MediaImageCancellationPtr& cancellation) const;

  async::TimerService& _timers;
  FrameCallback _onFrame;
  FailureCallback _onFailure;
  std::optional<Attached> _attached;
  async::TimerHandle _timer;
  quint64 _generation = 0;
  bool _enabled = true;
  bool _advancing = false;
  async::LifetimeGuard _lifetime;  // last: goes stale first
};

}  // namespace velmo::chats::media
