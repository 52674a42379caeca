/*
 * Opens the group editor from C++ by calling the open function of a QML launcher object, which is
 * created on the first call and then reused for the life of the engine. What that function returns
 * is passed straight back to the caller.
 */
#include "features/chats/presentation/directory/group_editing.h"

#include "core/errors/errors.h"

#include <QQmlComponent>
#include <QQmlEngine>

namespace velmo::chats {

QJSValue GroupEditing::openGroupEditor(QQuickItem* context, const QVariant& chatId) const {
  QQmlEngine* engine = context ? qmlEngine(context) : nullptr;
  if (!engine) return QJSValue();
  // One launcher per engine: a small QML object that shows the editor through the form helper.
  static const char* const launcherProperty = "_velmoGroupEditorLauncher";
  QObject* launcher = engine->property(launcherProperty).value<QObject*>();
  if (!launcher) {
    QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/Velmo/Chats/Directory/GroupEditorLauncher.qml")));
    launcher = component.create();
    if (!launcher) {
      ErrorReporter::report(StateError(component.errorString()), QStringLiteral("group editor"));
      return QJSValue();
    }
    launcher->setParent(engine);
    // C++ ownership keeps the JavaScript garbage collector from deleting the launcher; the engine
    // deletes it as its parent.
    QQmlEngine::setObjectOwnership(launcher, QQmlEngine::CppOwnership);
    engine->setProperty(launcherProperty, QVariant::fromValue(launcher));
  }
  QJSValue self = engine->newQObject(launcher);
  const QString id = chatId.isValid() && !chatId.isNull() ? chatId.toString() : QString();
  return self.property(QStringLiteral("open")).callWithInstance(self, {engine->newQObject(context), QJSValue(id)});
}

}  // namespace velmo::chats

#include "moc_group_editing.cpp"
