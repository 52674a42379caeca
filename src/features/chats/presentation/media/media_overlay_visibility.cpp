/*
 * Decides when playback controls show and when they hide by themselves. Each input change ends in
 * `scheduleHide`, which drops the running countdown and starts a new one only if playback is
 * running and ready and nothing holds the controls. Visibility itself changes in `setVisible`
 * alone, which can refuse to hide.
 */
#include "features/chats/presentation/media/media_overlay_visibility.h"

#include "core/platform/platform_providers.h"
#include "core/services/qml_scope.h"

namespace velmo::chats::media {

MediaOverlayVisibility::MediaOverlayVisibility(QObject* parent) : QObject(parent) {}

MediaOverlayVisibility::MediaOverlayVisibility(std::shared_ptr<async::TimerService> timers, QObject* parent)
    : QObject(parent), _timers(std::move(timers)) {}

void MediaOverlayVisibility::componentComplete() {
  // Timers given to the constructor are kept, and no countdown starts here.
  if (_timers) return;
  if (state::ProviderScope* scope = services::providerScopeOrWarn(this, "MediaOverlayVisibility")) {
    _timers = scope->read(platform::timerServiceProvider);
  }
  if (!_timers) _timers = std::make_shared<async::QtTimerService>();
  // Properties set before completion could not start a countdown without timers, so it is started
  // now.
  scheduleHide();
}

void MediaOverlayVisibility::setPlaying(bool playing) {
  if (playing == _playing) return;
  _playing = playing;
  emit playingChanged();
  // Pausing brings the controls back, and they stay because the countdown needs playback.
  if (!playing) setVisible(true);
  scheduleHide();
}

void MediaOverlayVisibility::setReady(bool ready) {
  if (ready == _ready) return;
  _ready = ready;
  emit readyChanged();
  scheduleHide();
}

void MediaOverlayVisibility::setKeepControlsVisible(bool keep) {
  if (keep == _keep) return;
  _keep = keep;
  emit keepControlsVisibleChanged();
  show();
}

void MediaOverlayVisibility::setFocused(bool focused) {
  if (focused == _focused) return;
  _focused = focused;
  emit focusedChanged();
  show();
}

void MediaOverlayVisibility::show() {
  setVisible(true);
  scheduleHide();
}

void MediaOverlayVisibility::tap() {
  if (_playing) {
    // During playback a tap toggles, but the hiding half is refused while the controls are focused
    // or kept. When paused, a tap only shows.
    setVisible(!_visible);
    scheduleHide();
  } else {
    show();
  }
}

void MediaOverlayVisibility::hold(bool held) {
  // There is no check for an equal value: releasing also shows the controls and gives them a full
  // delay.
  _held = held;
  show();
}

void MediaOverlayVisibility::scheduleHide() {
  _hide = {};
  if (!_timers || !_playing || !_ready || _focused || _held || _keep) return;
  _hide = _timers->start(kHideDelayMs, [this] { setVisible(false); });
}

void MediaOverlayVisibility::setVisible(bool visible) {
  // `_held` is not tested here: holding blocks the countdown, yet a tap during playback can still
  // hide the controls.
  if (!visible && (_focused || _keep)) return;
  if (visible == _visible) return;
  _visible = visible;
  emit visibleChanged();
}

}  // namespace velmo::chats::media

#include "moc_media_overlay_visibility.cpp"

#include "moc_media_overlay_colors.cpp"
