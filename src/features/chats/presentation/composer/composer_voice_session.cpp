/*
 * Runs one voice note from the press on the record button to a draft ready to send, or back to
 * idle. The gesture methods only change flags and progress, while the recording controller does
 * the recording and its phase decides what a release means. Each begin and cancel raises the
 * generation, which lets review tell whether its result still belongs to the current session. Once
 * disposed, the session emits nothing more.
 */
#include "features/chats/presentation/composer/composer_voice_session.h"

#include <algorithm>
#include <utility>

namespace velmo::chats {

ComposerVoiceSession::ComposerVoiceSession(std::unique_ptr<VoiceRecordingController> controller,
                                           std::function<void()> onShortRecording, QObject* parent)
    : QObject(parent), _controller(std::move(controller)), _onShortRecording(std::move(onShortRecording)) {
  connect(_controller.get(), &VoiceRecordingController::changed, this, &ComposerVoiceSession::notify);
}

ComposerVoiceSession::~ComposerVoiceSession() { dispose(); }

bool ComposerVoiceSession::canReview() const { return _active && !_reviewDraft && _controller->canFinish(); }

bool ComposerVoiceSession::canSend() const { return _active && (_reviewDraft || _controller->canFinish()); }

QCoro::Task<void> ComposerVoiceSession::begin(bool locked) {
  if (_disposed || _active || _controller->isBusy()) co_return;
  ++_generation;
  _active = true;
  _locked = locked;
  _pressHeld = !locked;
  _reviewDraft.reset();
  _cancelProgress = 0;
  _lockProgress = 0;
  notify();
  // The controller may go with the session meanwhile; its start touches nothing of it then.
  co_await _controller->start();
}

void ComposerVoiceSession::move(QPointF offset) {
  if (_disposed || !_active || _locked) return;
  // Left and up are negative offsets, so they are negated: x = -35 gives 0.5, and a slide to the
  // right clamps to 0.
  _cancelProgress = std::clamp(-offset.x() / kGestureDistance, 0.0, 1.0);
  _lockProgress = std::clamp(-offset.y() / kGestureDistance, 0.0, 1.0);
  // Sliding left wins over sliding up.
  if (_cancelProgress >= 1.0) {
    cancel();
    return;
  }
  if (_lockProgress >= 1.0) _locked = true;
  notify();
}

void ComposerVoiceSession::release() {
  if (_disposed || !_active) return;
  _pressHeld = false;
  const VoiceRecordingPhase phase = _controller->phase();
  // Tested before the lock, so a release while the recorder is still preparing ends a locked
  // session too.
  if (phase == VoiceRecordingPhase::preparing) {
    shortRecording();
    return;
  }
  if (_locked) {
    notify();
    return;
  }
  if (canReview()) {
    review();
    return;
  }
  const bool recorded = phase == VoiceRecordingPhase::recording || phase == VoiceRecordingPhase::paused;
  if (_controller->isDisposed() || !recorded || _controller->isBusy()) {
    notify();
    return;
  }
  // Recording or paused, idle, and under a second: too short to keep.
  shortRecording();
}

void ComposerVoiceSession::cancelGesture() {
  if (_pressHeld) cancel();
}

QCoro::Task<void> ComposerVoiceSession::review() {
  if (!canReview()) co_return;
  const async::LifetimeToken alive = _lifetime.token();
  const int generation = _generation;
  std::optional<AttachmentDraft> draft = co_await _controller->finish();
  // The token is tested first because it lives in the coroutine frame, while _disposed belongs to
  // a session that may be gone.
  if (!alive || _disposed) co_return;
  // If the recording began at generation 3 and cancel made it 4 during the wait, the draft is
  // dropped.
  if (draft && _active && generation == _generation) _reviewDraft = std::make_shared<const AttachmentDraft>(std::move(*draft));
  notify();
}

void ComposerVoiceSession::cancel() {
  if (_disposed) return;
  ++_generation;
  _active = false;
  _locked = false;
  _pressHeld = false;
  _cancelProgress = 0;
  _lockProgress = 0;
  _reviewDraft.reset();
  // Called after the reset, so a change signalled by the controller here already shows an idle
  // session.
  _controller->cancel();
  notify();
}

void ComposerVoiceSession::dispose() {
  if (_disposed) return;
  _disposed = true;
  ++_generation;
  _lifetime.invalidate();
  // Cut before the controller is disposed, so its last signals no longer reach notify.
  disconnect(_controller.get(), nullptr, this, nullptr);
  _controller->dispose();
}

void ComposerVoiceSession::shortRecording() {
  cancel();
  if (_onShortRecording) _onShortRecording();
}

void ComposerVoiceSession::notify() {
  if (!_disposed) emit changed();
}

}  // namespace velmo::chats

#include "moc_composer_voice_session.cpp"
