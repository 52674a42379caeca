#pragma once

// The main window (and every call window) draws its own frame: the native title bar is hidden and
// the application's title bar sits above the content; closing is intercepted so that written data
// can be saved before the window really closes.
//
// `WindowManager` is the platform's window management for one window, as the wrapper needs it
// (QtWindowManager implements it over a QWindow). `DesktopWindow` is the window as the frame sees
// it; `WindowManagerDesktopWindow` is its implementation over a WindowManager.

#include "core/async/lifetime.h"
#include "core/async/shared_future.h"
#include "core/theme/color_tokens.h"

#include <QCoroTask>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

namespace velmo::app {

using theme::Brightness;

class WindowManager {
 public:
  // Window events from the platform.
  class Listener {
   public:
    virtual ~Listener() = default;
    virtual void onWindowMaximize() = 0;
    virtual void onWindowUnmaximize() = 0;
    virtual void onWindowEnterFullScreen() = 0;
    virtual void onWindowLeaveFullScreen() = 0;
    // A close request while close interception is on (the native close button, Alt+F4, ...).
    virtual void onWindowClose() = 0;
  };

  virtual ~WindowManager() = default;

  // Completes once the service can be used.
  virtual QCoro::Task<void> ensureInitialized() = 0;
  virtual void addListener(Listener* listener) = 0;
  virtual void removeListener(Listener* listener) = 0;
  // While on, close requests do not close the window but reach the listeners as onWindowClose.
  virtual QCoro::Task<void> setPreventClose(bool prevent) = 0;
  // Hides the native title bar and its window buttons.
  virtual QCoro::Task<void> hideTitleBar() = 0;
  virtual QCoro::Task<bool> isMaximized() = 0;
  virtual QCoro::Task<bool> isFullScreen() = 0;
  virtual QCoro::Task<void> maximize() = 0;
  virtual QCoro::Task<void> unmaximize() = 0;
  virtual QCoro::Task<void> minimize() = 0;
  // Starts moving, or resizing at `edges`, with the pointer that is pressed now.
  virtual QCoro::Task<void> startDragging() = 0;
  virtual QCoro::Task<void> startResizing(Qt::Edges edges) = 0;
  // Draws the native window parts (those the platform still shows) in this brightness.
  virtual QCoro::Task<void> setBrightness(Brightness brightness) = 0;
  // Closes the window (closed for real only while close interception is off).
  virtual QCoro::Task<void> close() = 0;
};

class DesktopWindow : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The application root makes the desktop window")
  Q_PROPERTY(bool maximized READ maximized NOTIFY stateChanged)
  Q_PROPERTY(bool fullScreen READ fullScreen NOTIFY stateChanged)

 public:
  // The work that must succeed before the window may close.
  using BeforeClose = std::function<QCoro::Task<void>()>;

  using QObject::QObject;

  virtual bool maximized() const = 0;
  virtual bool fullScreen() const = 0;

  // Configures the window once: the first call starts it, every call returns the same result.
  virtual async::SharedFuture<void> initialize() = 0;
  Q_INVOKABLE virtual void setMaximized(bool maximized) = 0;
  Q_INVOKABLE virtual void minimize() = 0;
  Q_INVOKABLE virtual void startDragging() = 0;
  // `edges`: a combination of Qt.LeftEdge, Qt.TopEdge, Qt.RightEdge and Qt.BottomEdge.
  Q_INVOKABLE virtual void startResizing(int edges) = 0;
  virtual QCoro::Task<void> setBrightness(Brightness brightness) = 0;
  // The intercepted close: the before-close work, then the real close. A failure is reported and
  // leaves the window open; a close while one runs does nothing.
  virtual QCoro::Task<void> close() = 0;
  // Ignores window events, brightness changes and closes from now on.
  virtual void dispose() = 0;

  // The close button of the title bar.
  Q_INVOKABLE void requestClose();

  const BeforeClose& beforeClose() const { return _beforeClose; }
  void setBeforeClose(BeforeClose beforeClose) { _beforeClose = std::move(beforeClose); }

 signals:
  // maximized or fullScreen changed (once per update).
  void stateChanged();

 private:
  BeforeClose _beforeClose;
};

class WindowManagerDesktopWindow final : public DesktopWindow, private WindowManager::Listener {
  Q_OBJECT
  QML_ANONYMOUS

 public:
  explicit WindowManagerDesktopWindow(std::shared_ptr<WindowManager> manager, QObject* parent = nullptr);
  ~WindowManagerDesktopWindow() override;

  bool maximized() const override { return _maximized; }
  bool fullScreen() const override { return _fullScreen; }
  bool isDisposed() const { return _disposed; }
  bool isClosing() const { return _closing; }

  async::SharedFuture<void> initialize() override;
  void setMaximized(bool maximized) override;
  void minimize() override;
  void startDragging() override;
  void startResizing(int edges) override;
  QCoro::Task<void> setBrightness(Brightness brightness) override;
  QCoro::Task<void> close() override;
  void dispose() override;

 private:
  QCoro::Task<void> _configure();
  // Applies the values that are given; notifies once when anything changed.
  void _update(std::optional<bool> maximized, std::optional<bool> fullScreen);
  // Runs a service request whose failure nobody awaits: it goes to the error reporter.
  void _detach(QCoro::Task<void> request, const QString& what);

  void onWindowMaximize() override { _update(true, std::nullopt); }
  void onWindowUnmaximize() override { _update(false, std::nullopt); }
  void onWindowEnterFullScreen() override { _update(std::nullopt, true); }
  void onWindowLeaveFullScreen() override { _update(std::nullopt, false); }
  void onWindowClose() override { close(); }

  std::shared_ptr<WindowManager> _manager;
  std::optional<async::SharedFuture<void>> _initialization;
  bool _maximized = false;
  bool _fullScreen = false;
  bool _disposed = false;
  bool _closing = false;
  bool _listening = false;
  async::LifetimeGuard _lifetime;  // last: goes stale first
};

}  // namespace velmo::app
