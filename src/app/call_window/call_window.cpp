#include "app/call_window/call_window.h"

#include "app/app_shell.h"
#include "app/call_window/call_window_session.h"
#include "app/call_window/process_windows.h"
#include "app/qt_window_manager.h"
#include "core/errors/errors.h"
#include "core/platform/accessibility_settings.h"
#include "core/platform/target_platform.h"
#include "core/services/refused_network.h"
#include "core/theme/fonts.h"
#include "core/theme/theme.h"
#include "features/calls/call_launcher.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QScreen>
#include <QtQml/qqmlextensionplugin.h>

// The call window's QML modules live in static libraries; whoever runs this file imports them.
Q_IMPORT_QML_PLUGIN(Velmo_CallsPlugin)
Q_IMPORT_QML_PLUGIN(Velmo_CallWindowPlugin)

namespace velmo::app {
namespace {

using callwindow::CallWindowSession;
using callwindow::ProcessWindowClient;

const QUrl kCallWindowQml(QStringLiteral("qrc:/Velmo/CallWindow/CallWindow.qml"));
constexpr QSize kWindowSize(720, 560);
constexpr QSize kMinimumSize(420, 360);

// Completes after the window has drawn its next frame.
QCoro::Task<void> nextFrame(QQuickWindow* window, QObject* context) {
  async::SharedPromise<void> drawn;
  auto connection = std::make_shared<QMetaObject::Connection>();
  *connection = QObject::connect(window, &QQuickWindow::frameSwapped, context, [drawn, connection]() mutable {
    QObject::disconnect(*connection);
    if (!drawn.isCompleted()) drawn.setValue();
  });
  window->update();
  const async::SharedFuture<void> frame = drawn.future();
  co_await frame;
}

// Everything a call window process holds while it runs. Its members go in reverse order: the
// engine before the session, since the screen reads its model until the very end.
struct CallWindowProcess {
  std::shared_ptr<ProcessWindowClient> client;
  std::shared_ptr<QtWindowManager> manager = std::make_shared<QtWindowManager>();
  std::shared_ptr<DesktopWindow> desktopWindow = std::make_shared<WindowManagerDesktopWindow>(manager);
  platform::PlatformAccessibilitySettings accessibility;
  std::unique_ptr<CallWindowSession> session;
  std::unique_ptr<QQmlApplicationEngine> engine;

