/*
 * Keeps a window's maximized and full-screen state in step with its manager and forwards window
 * commands to it. Configuration runs once, registers the listener and reads the first state; later
 * events pass through the same _update. Commands nobody awaits go through reportFailure, so their
 * errors still surface. Coroutines hold their own manager pointer and a lifetime token, since the
 * window may be destroyed or disposed while they are suspended.
 */
#include "app/desktop_window.h"

#include "core/errors/errors.h"

namespace velmo::app {

namespace {

// The task and the text are taken by value so that they live in this coroutine until the request
// ends.
QCoro::Task<void> reportFailure(QCoro::Task<void> request, QString context) {
  try {
    co_await std::move(request);
  } catch (...) {
    ErrorReporter::report(std::current_exception(), context);
  }
}

}  // namespace

void DesktopWindow::requestClose() { close(); }

WindowManagerDesktopWindow::WindowManagerDesktopWindow(std::shared_ptr<WindowManager> manager, QObject* parent)
    : DesktopWindow(parent), _manager(std::move(manager)) {}

WindowManagerDesktopWindow::~WindowManagerDesktopWindow() {
  if (_listening) _manager->removeListener(this);
}

async::SharedFuture<void> WindowManagerDesktopWindow::initialize() {
  // The stored result is kept even if configuration fails, so later calls get the same failure and
  // no second attempt.
  if (!_initialization) _initialization = async::share(_configure());
  return *_initialization;
}

QCoro::Task<void> WindowManagerDesktopWindow::_configure() {
  if (_disposed) co_return;
  const async::LifetimeToken alive = _lifetime.token();
  std::shared_ptr<WindowManager> manager = _manager;
  co_await manager->ensureInitialized();
  // The token is tested first, because _disposed may be read only while the object exists.
  if (!alive || _disposed) co_return;
  manager->addListener(this);
  // Records that the manager holds a raw pointer to this object, which dispose or the destructor
  // must take back.
  _listening = true;
  co_await manager->setPreventClose(true);
  co_await manager->hideTitleBar();
  if (!alive || _disposed) co_return;
  // Both questions go out together; the answers are applied as one update.
  QCoro::Task<bool> maximized = manager->isMaximized();
  QCoro::Task<bool> fullScreen = manager->isFullScreen();
  const bool isMaximized = co_await std::move(maximized);
  const bool isFullScreen = co_await std::move(fullScreen);
  if (!alive) co_return;
  _update(isMaximized, isFullScreen);
}

void WindowManagerDesktopWindow::_update(std::optional<bool> maximized, std::optional<bool> fullScreen) {
  if (_disposed) return;
  // A missing value keeps the current one: from false/false, a maximize event gives true/false and
  // one signal.
  const bool nextMaximized = maximized.value_or(_maximized);
  const bool nextFullScreen = fullScreen.value_or(_fullScreen);
  if (nextMaximized == _maximized && nextFullScreen == _fullScreen) return;
  _maximized = nextMaximized;
  _fullScreen = nextFullScreen;
  emit stateChanged();
}

void WindowManagerDesktopWindow::_detach(QCoro::Task<void> request, const QString& what) {
  reportFailure(std::move(request), what);
}

void WindowManagerDesktopWindow::setMaximized(bool maximized) {
  if (_disposed) return;
  _detach(maximized ? _manager->maximize() : _manager->unmaximize(), QStringLiteral("while maximizing the window"));
}

void WindowManagerDesktopWindow::minimize() {
  if (_disposed) return;
  _detach(_manager->minimize(), QStringLiteral("while minimizing the window"));
}

void WindowManagerDesktopWindow::startDragging() {
  if (_disposed) return;
  _detach(_manager->startDragging(), QStringLiteral("while moving the window"));
}

void WindowManagerDesktopWindow::startResizing(int edges) {
  if (_disposed) return;
  _detach(_manager->startResizing(Qt::Edges(edges)), QStringLiteral("while resizing the window"));
}

QCoro::Task<void> WindowManagerDesktopWindow::setBrightness(Brightness brightness) {
  if (_disposed) co_return;
  const async::LifetimeToken alive = _lifetime.token();
  std::shared_ptr<WindowManager> manager = _manager;
  // Waits for configuration first; if that failed, its exception reaches the caller and the
  // brightness is not sent.
  co_await initialize();
  if (!alive || _disposed) co_return;
  co_await manager->setBrightness(brightness);
}

QCoro::Task<void> WindowManagerDesktopWindow::close() {
  if (_closing || _disposed) co_return;
  // Set before the first suspension, so a second close returns at once. It is cleared only on
  // failure.
  _closing = true;
  const async::LifetimeToken alive = _lifetime.token();
  std::shared_ptr<WindowManager> manager = _manager;
  try {
    // An exception here skips the lines below, so interception stays on and the window remains
    // open.
    if (BeforeClose work = beforeClose()) co_await work();
    // Interception must be off first, or the close below would come back as onWindowClose.
    co_await manager->setPreventClose(false);
    co_await manager->close();
  } catch (...) {
    // The window stays open and closable again.
    if (alive) _closing = false;
    ErrorReporter::report(std::current_exception(), QStringLiteral("while closing the window"));
  }
}

void WindowManagerDesktopWindow::dispose() {
  if (_disposed) return;
  _disposed = true;
  if (_listening) {
    _manager->removeListener(this);
    // Cleared so that the destructor does not remove the listener a second time.
    _listening = false;
  }
}

}  // namespace velmo::app

#include "moc_desktop_window.cpp"
