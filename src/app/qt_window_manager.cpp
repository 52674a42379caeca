/*
 * Carries out window requests on an attached QWindow and reports the window's changes to
 * listeners. Requests are coroutines that go through _require, so a missing window reaches the
 * awaiting caller as a StateError. In the other direction, the event filter installed by attach
 * watches close and state events, and compares each new state with the stored one to decide which
 * callbacks to run.
 */
#include "app/qt_window_manager.h"

#include "core/async/yield.h"
#include "core/errors/errors.h"

#include <QEvent>

#include <algorithm>

namespace velmo::app {

QtWindowManager::QtWindowManager(QObject* parent) : QObject(parent) {}

QtWindowManager::~QtWindowManager() {
  if (_window) _window->removeEventFilter(this);
}

void QtWindowManager::attach(QWindow* window) {
  if (_window) _window->removeEventFilter(this);
  _window = window;
  if (!_window) return;
  // The baseline for the first comparison in eventFilter: a window that is already maximized when
  // attached causes no maximize callback.
  _states = _window->windowStates();
  _window->installEventFilter(this);
  // The promise can be completed once, so attaching another window later must skip this.
  if (!_ready.isCompleted()) _ready.setValue();
}

QWindow& QtWindowManager::_require() const {
  if (!_window) throw StateError(QStringLiteral("The window is not attached"));
  return *_window;
}

QCoro::Task<void> QtWindowManager::ensureInitialized() {
  async::SharedFuture<void> ready = _ready.future();
  co_await ready;
  // The future stays completed after the first attach, but the window may have been destroyed or
  // detached since then.
  _require();
}

void QtWindowManager::addListener(Listener* listener) {
  // A listener added twice is kept once, so it gets one call per event.
  if (std::find(_listeners.begin(), _listeners.end(), listener) == _listeners.end()) _listeners.push_back(listener);
}

void QtWindowManager::removeListener(Listener* listener) {
  _listeners.erase(std::remove(_listeners.begin(), _listeners.end(), listener), _listeners.end());
}

QCoro::Task<void> QtWindowManager::setPreventClose(bool prevent) {
  _require();
  _preventClose = prevent;
  co_return;
}

QCoro::Task<void> QtWindowManager::hideTitleBar() {
  QWindow& window = _require();
  if (!(window.flags() & Qt::FramelessWindowHint)) window.setFlag(Qt::FramelessWindowHint, true);
  co_return;
}

QCoro::Task<bool> QtWindowManager::isMaximized() { co_return bool(_require().windowStates() & Qt::WindowMaximized); }

QCoro::Task<bool> QtWindowManager::isFullScreen() { co_return bool(_require().windowStates() & Qt::WindowFullScreen); }

QCoro::Task<void> QtWindowManager::maximize() {
  _require().showMaximized();
  co_return;
}

QCoro::Task<void> QtWindowManager::unmaximize() {
  _require().showNormal();
  co_return;
}

QCoro::Task<void> QtWindowManager::minimize() {
  _require().showMinimized();
  co_return;
}

QCoro::Task<void> QtWindowManager::startDragging() {
  // Platforms without a system move (offscreen, some Wayland compositors) simply do not move.
  _require().startSystemMove();
  co_return;
}

QCoro::Task<void> QtWindowManager::startResizing(Qt::Edges edges) {
  _require().startSystemResize(edges);
  co_return;
}

QCoro::Task<void> QtWindowManager::setBrightness(Brightness brightness) {
  _require();
  _brightness = brightness;
  co_return;
}

QCoro::Task<void> QtWindowManager::close() {
  _require();
  // Never inside the close event that asked for it: the window ignores a close while it is
  // still handling one.
  co_await async::yieldOnce();
  // The window is looked up again because it may have gone during the yield. close() returns false
  // when its event is ignored, as eventFilter does while _preventClose is set, so the caller then
  // gets the error.
  if (!_require().close()) throw StateError(QStringLiteral("The window refused to close"));
}

bool QtWindowManager::eventFilter(QObject* watched, QEvent* event) {
  if (watched != _window) return false;
  if (event->type() == QEvent::Close && _preventClose) {
    event->ignore();
    // A copy: a listener may remove itself.
    const std::vector<Listener*> listeners = _listeners;
    for (Listener* listener : listeners) listener->onWindowClose();
    return true;
  }
  if (event->type() == QEvent::WindowStateChange) {
    const Qt::WindowStates previous = _states;
    _states = _window->windowStates();
    _stateChanged(previous, _states);
  }
  return false;
}

// Compares single bits, so one event can cause two callbacks: from maximized to full screen with
// the maximized bit dropped, a listener gets unmaximize and then enter full screen. Minimizing a
// normal window causes none.
void QtWindowManager::_stateChanged(Qt::WindowStates previous, Qt::WindowStates current) {
  const std::vector<Listener*> listeners = _listeners;
  const bool wasMaximized = previous & Qt::WindowMaximized;
  const bool isMaximized = current & Qt::WindowMaximized;
  const bool wasFullScreen = previous & Qt::WindowFullScreen;
  const bool isFullScreen = current & Qt::WindowFullScreen;
  for (Listener* listener : listeners) {
    if (!wasMaximized && isMaximized) listener->onWindowMaximize();
    if (wasMaximized && !isMaximized) listener->onWindowUnmaximize();
    if (!wasFullScreen && isFullScreen) listener->onWindowEnterFullScreen();
    if (wasFullScreen && !isFullScreen) listener->onWindowLeaveFullScreen();
  }
}

}  // namespace velmo::app

#include "moc_qt_window_manager.cpp"
