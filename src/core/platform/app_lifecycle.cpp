/*
 * Maps Qt's application state onto the lifecycle states and signals when the mapped state changes.
 * The platform class takes its first state at construction, without a signal, and then follows
 * Qt's notifications. The fake is moved by its setter under the same rule.
 */
#include "core/platform/app_lifecycle.h"

#include <QGuiApplication>

namespace velmo::platform {

AppLifecycle::State lifecycleStateOf(Qt::ApplicationState state) {
  switch (state) {
    case Qt::ApplicationActive:
      return AppLifecycle::State::Resumed;
    case Qt::ApplicationInactive:
      return AppLifecycle::State::Inactive;
    case Qt::ApplicationHidden:
    case Qt::ApplicationSuspended:
      return AppLifecycle::State::Paused;
  }
  // Reached only by a value outside the four enumerators above.
  return AppLifecycle::State::Inactive;
}

PlatformAppLifecycle::PlatformAppLifecycle(QObject* parent)
    : AppLifecycle(parent), _state(lifecycleStateOf(QGuiApplication::applicationState())) {
  connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, &PlatformAppLifecycle::_apply);
}

void PlatformAppLifecycle::_apply(Qt::ApplicationState state) {
  const State next = lifecycleStateOf(state);
  // Hidden and Suspended are both paused: moving between them is no change.
  if (next == _state) return;
  // Stored before the signal, so a slot that calls state() reads the new value.
  _state = next;
  Q_EMIT stateChanged(_state);
}

void FakeAppLifecycle::setState(State state) {
  if (state == _state) return;
  _state = state;
  Q_EMIT stateChanged(_state);
}

}  // namespace velmo::platform

#include "moc_app_lifecycle.cpp"
