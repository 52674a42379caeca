#pragma once

#include "app/desktop_window.h"

#include <QObject>
#include <QPointer>
#include <QWindow>

#include <vector>

namespace velmo::app {

// Window management over a QWindow (the platform stand-in on every desktop platform): a
// frameless window flag instead of the native title bar, the window's own system move and
// resize, and close interception by ignoring the window's close event. The window is attached
// after the QML root that owns it is created: the service is ready from then on
// (ensureInitialized waits for it), and other requests before that fail with StateError.
//
// The native title bar is gone entirely once the window is frameless, so there is nothing left
// for a brightness to apply to: setBrightness only records it.
class QtWindowManager : public QObject, public WindowManager {
  Q_OBJECT

 public:
  explicit QtWindowManager(QObject* parent = nullptr);
  ~QtWindowManager() override;

  void attach(QWindow* window);
  QWindow* window() const { return _window; }
  bool preventsClose() const { return _preventClose; }
  std::optional<Brightness> brightness() const { return _brightness; }

  QCoro::Task<void> ensureInitialized() override;
  void addListener(Listener* listener) override;
  void removeListener(Listener* listener) override;
  QCoro::Task<void> setPreventClose(bool prevent) override;
  QCoro::Task<void> hideTitleBar() override;
  QCoro::Task<bool> isMaximized() override;
  QCoro::Task<bool> isFullScreen() override;
  QCoro::Task<void> maximize() override;
  QCoro::Task<void> unmaximize() override;
  QCoro::Task<void> minimize() override;
  QCoro::Task<void> startDragging() override;
  QCoro::Task<void> startResizing(Qt::Edges edges) override;
  QCoro::Task<void> setBrightness(Brightness brightness) override;
  QCoro::Task<void> close() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWindow& _require() const;
  void _stateChanged(Qt::WindowStates previous, Qt::WindowStates current);

  QPointer<QWindow> _window;
  std::vector<Listener*> _listeners;
  bool _preventClose = false;
  Qt::WindowStates _states = Qt::WindowNoState;
  std::optional<Brightness> _brightness;
  async::SharedPromise<void> _ready;
};

}  // namespace velmo::app
