#include "features/chats/presentation/message_views/message_menu_launcher.h"

#include <QCoroTask>
#include <QCoroTimer>
#include <QQuickWindow>
#include <QTimer>

namespace velmo::chats {

namespace {

// Resumes at the end of the item's next frame; without a shown window (or without a frame for a
// quarter of a second) the next event-loop turn stands in for it. The timer belongs to this
// coroutine, so a window destroyed meanwhile never leaves the wait suspended.
QCoro::Task<void> nextFrameEnd(QPointer<QQuickItem> item) {
  QPointer<QQuickWindow> window = item ? item->window() : nullptr;
  QTimer wake;
  wake.setSingleShot(true);
  if (!window || !window->isExposed()) {
    wake.start(0);
    co_await wake;
    co_return;
  }
  QObject::connect(window.data(), &QQuickWindow::afterFrameEnd, &wake, [&wake] { wake.start(0); });
  QObject::connect(window.data(), &QObject::destroyed, &wake, [&wake] { wake.start(0); });
  wake.start(250);
  window->update();
  co_await wake;
}

}  // namespace

MessageMenuLauncher::MessageMenuLauncher(QObject* parent) : QObject(parent) {}

void MessageMenuLauncher::setItem(QQuickItem* item) {
  if (_item == item) return;
  _item = item;
  emit itemChanged();
}

void MessageMenuLauncher::setPending(bool pending) {
  if (_pending == pending) return;
  _pending = pending;
  emit pendingChanged();
}

void MessageMenuLauncher::cancel() {
  ++_generation;
  setPending(false);
}

void MessageMenuLauncher::launch() {
  const int generation = ++_generation;
  setPending(true);
  [](QPointer<MessageMenuLauncher> self, QPointer<QQuickItem> item, int generation) -> QCoro::Task<void> {
    co_await nextFrameEnd(item);
    // The launcher, its item or a newer launch may have gone meanwhile: check through the
    // guards, never through a stale this.
    if (!self || self->_generation != generation) co_return;
    self->setPending(false);
    if (!item || !item->window() || !item->isVisible()) co_return;
    emit self->launched();
  }(QPointer<MessageMenuLauncher>(this), _item, generation);
}

}  // namespace velmo::chats

#include "moc_message_menu_launcher.cpp"
