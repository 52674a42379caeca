/*
 * Keeps the open state of the attach menu together with at most one pending close. Whatever opens,
 * closes or uses the menu cancels the pending close first, so a late timeout cannot shut a menu
 * the pointer has come back to. Every change of the open state passes through setMenuOpen, which
 * signals only real changes.
 */
#include "features/chats/presentation/composer/attach/desktop_attachment_button_state.h"

#include "core/platform/platform_providers.h"
#include "core/services/qml_scope.h"

namespace velmo::chats {

DesktopAttachmentButtonState::DesktopAttachmentButtonState(QObject* parent) : QObject(parent) {}

DesktopAttachmentButtonState::DesktopAttachmentButtonState(std::shared_ptr<async::TimerService> timers,
                                                           QObject* parent)
    : QObject(parent), _timers(std::move(timers)) {}

void DesktopAttachmentButtonState::componentComplete() {
  // Timers given to the constructor win over those of the scope.
  if (_timers) return;
  if (state::ProviderScope* scope = services::providerScopeOrWarn(this, "DesktopAttachmentButtonState")) {
    _timers = scope->read(platform::timerServiceProvider);
  }
  if (!_timers) _timers = std::make_shared<async::QtTimerService>();
}

void DesktopAttachmentButtonState::setAttachEnabled(bool enabled) {
  if (enabled == _attachEnabled) return;
  _attachEnabled = enabled;
  emit attachEnabledChanged();
  if (!enabled) {
    _close.cancel();
    setMenuOpen(false);
  }
}

void DesktopAttachmentButtonState::openMenu() {
  _close.cancel();
  if (_attachEnabled) setMenuOpen(true);
}

void DesktopAttachmentButtonState::scheduleClose() {
  // Leaving again restarts the full delay: leaving at 0 ms and again at 100 ms closes the menu at
  // 350 ms.
  _close.cancel();
  if (!_menuOpen || !_timers) return;
  _close = _timers->start(kCloseDelayMs, [this] { setMenuOpen(false); });
}

void DesktopAttachmentButtonState::cancelClose() { _close.cancel(); }

void DesktopAttachmentButtonState::menuClosed() {
  _close.cancel();
  setMenuOpen(false);
}

void DesktopAttachmentButtonState::press() {
  // The menu closes even when attaching is disabled, and before the signal, so its handlers
  // already find it closed.
  menuClosed();
  if (_attachEnabled) emit attachRequested();
}

void DesktopAttachmentButtonState::choose(const QString& source) {
  menuClosed();
  if (_attachEnabled) emit chooseRequested(source);
}

void DesktopAttachmentButtonState::setMenuOpen(bool open) {
  if (open == _menuOpen) return;
  _menuOpen = open;
  emit menuOpenChanged();
}

}  // namespace velmo::chats

#include "moc_desktop_attachment_button_state.cpp"
