/*
 * Turns the state of one shared audio player into the state of a single row. The player's changed
 * signal runs refresh, which builds an AudioRowStatus for the row's attachment and emits
 * statusChanged only if it differs from the last one. The attachment is either set from outside
 * or, with followsCurrent, taken from the player. User actions go the other way: they start player
 * operations without waiting, and their effect comes back through the same signal.
 */
#include "features/chats/presentation/media/audio_playback_status.h"

#include "core/errors/errors.h"
#include "core/services/qml_scope.h"
#include "features/chats/application/media/playback/media_playback_providers.h"
#include "features/chats/presentation/media/media_refs.h"
#include "features/chats/presentation/media/rules/media_labels.h"

#include <algorithm>
#include <cmath>

namespace velmo::chats::media {

namespace {

// Runs a player operation for a row; a failure that reaches the row (a lease that could not be
// given back) goes to the error reporter.
void runAudioOperation(QCoro::Task<void> task) {
  // The lambda captures nothing and takes the task as a parameter, so the task lives in the
  // coroutine frame after the temporary lambda is gone.
  [](QCoro::Task<void> running) -> QCoro::Task<void> {
    try {
      co_await std::move(running);
    } catch (...) {
      ErrorReporter::report(std::current_exception(), QStringLiteral("audio row"));
    }
  }(std::move(task));
}

}  // namespace

AudioRowStatus AudioRowStatus::of(const AudioPlaybackController& controller, const MessageAttachment& attachment) {
  // A player holding another attachment gives the default status, so its position and speed never
  // show in this row.
  if (!controller.owns(attachment)) return {};
  return {true,
          controller.durationMs(),
          controller.failed(),
          controller.loading(),
          controller.playing(),
          controller.positionMs(),
          controller.speed()};
}

QString audioSpeedLabel(double speed, bool mini) {
  const bool whole = speed == std::floor(speed);
  // The integer cast is reached only for whole speeds, so 1.5 keeps its decimal in both forms.
  const QString number = mini || !whole ? QString::number(speed, 'f', 1) : QString::number(qint64(speed));
  return number + QStringLiteral("×");
}

AudioPlaybackStatus::AudioPlaybackStatus(QObject* parent) : QObject(parent) {}

AudioPlaybackStatus::~AudioPlaybackStatus() { disconnect(_listening); }

void AudioPlaybackStatus::componentComplete() {
  // A controller set before completion stays, and then the provider is not subscribed to at all.
  if (_controller) return;
  state::ProviderScope* scope = services::providerScopeOrWarn(this, "AudioPlaybackStatus");
  if (!scope) return;
  _subscription = scope->subscribe(
      audioPlaybackProvider,
      [this](const std::shared_ptr<AudioPlaybackController>& controller) { setController(controller); });
  setController(_subscription.read());
}

void AudioPlaybackStatus::setController(std::shared_ptr<AudioPlaybackController> controller) {
  if (controller == _controller) return;
  // Dropped first, so that the former player can no longer refresh this row.
  disconnect(_listening);
  _controller = std::move(controller);
  if (_controller) _listening = connect(_controller.get(), &AudioPlaybackController::changed, this, [this] { refresh(); });
  // The new player may already be playing this attachment, and connecting alone would not tell the
  // row.
  refresh();
}

QVariant AudioPlaybackStatus::attachment() const { return QVariant::fromValue(_attachment); }

void AudioPlaybackStatus::setAttachment(const QVariant& attachment) {
  // While the row follows the player, the attachment is the player's to choose, so an outside
  // value is ignored.
  if (_followsCurrent) return;
  MessageAttachmentPtr next = attachmentFrom(attachment);
  if (next == _attachment) return;
  _attachment = std::move(next);
  emit attachmentChanged();
  // A row given another attachment reads its record again.
  _status = _attachment && _controller ? AudioRowStatus::of(*_controller, *_attachment) : AudioRowStatus{};
  // Emitted without comparing: two attachments the player does not hold have the same default
  // status, yet timeText differs with their durations.
  emit statusChanged();
}

void AudioPlaybackStatus::setFollowsCurrent(bool follows) {
  if (follows == _followsCurrent) return;
  _followsCurrent = follows;
  emit attachmentChanged();
  refresh();
}

void AudioPlaybackStatus::refresh() {
  if (_followsCurrent) {
    // The attachment is brought up to date before the status, because the status is computed for
    // it.
    MessageAttachmentPtr current = _controller ? _controller->current() : nullptr;
    if (current != _attachment) {
      _attachment = std::move(current);
      emit attachmentChanged();
    }
  }
  const AudioRowStatus next = _attachment && _controller ? AudioRowStatus::of(*_controller, *_attachment) : AudioRowStatus{};
  // Position is part of the comparison, so the row being played is told of its progress while rows
  // not held stay equal to the default and silent.
  if (next == _status) return;
  _status = next;
  emit statusChanged();
}

bool AudioPlaybackStatus::voice() const { return _attachment && _attachment->kind() == MessageAttachmentKind::voice; }

QString AudioPlaybackStatus::name() const { return _attachment ? _attachment->name() : QString(); }

QList<double> AudioPlaybackStatus::waveform() const {
  if (!voice() || !_attachment->waveform()) return {};
  return _attachment->waveform()->samples();
}

qint64 AudioPlaybackStatus::durationMs() const {
  if (_status.owns) return _status.durationMs;
  // Until the player holds the attachment, its own length is used, rounded to milliseconds:
  // 12.3456 s gives 12346, and an unknown length gives 0.
  return _attachment ? qint64(std::llround(_attachment->durationSeconds().value_or(0) * 1000.0)) : 0;
}

double AudioPlaybackStatus::progress() const {
  const qint64 duration = durationMs();
  if (duration <= 0 || !_status.owns) return 0;
  // The position may run past the reported duration: 30500 of 30000 ms still gives 1.0.
  return std::clamp(double(_status.positionMs) / double(duration), 0.0, 1.0);
}

QString AudioPlaybackStatus::timeText() const {
  return mediaDurationLabel(double(_status.positionMs) / 1000.0) + QStringLiteral(" / ") +
         mediaDurationLabel(double(durationMs()) / 1000.0);
}

void AudioPlaybackStatus::toggle() {
  // Loading blocks the press only when this row's attachment is the one loading; a row not held
  // can still take over the player.
  if (!_controller || !_attachment || (_status.owns && _status.loading)) return;
  runAudioOperation(_controller->toggle(_attachment));
}

void AudioPlaybackStatus::seekTo(double fraction) {
  if (!_controller || !seekable()) return;
  // A fraction of 0.25 in a 180000 ms track seeks to 45000; values outside 0..1 go to the nearer
  // end.
  const qint64 target = std::llround(double(_status.durationMs) * std::clamp(fraction, 0.0, 1.0));
  runAudioOperation(_controller->seek(target));
}

void AudioPlaybackStatus::cycleSpeed() {
  // Speed belongs to the shared player, so this works even when the player does not hold this
  // row's attachment.
  if (_controller) runAudioOperation(_controller->cycleSpeed());
}

void AudioPlaybackStatus::stop() {
  if (_controller) runAudioOperation(_controller->stop());
}

}  // namespace velmo::chats::media

#include "moc_audio_playback_status.cpp"
