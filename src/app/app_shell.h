#pragma once

// QML API of `AppShell` (import Velmo.App): one instance per QML engine, installed by the
// application root before the engine loads any QML (tests install their own).
//   AppShell.router      RouterPresenter: location, activeBranch, shellShown, canPop, rootPages,
//                        branchPages(i), go(location), goBranch(i), pop()
//   AppShell.window      DesktopWindow: maximized, fullScreen, setMaximized(bool), minimize(),
//                        startDragging(), startResizing(edges), requestClose()
//   AppShell.popOrGo(item)    back one page from the page that shows `item`, else "/settings"
// C++: AppShell::of(engine) gives the provider scope, the screen table and the before-close work
// of the main window.

#include "app/desktop_window.h"
#include "app/router_presenter.h"
#include "app/screen_table.h"
#include "core/state/provider_scope.h"

#include <QObject>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <memory>

class QQmlEngine;
class QJSEngine;

namespace velmo::app {

class AppShell : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(velmo::app::RouterPresenter* router READ router CONSTANT)
  Q_PROPERTY(velmo::app::DesktopWindow* window READ window CONSTANT)
  // What the mini player slot loads (ScreenTable::miniPlayerSlot); empty for none.
  Q_PROPERTY(QUrl miniPlayerSource READ miniPlayerSource CONSTANT)

 public:
  struct Parts {
    state::ProviderScope* scope = nullptr;
    std::shared_ptr<DesktopWindow> window;
    std::shared_ptr<router::AppRouter> router;
    ScreenTable screens = ScreenTable::defaults();
  };

  // Makes the shell of `engine` (replacing an earlier one) and attaches the scope to the engine.
  static AppShell* install(QQmlEngine& engine, Parts parts);
  // The engine's shell, or null before install().
  static AppShell* of(const QQmlEngine* engine);
  // For the QML engine: the installed shell (null, and a QML error, without one).
  static AppShell* create(QQmlEngine* qmlEngine, QJSEngine* jsEngine);

  ~AppShell() override;

  state::ProviderScope& scope() const { return *_scope; }
  RouterPresenter* router() const { return _router; }
  DesktopWindow* window() const { return _window.get(); }
  const std::shared_ptr<DesktopWindow>& desktopWindow() const { return _window; }
  const ScreenTable& screens() const { return _screens; }
  QUrl miniPlayerSource() const;

  // The work that must succeed before the main window closes (the frame runs it).
  const DesktopWindow::BeforeClose& beforeClose() const { return _beforeClose; }
  void setBeforeClose(DesktopWindow::BeforeClose work) { _beforeClose = std::move(work); }

  Q_INVOKABLE void popOrGo(QQuickItem* from) const;

 private:
  AppShell(QQmlEngine& engine, Parts parts);

  state::ProviderScope* _scope;
  std::shared_ptr<DesktopWindow> _window;
  ScreenTable _screens;
  RouterPresenter* _router = nullptr;
  DesktopWindow::BeforeClose _beforeClose;
};

}  // namespace velmo::app
