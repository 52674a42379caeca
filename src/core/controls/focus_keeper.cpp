/*
 * Puts the keyboard focus back on home or scope when it gets lost while the keeper is active. One
 * connection follows the scope into another window, the other follows the focus changes of the
 * window it is in. Activation and focus changes both go through schedule(), which queues a single
 * keep().
 */
#include "core/controls/focus_keeper.h"

#include <QQuickWindow>

namespace velmo::controls {

void FocusKeeper::setScope(QQuickItem* scope) {
  if (_scope == scope) return;
  QObject::disconnect(_windowConnection);
  _scope = scope;
  if (_scope) _windowConnection = connect(_scope, &QQuickItem::windowChanged, this, &FocusKeeper::follow);
  follow();
  emit scopeChanged();
}

void FocusKeeper::setHome(QQuickItem* home) {
  if (_home == home) return;
  _home = home;
  emit homeChanged();
}

void FocusKeeper::setActive(bool active) {
  if (_active == active) return;
  _active = active;
  if (_active) schedule();
  emit activeChanged();
}

void FocusKeeper::follow() {
  QObject::disconnect(_focusConnection);
  QQuickWindow* window = _scope ? _scope->window() : nullptr;
  if (window) _focusConnection = connect(window, &QQuickWindow::activeFocusItemChanged, this, &FocusKeeper::schedule);
}

void FocusKeeper::schedule() {
  // Focus changes in one turn share a queued check. The flag is cleared before keep() runs, so a
  // focus change made by keep() can queue another.
  if (!_active || _scheduled) return;
  _scheduled = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        _scheduled = false;
        keep();
      },
      Qt::QueuedConnection);
}

bool FocusKeeper::focusLost(const QQuickWindow* window) {
  const QQuickItem* focused = window ? window->activeFocusItem() : nullptr;
  return !focused || focused == window->contentItem();
}

bool FocusKeeper::keep() {
  QQuickWindow* window = _scope ? _scope->window() : nullptr;
  if (!_active || !window || !_scope->isVisible() || !focusLost(window)) return false;
  for (QQuickItem* target : {_home.data(), _scope.data()}) {
    if (!target || !target->isVisible() || target->window() != window) continue;
    target->forceActiveFocus(Qt::OtherFocusReason);
    // Asking for focus does not guarantee getting it, so the result is checked before the next
    // target is tried.
    if (target->hasActiveFocus()) return true;
  }
  return false;
}

}  // namespace velmo::controls

#include "moc_focus_keeper.cpp"