  ~CallWindowProcess() {
    if (engine) theme::Theme::of(engine.get())->followAccessibility(nullptr);
  }
};

// The arguments the main window sent: a call window's, or a format error. Arguments of another
// kind are refused too: a process started as a window is never the main window.
calls::CallWindowArguments decodeArguments(const QString& text) {
  std::optional<calls::CallWindowArguments> decoded = calls::CallWindowArguments::decode(text);
  if (!decoded) throw FormatError(QStringLiteral("Invalid call window arguments"));
  return std::move(*decoded);
}

// Loads the call window's screen for the arguments; the window it made, or null.
QQuickWindow* loadWindow(QGuiApplication* app, CallWindowProcess& process, calls::CallWindowArguments arguments) {
  process.engine = std::make_unique<QQmlApplicationEngine>();
  QQmlApplicationEngine& engine = *process.engine;
  engine.addImportPath(QStringLiteral("qrc:/"));
  services::refuseNetworkAccess(engine);
  AppShell::install(engine, AppShell::Parts{nullptr, process.desktopWindow, nullptr, ScreenTable::defaults()});
  theme::Theme* theme = theme::Theme::of(&engine);
  // The window starts in its look; later changes cross-fade like the main window's.
  theme->setAnimationsDisabled(true);
  process.session = std::make_unique<CallWindowSession>(engine, process.desktopWindow, std::move(arguments));
  theme->followAccessibility(&process.accessibility);

  QObject::connect(
      &engine, &QQmlApplicationEngine::objectCreationFailed, app, [] { QCoreApplication::exit(1); },
      Qt::QueuedConnection);
  engine.setInitialProperties({{QStringLiteral("model"), QVariant::fromValue(process.session->model())}});
  engine.load(kCallWindowQml);
  auto* window = engine.rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(engine.rootObjects().first());
  if (window) process.manager->attach(window);
  return window;
}

// The life of a call window: take its arguments from the main window, load the screen, configure
// the window, take the main window's calls, show the first frame and tell the main window that
// this window is ready. A failure ends the process.
QCoro::Task<void> startCallWindow(QGuiApplication* app, std::weak_ptr<CallWindowProcess> running) {
  std::shared_ptr<ProcessWindowClient> client = running.lock()->client;
  try {
    co_await client->connectToParent();
    QPointer<QQuickWindow> window;
    QPointer<CallWindowSession> session;
    std::shared_ptr<DesktopWindow> desktopWindow;
    if (const std::shared_ptr<CallWindowProcess> process = running.lock()) {
      window = loadWindow(app, *process, decodeArguments(client->arguments()));
      session = process->session.get();
      desktopWindow = process->desktopWindow;
    }
    if (!window) {
      QCoreApplication::exit(1);
      co_return;
    }
    // Without its main window a call window has nobody to answer to.
    client->setDisconnectedHandler([] { QCoreApplication::quit(); });

    co_await desktopWindow->initialize();
    if (!window || !session) co_return;
    window->resize(kWindowSize);
    window->setMinimumSize(kMinimumSize);
    if (QScreen* screen = window->screen()) {
      const QRect available = screen->availableGeometry();
      window->setPosition(available.center() - QPoint(kWindowSize.width() / 2, kWindowSize.height() / 2));
    }
    session->attach(window);

    calls::WindowMethodHandler handler = [session](calls::WindowMethodCall call) -> QCoro::Task<void> {
      if (!session) throw StateError(QStringLiteral("The window has closed"));
      return session->handleMethod(std::move(call));
    };
    co_await client->setMethodHandler(std::move(handler));
    client->setShowHandler([window]() -> QCoro::Task<void> {
      if (window) {
        window->show();
        window->raise();
      }
      co_return;
    });

    // The window was created hidden: it shows with its first frame, takes the focus, and only
    // then counts as ready.
    window->show();
    co_await nextFrame(window, client.get());
    if (!window) co_return;
    window->requestActivate();
    calls::MethodValue ownId = client->windowId().toStdString();
    co_await client->invokeMethod(session->arguments().parentId, QStringLiteral("call.ready"), std::move(ownId));
  } catch (...) {
    ErrorReporter::report(std::current_exception(), QStringLiteral("while starting the call window"));
    QCoreApplication::exit(1);
  }
}

int runCallWindow(QGuiApplication& app, ProcessWindowClient::Launch launch) {
  theme::registerBundledFonts();
  auto process = std::make_shared<CallWindowProcess>();
  process->client = std::make_shared<ProcessWindowClient>(std::move(launch));
  startCallWindow(&app, process);
  return app.exec();
}

}  // namespace

std::optional<int> runCallWindowIfRequested(QGuiApplication& app, const QStringList& arguments) {
  if (!platform::isDesktop()) return std::nullopt;
  std::optional<ProcessWindowClient::Launch> launch = ProcessWindowClient::takeLaunch(arguments);
  if (!launch) return std::nullopt;
  return runCallWindow(app, std::move(*launch));
}

std::optional<state::Override> mainWindowCallLauncherOverride() {
  if (!platform::isDesktop()) return std::nullopt;
  callwindow::ProcessWindowHost::Options options;
  options.program = QCoreApplication::applicationFilePath();
  auto host = std::make_shared<callwindow::ProcessWindowHost>(std::move(options));
  return calls::desktopCallLauncherOverride(std::move(host));
}

}  // namespace velmo::app
