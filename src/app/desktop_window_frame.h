#pragma once

#include "app/desktop_window.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace velmo::theme {
class Theme;
}

namespace velmo::app {

// The logic of the window frame (DesktopWindowFrame.qml draws it): adopts the desktop window,
// makes the frame's before-close work the window's, initialises the window, and keeps the
// native window parts in the brightness of the engine's theme. Failures go to the error reporter
// ("while initializing the desktop window", "while applying the desktop window theme").
//
// The before-close work is read from the engine's AppShell at the moment of the close, so a
// later change applies to the next close.
class DesktopFrameController : public QObject, public QQmlParserStatus {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus)
  Q_PROPERTY(velmo::app::DesktopWindow* window READ window WRITE setWindow NOTIFY windowChanged)

 public:
  explicit DesktopFrameController(QObject* parent = nullptr);
  ~DesktopFrameController() override;

  DesktopWindow* window() const { return _window; }
  void setWindow(DesktopWindow* window);

  void classBegin() override {}
  void componentComplete() override;

 signals:
  void windowChanged();

 private:
  void _adopt();
  void _release();
  void _syncBrightness();
  QCoro::Task<void> _initialize(QPointer<DesktopWindow> window);
  QCoro::Task<void> _applyBrightness(QPointer<DesktopWindow> window, Brightness brightness);

  QPointer<DesktopWindow> _window;
  QPointer<theme::Theme> _theme;
  std::optional<Brightness> _appliedBrightness;
  bool _complete = false;
};

}  // namespace velmo::app
