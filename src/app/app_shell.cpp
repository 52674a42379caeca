/*
 * Builds the one shell of a QML engine and finds it again as the engine's direct child, so no
 * global registry is needed. install() must run before QML asks for the singleton, because
 * create() only looks the shell up.
 */
#include "app/app_shell.h"

#include "core/services/qml_scope.h"

#include <QJSEngine>
#include <QQmlEngine>

namespace velmo::app {

AppShell::AppShell(QQmlEngine& engine, Parts parts)
    : QObject(&engine), _scope(parts.scope), _window(std::move(parts.window)), _screens(std::move(parts.screens)) {
  if (parts.router) _router = new RouterPresenter(std::move(parts.router), &_screens, this);
  // The shared pointer owns the window; without this the JavaScript garbage collector could delete
  // it as well.
  if (_window) QQmlEngine::setObjectOwnership(_window.get(), QQmlEngine::CppOwnership);
}

QUrl AppShell::miniPlayerSource() const {
  const std::optional<ScreenComponent> slot = _screens.find(ScreenTable::miniPlayerSlot);
  return slot ? slot->source : QUrl();
}

AppShell::~AppShell() = default;

AppShell* AppShell::install(QQmlEngine& engine, Parts parts) {
  // Removes the earlier shell first, so that of() cannot find two.
  delete of(&engine);
  if (parts.scope) services::attachProviderScope(engine, *parts.scope);
  return new AppShell(engine, std::move(parts));
}

AppShell* AppShell::of(const QQmlEngine* engine) {
  if (engine == nullptr) return nullptr;
  return engine->findChild<AppShell*>(QString(), Qt::FindDirectChildrenOnly);
}

AppShell* AppShell::create(QQmlEngine* qmlEngine, QJSEngine* jsEngine) {
  Q_UNUSED(jsEngine);
  AppShell* shell = of(qmlEngine);
  if (shell) QJSEngine::setObjectOwnership(shell, QJSEngine::CppOwnership);
  return shell;
}

void AppShell::popOrGo(QQuickItem* from) const { navigation::popOrGo(services::screenContextFor(from)); }

}  // namespace velmo::app

#include "moc_app_shell.cpp"
