/*
 * Checks that a JavaScript function made by guardedMethod() calls a named method while its QObject
 * lives, and quietly does nothing once the object is deleted.
 */
#include "core/services/qml_callbacks.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QJSEngine>
#include <QObject>
#include <memory>

namespace velmo::test {
namespace {

// Q_INVOKABLE lets the methods be found by name. Because the class is declared in a source file,
// its moc output has to be included at the end.
class Receiver : public QObject {
  Q_OBJECT
 public:
  QStringList received;
  Q_INVOKABLE void take(const QString& value) { received << value; }
  Q_INVOKABLE void takeNothing() { received << QStringLiteral("nothing"); }
};

TEST(GuardedMethodTest, CallsTheMethodWhileItsObjectLivesAndNothingAfterwards) {
  QJSEngine engine;
  QObject owner;
  auto* receiver = new Receiver;
  // A parent keeps the object out of the JavaScript engine's garbage collection, so only the
  // delete below ends its life.
  receiver->setParent(&owner);
  const QJSValue take = services::guardedMethod(engine, receiver, QStringLiteral("take"));
  const QJSValue takeNothing = services::guardedMethod(engine, receiver, QStringLiteral("takeNothing"));
  ASSERT_TRUE(take.isCallable());

  take.call({QJSValue(QStringLiteral("first"))});
  takeNothing.call();
  EXPECT_EQ(receiver->received, (QStringList{QStringLiteral("first"), QStringLiteral("nothing")}));

  delete receiver;
  // A promise settled later calls its reaction on a later turn: nothing happens, and nothing throws.
  const QJSValue late = take.call({QJSValue(QStringLiteral("late"))});
  // An exception thrown inside call() comes back as an error value, so this is the check that
  // nothing was thrown.
  EXPECT_FALSE(late.isError()) << late.toString().toStdString();
  engine.evaluate(QStringLiteral("Promise.resolve('later')")).property(QStringLiteral("then")).callWithInstance(
      engine.evaluate(QStringLiteral("Promise.resolve('later')")), {take});
  QCoreApplication::processEvents();
}

}  // namespace
}  // namespace velmo::test

#include "qml_callbacks_test.moc"
