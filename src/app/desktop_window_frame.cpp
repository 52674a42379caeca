/*
 * Ties a desktop window to the QML object that frames it. Until QML has finished building the
 * controller, setWindow only stores the pointer; componentComplete then looks up the theme and
 * adopts the window set so far. From then on a new window replaces the old one by release and
 * adoption, and theme changes pass through _syncBrightness to the window.
 */
#include "app/desktop_window_frame.h"

#include "app/app_shell.h"
#include "core/errors/errors.h"
#include "core/theme/theme.h"

#include <QQmlEngine>

namespace velmo::app {

namespace {

QCoro::Task<void> noWork() { co_return; }

}  // namespace

DesktopFrameController::DesktopFrameController(QObject* parent) : QObject(parent) {}

DesktopFrameController::~DesktopFrameController() { _release(); }

void DesktopFrameController::setWindow(DesktopWindow* window) {
  if (window == _window) return;
  if (_complete) _release();
  _window = window;
  // The new window has been sent no brightness, so forgetting the last one makes _syncBrightness
  // send it even when the theme hasn't changed.
  _appliedBrightness.reset();
  if (_complete) _adopt();
  emit windowChanged();
}

void DesktopFrameController::componentComplete() {
  _complete = true;
  _theme = theme::Theme::of(qmlEngine(this));
  if (_theme) connect(_theme, &theme::Theme::darkChanged, this, &DesktopFrameController::_syncBrightness);
  _adopt();
}

void DesktopFrameController::_adopt() {
  if (!_window) return;
  // The frame's own callback: whatever before-close work the shell holds when the close comes.
  QPointer<QQmlEngine> engine = qmlEngine(this);
  _window->setBeforeClose([engine]() -> QCoro::Task<void> {
    AppShell* shell = AppShell::of(engine);
    if (shell && shell->beforeClose()) return shell->beforeClose()();
    return noWork();
  });
  _initialize(_window);
  _syncBrightness();
}

void DesktopFrameController::_release() {
  if (!_window) return;
  _window->setBeforeClose(nullptr);
  _window->dispose();
}

// The caller drops the returned task, so an exception must be caught here: nobody awaits the task
// to receive it.
QCoro::Task<void> DesktopFrameController::_initialize(QPointer<DesktopWindow> window) {
  try {
    co_await window->initialize();
  } catch (...) {
    ErrorReporter::report(std::current_exception(), QStringLiteral("while initializing the desktop window"));
  }
}

void DesktopFrameController::_syncBrightness() {
  if (!_window || !_theme) return;
  const Brightness brightness = _theme->dark() ? Brightness::dark : Brightness::light;
  if (_appliedBrightness == brightness) return;
  // Stored before the request finishes, so a failed request isn't repeated until the brightness
  // flips or the window is replaced.
  _appliedBrightness = brightness;
  _applyBrightness(_window, brightness);
}

QCoro::Task<void> DesktopFrameController::_applyBrightness(QPointer<DesktopWindow> window, Brightness brightness) {
  try {
    co_await window->setBrightness(brightness);
  } catch (...) {
    ErrorReporter::report(std::current_exception(), QStringLiteral("while applying the desktop window theme"));
  }
}

}  // namespace velmo::app

#include "moc_desktop_window_frame.cpp"
