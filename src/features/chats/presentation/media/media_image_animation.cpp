/*
 * Runs a loop of timer, decode and callback for one attached lease. Scheduling starts a timer for
 * the current frame's duration; when it fires, a coroutine awaits the next frame, tells the owner
 * and schedules again. Detaching raises the generation number, which makes a coroutine still
 * waiting leave without touching the state. The step therefore checks lifetime, generation and
 * cancellation after each point where control was given away.
 */
#include "features/chats/presentation/media/media_image_animation.h"

namespace velmo::chats::media {

MediaImageAnimationController::MediaImageAnimationController(async::TimerService& timers, FrameCallback onFrame,
                                                             FailureCallback onFailure)
    : _timers(timers), _onFrame(std::move(onFrame)), _onFailure(std::move(onFailure)) {}

void MediaImageAnimationController::attach(MediaImageCancellationPtr cancellation,
                                           std::shared_ptr<MediaImageDecoding> coordinator, MediaImageLeasePtr lease) {
  detach();
  _attached = Attached{std::move(cancellation), std::move(coordinator), std::move(lease)};
  schedule();
}

void MediaImageAnimationController::detach() {
  ++_generation;
  _timer.cancel();
  _attached.reset();
  // The abandoned step returns before it clears this flag, so it has to be cleared here or a later
  // attach would never schedule.
  _advancing = false;
}

void MediaImageAnimationController::setEnabled(bool enabled) {
  if (_enabled == enabled) return;
  _enabled = enabled;
  // Only the timer stops. A decode already under way still finishes and reports its frame, and the
  // scheduling after it obeys the new setting.
  _timer.cancel();
  schedule();
}

void MediaImageAnimationController::schedule() {
  _timer.cancel();
  if (!_attached || !_enabled || _advancing) return;
  const MediaImageLeasePtr& lease = _attached->lease;
  if (_attached->cancellation->isCancelled() || lease->isDisposed() || !lease->holdsFrameDecoder()) return;
  // A count of -1 never ends here. With 2 repetitions of 5 frames playback stops at (2 + 1) * 5 =
  // 15 frames shown; with 0 it plays once. The product is computed in 64 bits so that large counts
  // do not overflow.
  const int repetitions = lease->repetitionCount();
  // At the end of its repetitions it stays on the frame it shows.
  if (repetitions != -1 && lease->framesShown() >= (qint64(repetitions) + 1) * lease->frameCount()) return;
  const int delay = lease->durationMs() > 0 ? lease->durationMs() : kDefaultFrameMs;
  _timer = _timers.start(delay, [this, attached = *_attached, generation = _generation] {
    advance(attached, generation, _lifetime.token());
  });
}

bool MediaImageAnimationController::isCurrent(quint64 generation, const MediaImageCancellationPtr& cancellation) const {
  return generation == _generation && !cancellation->isCancelled();
}

QCoro::Task<void> MediaImageAnimationController::advance(Attached attached, quint64 generation,
                                                         async::LifetimeToken alive) {
  _advancing = true;
  bool moved = false;
  std::exception_ptr failure;
  try {
    moved = co_await attached.coordinator->advance(attached.lease, attached.cancellation);
  } catch (const MediaImageCancelled&) {
  } catch (...) {
    failure = std::current_exception();
  }
  if (!alive || !isCurrent(generation, attached.cancellation)) co_return;
  if (moved) _onFrame();
  // The frame callback may have detached or destroyed the controller, hence the repeated check. A
  // failure alone does not end the loop: unless this callback detaches or cancels, another step is
  // scheduled.
  if (failure && alive && isCurrent(generation, attached.cancellation)) _onFailure(attached.lease, failure);
  if (!alive || !isCurrent(generation, attached.cancellation)) co_return;
  _advancing = false;
  schedule();
}

}  // namespace velmo::chats::media
