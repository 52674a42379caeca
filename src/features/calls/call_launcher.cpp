/*
 * Opens, reuses and closes the desktop windows that show calls, talking to them by named method
 * messages. `open` and `closeAll` hand their work to `enqueue`; opening registers a handler for
 * messages from call windows, then either passes the call to an existing window or creates one and
 * waits until it reports ready. The ready waiters, the early ready ids and the creating flag
 * connect that wait with the handler. The provider override at the end supplies the launcher and
 * closes its windows when the account changes or the provider is disposed.
 */
#include "features/calls/call_launcher.h"

#include "core/json/json.h"
#include "core/session/client_session.h"
#include "core/settings/effective_settings.h"
#include "core/state/ref.h"

#include <QElapsedTimer>

#include <exception>
#include <utility>

namespace velmo::calls {
namespace {

const QString kReady = QStringLiteral("call.ready");
const QString kConfigure = QStringLiteral("call.configure");
const QString kFocus = QStringLiteral("call.focus");
const QString kClose = QStringLiteral("call.close");

bool listsWindow(const QList<WindowEntry>& windows, const QString& windowId) {
  for (const WindowEntry& window : windows) {
    if (window.id == windowId) return true;
  }
  return false;
}

// Completes `done` with the outcome of `task` unless something else completed it first.
QCoro::Task<void> forwardOutcome(QCoro::Task<void> task, async::SharedPromise<void> done) {
  std::exception_ptr error;
  try {
    co_await std::move(task);
  } catch (...) {
    error = std::current_exception();
  }
  // The timeout may have completed the promise while the task was running, and the first outcome
  // stands.
  if (done.isCompleted()) co_return;
  if (error) {
    done.setException(error);
  } else {
    done.setValue();
  }
}

// The outcome of `task`, or TimeoutError `message` when it takes `limitMs` or longer. A task that
// times out goes on running; its outcome is dropped.
QCoro::Task<void> withTimeout(async::TimerService& timers, qint64 limitMs, QCoro::Task<void> task, QString message) {
  async::SharedPromise<void> done;
  // The task runs alongside the timer and reports through its own copy of the promise. The
  // returned Task is not awaited, because awaiting it would wait past the limit.
  auto forwarding = forwardOutcome(std::move(task), done);
  Q_UNUSED(forwarding);
  async::TimerHandle timer = timers.start(limitMs, [done, message]() mutable {
    if (!done.isCompleted()) done.setException(std::make_exception_ptr(TimeoutError(message)));
  });
  const async::SharedFuture<void> outcome = done.future();
  co_await outcome;
}

// Its callers do not await it, so an exception would reach nobody; it is reported here instead.
// Taking the pointer by value keeps the launcher alive until closing ends.
QCoro::Task<void> closeAllReporting(CallLauncherPtr launcher) {
  try {
    co_await launcher->closeAll();
  } catch (...) {
    ErrorReporter::report(std::current_exception(), QStringLiteral("closing call windows"));
  }
}

}  // namespace

// ---- DesktopCallLauncher

DesktopCallLauncher::Clocks DesktopCallLauncher::Clocks::system() {
  auto stopwatch = std::make_shared<QElapsedTimer>();
  stopwatch->start();
  // The lambda shares ownership of the stopwatch, which thus lives as long as the clocks.
  // Nanoseconds are divided by 1000: 2 500 000 ns reads as 2500 microseconds.
  return Clocks{std::make_shared<async::QtTimerService>(), [stopwatch] { return stopwatch->nsecsElapsed() / 1000; }};
}

DesktopCallLauncher::DesktopCallLauncher(std::shared_ptr<WindowController> controller, ArgumentsBuilder builder,
                                         Clocks clocks)
    : _controller(std::move(controller)), _builder(std::move(builder)), _clocks(std::move(clocks)) {}

// Each operation holds the launcher until it has finished, so a launcher dropped by its provider
// still completes the close it was asked for.
QCoro::Task<void> DesktopCallLauncher::open(CallRequest request) {
  // Requires that a shared_ptr owns the launcher, as the make_shared in the override ensures.
  auto self = shared_from_this();
  // Wrapping the call in a lambda means that doOpen starts when the operation is invoked, not
  // here. It takes the request by value, so its coroutine has its own copy.
  auto operation = [self, request = std::move(request)]() { return self->doOpen(request); };
  return enqueue(std::move(operation));
}

QCoro::Task<void> DesktopCallLauncher::closeAll() {
  auto self = shared_from_this();
  auto operation = [self]() { return self->doCloseAll(); };
  return enqueue(std::move(operation));
}

QCoro::Task<void> DesktopCallLauncher::doOpen(CallRequest request) {
  // Comes before any window is created, so that a new window's ready message finds a handler.
  co_await registerParent();
  const QString parentId = _controller->windowId();
  const QString arguments = _builder(parentId, request).encode();

  const QList<WindowEntry> windows = co_await _controller->allWindows();
  for (const WindowEntry& window : windows) {
    if (!isCallWindow(window)) continue;
    // One call window at a time: the open one takes the new call.
    const QString windowId = window.id;
    MethodValue configuration = json::toStdString(arguments);
    // The order matters: the window gets the new call before it is shown and focused. This path
    // does not wait for a ready message, and it ends after the first call window found.
    co_await _controller->invokeMethod(windowId, kConfigure, std::move(configuration));
    co_await _controller->showWindow(windowId);
    MethodValue none;
    co_await _controller->invokeMethod(windowId, kFocus, std::move(none));
    co_return;
  }

  const QString windowId = co_await createWindow(arguments);
  co_await awaitReady(windowId);
}

QCoro::Task<void> DesktopCallLauncher::registerParent() {
  // The registration is kept as a shared future, so later opens await the same result instead of
  // installing the handler again.
  if (!_parentRegistration) {
    // A strong pointer here would keep the launcher alive for as long as the controller held the
    // handler. If the launcher is gone, the call is answered with an empty finished task.
    std::weak_ptr<DesktopCallLauncher> weak = weak_from_this();
    WindowMethodHandler handler = [weak](WindowMethodCall call) -> QCoro::Task<void> {
      auto launcher = weak.lock();
      if (!launcher) return []() -> QCoro::Task<void> { co_return; }();
      return launcher->handleParentMethod(std::move(call));
    };
    _parentRegistration = async::share(_controller->setMethodHandler(std::move(handler)));
  }
  const async::SharedFuture<void> registration = *_parentRegistration;
  std::exception_ptr error;
  try {
    co_await registration;
  } catch (...) {
    error = std::current_exception();
  }
  if (error) {
    // The next open installs it again.
    if (_parentRegistration && *_parentRegistration == registration) _parentRegistration.reset();
    std::rethrow_exception(error);
  }
}

QCoro::Task<QString> DesktopCallLauncher::createWindow(QString arguments) {
  // While this is set, handleParentMethod keeps ready messages from ids that have no waiter yet.
  // It is cleared on success and on failure alike, before any exception goes on.
  _creating = true;
  QString windowId;
  std::exception_ptr error;
  try {
    windowId = co_await _controller->createWindow(std::move(arguments));
  } catch (...) {
    error = std::current_exception();
  }
  _creating = false;
  if (error) std::rethrow_exception(error);
  co_return windowId;
}

QCoro::Task<void> DesktopCallLauncher::awaitReady(QString windowId) {
  auto found = _readyWaiters.find(windowId);
  if (found == _readyWaiters.end()) found = _readyWaiters.insert(windowId, async::SharedPromise<void>());
  // This copy shares its state with the one in the map, so completing either ends the wait below.
  async::SharedPromise<void> waiter = found.value();
  // The window may have reported ready before createWindow returned its id; the wait then ends at
  // once instead of running into the timeout.
  if (_earlyReadyIds.contains(windowId) && !waiter.isCompleted()) waiter.setValue();

  async::TimerHandle timer = _clocks.timers->start(kReadyTimeoutMs, [waiter]() mutable {
    if (!waiter.isCompleted()) {
      waiter.setException(std::make_exception_ptr(TimeoutError(QStringLiteral("Call window did not become ready"))));
    }
  });
  const async::SharedFuture<void> ready = waiter.future();
  std::exception_ptr error;
  try {
    co_await ready;
  } catch (...) {
    error = std::current_exception();
  }
  timer.cancel();
  // A window that timed out stays open; the next open finds and reuses it.
  _readyWaiters.remove(windowId);
  // Both records are removed before the error is rethrown, so a failed wait leaves nothing behind
  // under this id.
  _earlyReadyIds.remove(windowId);
  if (error) std::rethrow_exception(error);
}

QCoro::Task<void> DesktopCallLauncher::handleParentMethod(WindowMethodCall call) {
  if (call.method != kReady || !call.argument.is_string()) {
    throw MissingImplementationError(QStringLiteral("Unsupported parent window method"));
  }
  const QString windowId = json::toQString(call.argument.get_ref<const std::string&>());
  // A window may only report itself ready: another id would complete someone else's wait.
  if (windowId != call.callerId) {
    throw ArgumentError(QStringLiteral("A window can only report itself ready"), QStringLiteral("windowId"));
  }
  const auto found = _readyWaiters.find(windowId);
  if (found == _readyWaiters.end()) {
    // The creation call has not returned yet: keep the message for when it has.
    if (_creating) _earlyReadyIds.insert(windowId);
    // With no waiter and no creation under way, the message is ignored without an error to the
    // sender.
    co_return;
  }
  async::SharedPromise<void> waiter = found.value();
  // A second ready message, or one that comes just after the timeout, finds the promise completed
  // and must not complete it again.
  if (!waiter.isCompleted()) waiter.setValue();
}

QCoro::Task<void> DesktopCallLauncher::doCloseAll() {
  // Works on one snapshot of the list and closes the windows one after another; a window that
  // appears later is not visited.
  const QList<WindowEntry> windows = co_await _controller->allWindows();
  for (const WindowEntry& window : windows) {
    if (!isCallWindow(window)) continue;
    const QString windowId = window.id;
    co_await close(windowId);
  }
}

QCoro::Task<void> DesktopCallLauncher::close(QString windowId) {
  std::exception_ptr error;
  try {
    MethodValue none;
    auto request = _controller->invokeMethod(windowId, kClose, std::move(none));
    QString message = QStringLiteral("Call window did not answer");
    // Two limits apply in turn: this one covers the answer to the close message, and
    // waitUntilClosed has its own for the window to leave the list.
    co_await withTimeout(*_clocks.timers, kCloseAnswerTimeoutMs, std::move(request), std::move(message));
    co_await waitUntilClosed(windowId);
  } catch (...) {
    // The error is carried out of the handler because C++ does not allow co_await inside a catch
    // block, and the list must be read again before deciding.
    error = std::current_exception();
  }
  if (!error) co_return;
  // A window that is gone is closed, however the request ended.
  const QList<WindowEntry> windows = co_await _controller->allWindows();
  if (listsWindow(windows, windowId)) std::rethrow_exception(error);
}

QCoro::Task<void> DesktopCallLauncher::waitUntilClosed(QString windowId) {
  const qint64 started = _clocks.elapsedMicros();
  while (true) {
    const QList<WindowEntry> windows = co_await _controller->allWindows();
    // Checked before the time limit, so a window that has gone counts as closed even when the
    // limit has passed meanwhile.
    if (!listsWindow(windows, windowId)) co_return;
    if (_clocks.elapsedMicros() - started >= kCloseTimeoutMicros) {
      throw TimeoutError(QStringLiteral("Call window did not close"));
    }
    co_await _clocks.timers->delay(kClosePollMs);
  }
}

bool DesktopCallLauncher::isCallWindow(const WindowEntry& window) {
  try {
    // Arguments that decode to an empty optional belong to some other kind of window and give
    // false without an exception.
    return CallWindowArguments::decode(window.arguments).has_value();
  } catch (const std::exception&) {
    // Malformed call arguments never start a call window.
    return false;
  }
}

// ---- provider override

state::Override desktopCallLauncherOverride(std::shared_ptr<WindowController> controller,
                                            std::function<DesktopCallLauncher::Clocks()> clocks) {
  return services::callLauncherProvider.overrideWith([controller, clocks](state::Ref& ref) -> CallLauncherPtr {
    // The builder keeps its own copy of the ref and reads theme and language each time it runs, so
    // a window gets the settings in force when the call is opened, not when the launcher was made.
    const state::Ref handle = ref;
    DesktopCallLauncher::ArgumentsBuilder builder = [handle](const QString& parentId, const CallRequest& request) {
      CallWindowArguments arguments;
      arguments.parentId = parentId;
      arguments.request = request;
      arguments.themeSettings = handle.read(settings::effectiveThemeSettingsProvider);
      arguments.language = handle.read(settings::effectiveLanguagePreferenceProvider);
      return arguments;
    };
    auto launcher = std::make_shared<DesktopCallLauncher>(controller, std::move(builder), clocks());
    ref.listen(sessionControllerProvider, [launcher](const ClientSessionPtr& previous, const ClientSessionPtr& next) {
      if (!previous) return;
      // Only a real change of account closes calls: from account A to A again keeps them, while A
      // to B or A to no session closes them. A first sign-in has no previous session and returns
      // above.
      if (next && next->accountId() == previous->accountId()) return;
      closeAllReporting(launcher);
    });
    ref.onDispose([launcher] { closeAllReporting(launcher); });
    return launcher;
  });
}

}  // namespace velmo::calls
