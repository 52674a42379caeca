#include "core/async/event_loop.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QMetaObject>

namespace velmo::async::detail {

QPointer<QObject> currentThreadContext() {
  // The dispatcher is created by, and lives in, the thread it serves.
  if (QObject* dispatcher = QAbstractEventDispatcher::instance()) return dispatcher;
  return QCoreApplication::instance();
}

void postTo(const QPointer<QObject>& context, std::function<void()> fn) {
  if (!context) return;
  QMetaObject::invokeMethod(context.data(), std::move(fn), Qt::QueuedConnection);
}

}  // namespace velmo::async::detail
