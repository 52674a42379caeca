#pragma once

// C++ callbacks handed to QML. A bound method of a QObject, once given to JavaScript (a promise's
// reaction, a snack bar's action), can be called after the object is deleted, and calling a bound
// method of a deleted object crashes the engine; the function made here asks for the method at the
// moment of the call and does nothing once the object is gone.

#include <QJSValue>

class QJSEngine;
class QObject;

namespace velmo::services {

// A JavaScript function that calls `method` of `target` with the arguments it is given while
// `target` lives, and does nothing afterwards. `target` keeps its ownership (make it C++-owned first when
// it has no parent).
QJSValue guardedMethod(QJSEngine& engine, QObject* target, const QString& method);

}  // namespace velmo::services
