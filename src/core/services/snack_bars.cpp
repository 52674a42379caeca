/*
 * Reaches a QML snack bar host from C++ by method name, so the host's type is not needed here.
 * Each call searches for the host afresh and keeps no pointer to it. An item without a window gets
 * no host, and then showing returns false and hiding does nothing.
 */
#include "core/services/snack_bars.h"

#include <QMetaObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QVariant>

namespace velmo::services {

namespace {
constexpr const char* kHostProperty = "velmoSnackBarHost";

// An unset property and a value that is not a QObject pointer both give null, so the search simply
// moves on to the next ancestor.
QObject* hostIn(const QObject* object) {
  if (!object) return nullptr;
  const QVariant value = object->property(kHostProperty);
  return value.isValid() ? value.value<QObject*>() : nullptr;
}
}  // namespace

QObject* snackBarHostFor(const QQuickItem* item) {
  if (!item || !item->window()) return nullptr;
  for (const QQuickItem* at = item; at; at = at->parentItem()) {
    if (QObject* host = hostIn(at)) return host;
  }
  return hostIn(item->window());
}

bool showSnackBar(const QQuickItem* item, const QString& text, bool persistent, const QString& actionLabel,
                  const QJSValue& onAction) {
  QObject* host = snackBarHostFor(item);
  if (!host) return false;
  // QML functions take their arguments as QVariant; an absent action is null rather than a
  // default-constructed QJSValue (which QML would see as undefined anyway).
  return QMetaObject::invokeMethod(host, "show", Q_ARG(QVariant, QVariant(text)), Q_ARG(QVariant, QVariant(persistent)),
                                   Q_ARG(QVariant, QVariant(actionLabel)),
                                   Q_ARG(QVariant, QVariant::fromValue(onAction)));
}

void hideSnackBar(const QQuickItem* item) {
  if (QObject* host = snackBarHostFor(item)) QMetaObject::invokeMethod(host, "hideCurrent");
}

}  // namespace velmo::services
