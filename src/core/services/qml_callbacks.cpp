#include "core/services/qml_callbacks.h"

#include <QJSEngine>
#include <QObject>

namespace velmo::services {

QJSValue guardedMethod(QJSEngine& engine, QObject* target, const QString& method) {
  // The wrapper of a deleted object has no members left, so the lookup answers undefined.
  const QJSValue make = engine.evaluate(QStringLiteral(
      "(function (target, method) { return function () {"
      " const call = target ? target[method] : undefined;"
      " if (typeof call === 'function') call.apply(target, arguments) } })"));
  return make.call({engine.newQObject(target), QJSValue(method)});
}

}  // namespace velmo::services
