/*
 * Translates a recording controller's state into the values a voice panel binds to. Apart from the
 * review flag nothing is cached: each getter reads the controller when asked, and the single
 * `changed` signal tells bindings to read again. Without a controller, the getters fall back to
 * neutral values.
 */
#include "features/chats/presentation/media/voice/voice_recording_panel.h"

#include "features/chats/presentation/media/rules/media_labels.h"

#include <algorithm>
#include <cmath>

namespace velmo::chats {

VoiceRecordingPanel::VoiceRecordingPanel(QObject* parent) : QObject(parent) {}

void VoiceRecordingPanel::setControllerObject(QObject* controller) {
  auto* recording = qobject_cast<VoiceRecordingController*>(controller);
  if (recording == _controller) return;
  // The old controller is released first, so its later signals no longer refresh this panel. An
  // object of another type casts to null and therefore detaches the panel too.
  if (_controller) disconnect(_controller, nullptr, this, nullptr);
  _controller = recording;
  if (_controller) connect(_controller, &VoiceRecordingController::changed, this, &VoiceRecordingPanel::changed);
  emit changed();
}

void VoiceRecordingPanel::setHasDraft(bool hasDraft) {
  if (hasDraft == _hasDraft) return;
  _hasDraft = hasDraft;
  emit changed();
}

VoiceRecordingPanel::Form VoiceRecordingPanel::form() const {
  // The order of the tests matters: a draft wins over any controller state, and busy is tested
  // before failed, so a busy controller in the failed phase shows Pending.
  if (_hasDraft) return Form::Review;
  if (!_controller) return Form::Pending;
  const VoiceRecordingPhase phase = _controller->phase();
  // Only these two phases keep the recording form while the controller is busy, and only until it
  // is disposed. Finalizing while busy gives Pending; finalizing while not busy gives Recording.
  const bool recorded = phase == VoiceRecordingPhase::recording || phase == VoiceRecordingPhase::paused;
  // A pause being applied keeps the recording form.
  if (_controller->isBusy() && (_controller->isDisposed() || !recorded)) return Form::Pending;
  if (phase == VoiceRecordingPhase::failed) return Form::Failed;
  return Form::Recording;
}

bool VoiceRecordingPanel::finalizing() const {
  return _controller && _controller->phase() == VoiceRecordingPhase::finalizing;
}

VoiceRecordingPanel::Problem VoiceRecordingPanel::failure() const {
  if (!_controller || !_controller->failure()) return Problem::Device;
  switch (*_controller->failure()) {
    case VoiceRecordingFailure::permission: return Problem::Permission;
    case VoiceRecordingFailure::start: return Problem::Start;
    case VoiceRecordingFailure::finish: return Problem::Finish;
    case VoiceRecordingFailure::device: break;
  }
  return Problem::Device;
}

bool VoiceRecordingPanel::paused() const { return _controller && _controller->phase() == VoiceRecordingPhase::paused; }

double VoiceRecordingPanel::level() const { return _controller ? _controller->level() : 0.0; }

QList<double> VoiceRecordingPanel::levels() const {
  if (!_controller || !_controller->waveform()) return {};
  return _controller->waveform()->samples();
}

QString VoiceRecordingPanel::elapsedLabel() const {
  return media::mediaDurationLabel(_controller ? _controller->seconds() : 0.0);
}

bool VoiceRecordingPanel::canFinish() const { return _controller && _controller->canFinish(); }

bool VoiceRecordingPanel::canTogglePause() const { return _controller && _controller->canTogglePause(); }

void VoiceRecordingPanel::togglePause() {
  // Emits nothing here; bindings refresh when the controller signals its own change.
  if (_controller) _controller->togglePause();
}

QString VoiceRecordingPanel::lockPercent(double progress) {
  // A non-finite progress becomes 0 before rounding, since `qRound` cannot turn it into a
  // meaningful integer. For example, 0.456 gives "46%", 1.7 gives "100%" and infinity gives "0%".
  const double clamped = std::isfinite(progress) ? std::clamp(progress, 0.0, 1.0) : 0.0;
  return QString::number(qRound(clamped * 100.0)) + QLatin1Char('%');
}

}  // namespace velmo::chats

#include "moc_voice_recording_panel.cpp"
