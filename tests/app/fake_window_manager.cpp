/*
 * Stands in for the platform window in tests. Requests go through one recording step that logs
 * them and may throw, and only then change a flag or answer. Platform events run the other way,
 * from the emit methods and requestPlatformClose to the registered listeners, and are not logged.
 */
#include "fake_window_manager.h"

#include <algorithm>

namespace velmo::test {

// The call is logged before the lookup, so a failing request shows up in calls too. A name without
// an entry yields a null exception_ptr, which is false. The key is the whole text, so
// "preventClose:true" can fail while "preventClose:false" works.
void FakeWindowManager::_record(const QString& call) {
  calls << call;
  if (const auto failure = failures.value(call)) std::rethrow_exception(failure);
}

void FakeWindowManager::requestPlatformClose() {
  if (!preventClose) {
    closed = true;
    return;
  }
  // Looping over a copy lets a listener remove itself in the callback without invalidating the
  // iteration. One removed halfway is still called, so it has to stay alive until the loop ends.
  const auto listeners = _listeners;
  for (Listener* listener : listeners) listener->onWindowClose();
}

// Leaves maximizedAnswer as it is; a test that wants both sets the field itself.
void FakeWindowManager::emitMaximize() {
  for (Listener* listener : std::vector<Listener*>(_listeners)) listener->onWindowMaximize();
}
void FakeWindowManager::emitUnmaximize() {
  for (Listener* listener : std::vector<Listener*>(_listeners)) listener->onWindowUnmaximize();
}
void FakeWindowManager::emitEnterFullScreen() {
  for (Listener* listener : std::vector<Listener*>(_listeners)) listener->onWindowEnterFullScreen();
}
void FakeWindowManager::emitLeaveFullScreen() {
  for (Listener* listener : std::vector<Listener*>(_listeners)) listener->onWindowLeaveFullScreen();
}

QCoro::Task<void> FakeWindowManager::ensureInitialized() {
  _record(QStringLiteral("ensureInitialized"));
  co_return;
}

// Adding a listener twice keeps one entry, so it hears an event once and one removal is enough.
void FakeWindowManager::addListener(Listener* listener) {
  if (std::find(_listeners.begin(), _listeners.end(), listener) == _listeners.end()) _listeners.push_back(listener);
}

void FakeWindowManager::removeListener(Listener* listener) {
  _listeners.erase(std::remove(_listeners.begin(), _listeners.end(), listener), _listeners.end());
}

QCoro::Task<void> FakeWindowManager::setPreventClose(bool prevent) {
  _record(prevent ? QStringLiteral("preventClose:true") : QStringLiteral("preventClose:false"));
  // Set after recording, so a failure leaves the old value in place.
  preventClose = prevent;
  co_return;
}

QCoro::Task<void> FakeWindowManager::hideTitleBar() {
  _record(QStringLiteral("hideTitleBar"));
  co_return;
}

QCoro::Task<bool> FakeWindowManager::isMaximized() {
  _record(QStringLiteral("isMaximized"));
  co_return maximizedAnswer;
}

QCoro::Task<bool> FakeWindowManager::isFullScreen() {
  _record(QStringLiteral("isFullScreen"));
  co_return fullScreenAnswer;
}

QCoro::Task<void> FakeWindowManager::maximize() {
  _record(QStringLiteral("maximize"));
  co_return;
}

QCoro::Task<void> FakeWindowManager::unmaximize() {
  _record(QStringLiteral("unmaximize"));
  co_return;
}

QCoro::Task<void> FakeWindowManager::minimize() {
  _record(QStringLiteral("minimize"));
  co_return;
}

QCoro::Task<void> FakeWindowManager::startDragging() {
  _record(QStringLiteral("startDragging"));
  co_return;
}

QCoro::Task<void> FakeWindowManager::startResizing(Qt::Edges edges) {
  // The edges are logged as their flag value: top (1) with left (2) gives "startResizing:3".
  _record(QStringLiteral("startResizing:%1").arg(int(edges)));
  co_return;
}

QCoro::Task<void> FakeWindowManager::setBrightness(app::Brightness brightness) {
  _record(brightness == app::Brightness::dark ? QStringLiteral("brightness:dark") : QStringLiteral("brightness:light"));
  co_return;
}

QCoro::Task<void> FakeWindowManager::close() {
  _record(QStringLiteral("close"));
  // Closes even while preventClose is on, as that flag only holds back requestPlatformClose.
  closed = true;
  co_return;
}

}  // namespace velmo::test
