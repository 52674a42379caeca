#pragma once

#include "core/async/serial_chain.h"
#include "core/async/shared_future.h"
#include "core/async/timers.h"
#include "core/services/call_launcher.h"
#include "core/state/override.h"
#include "features/calls/call_window_arguments.h"
#include "features/calls/window_service.h"

#include <QCoroTask>
#include <QHash>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace velmo::calls {

using services::CallLauncher;
using CallLauncherPtr = std::shared_ptr<CallLauncher>;

// The launcher of the main window: keeps at most one call window, creates it on the first open,
// reconfigures and refocuses it on later ones, and closes every call window on request. Its
// operations run one after another.
class DesktopCallLauncher final : public CallLauncher, public std::enable_shared_from_this<DesktopCallLauncher> {
 public:
  using ArgumentsBuilder = std::function<CallWindowArguments(const QString& parentId, const CallRequest& request)>;

  // The waits of the launcher. Production uses the event loop's timers and a monotonic clock;
  // tests move both by hand.
  struct Clocks {
    std::shared_ptr<async::TimerService> timers;
    // Microseconds from any fixed point; never goes back.
    std::function<qint64()> elapsedMicros;
    static Clocks system();
  };

  static constexpr qint64 kReadyTimeoutMs = 15000;
  static constexpr qint64 kCloseAnswerTimeoutMs = 3000;
  static constexpr qint64 kCloseTimeoutMicros = 3000000;
  static constexpr qint64 kClosePollMs = 50;

  DesktopCallLauncher(std::shared_ptr<WindowController> controller, ArgumentsBuilder builder,
                      Clocks clocks = Clocks::system());

  QCoro::Task<void> open(CallRequest request) override;
  QCoro::Task<void> closeAll() override;

  // True while a call window is being created (a ready message then counts as early).
  bool isCreating() const { return _creating; }

 private:
  template <typename Operation>
  auto enqueue(Operation operation) {
    return _chain.run(std::move(operation));
  }
  QCoro::Task<void> doOpen(CallRequest request);
  QCoro::Task<void> doCloseAll();
  QCoro::Task<void> registerParent();
  QCoro::Task<QString> createWindow(QString arguments);
  QCoro::Task<void> awaitReady(QString windowId);
  QCoro::Task<void> close(QString windowId);
  QCoro::Task<void> waitUntilClosed(QString windowId);
  QCoro::Task<void> handleParentMethod(WindowMethodCall call);
  static bool isCallWindow(const WindowEntry& window);

  std::shared_ptr<WindowController> _controller;
  ArgumentsBuilder _builder;
  Clocks _clocks;
  QHash<QString, async::SharedPromise<void>> _readyWaiters;
  QSet<QString> _earlyReadyIds;
  std::optional<async::SharedFuture<void>> _parentRegistration;
  async::SerialChain _chain;
  bool _creating = false;
};

// The override of `services::callLauncherProvider` for a desktop main window over `controller`. The
// launcher builds each call window's arguments from the theme settings and language in effect at
// that moment, and closes every call window when the signed-in account changes (signing out
// included) and when the provider is disposed; failures of those closes go to the error reporter.
state::Override desktopCallLauncherOverride(
    std::shared_ptr<WindowController> controller,
    std::function<DesktopCallLauncher::Clocks()> clocks = &DesktopCallLauncher::Clocks::system);

}  // namespace velmo::calls
