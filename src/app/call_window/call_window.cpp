#include "app/call_window/call_window.h"

#include "app/app_shell.h"
#include "app/call_window/call_window_session.h"
#include "app/call_window/process_windows.h"
#include "app/qt_window_manager.h"
#include "core/errors/errors.h"
#include "core/platform/accessibility_settings.h"
#include "core/platform/target_platform.h"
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

// The steps after the QML is loaded: configure the window, take the main window's calls, show the
// first frame and tell the main window that this window is ready. A failure ends the process.
QCoro::Task<void> startCallWindow(std::shared_ptr<ProcessWindowClient> client,
                                  std::shared_ptr<DesktopWindow> desktopWindow, QPointer<QQuickWindow> window,
                                  QPointer<CallWindowSession> session) {
  try {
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
    const QString parentId = session->arguments().parentId;
    co_await client->connectToParent(parentId);
    if (!window) co_return;

    // The window was created hidden: it shows with its first frame, takes the focus, and only
    // then counts as ready.
    window->show();
    co_await nextFrame(window, client.get());
    if (!window) co_return;
    window->requestActivate();
    calls::MethodValue ownId = client->windowId().toStdString();
    co_await client->invokeMethod(parentId, QStringLiteral("call.ready"), std::move(ownId));
  } catch (...) {
    ErrorReporter::report(std::current_exception(), QStringLiteral("while starting the call window"));
    QCoreApplication::exit(1);
  }
}

int runCallWindow(QGuiApplication& app, ProcessWindowClient::Launch launch, calls::CallWindowArguments arguments) {
  theme::registerBundledFonts();
  auto client = std::make_shared<ProcessWindowClient>(std::move(launch));
  auto manager = std::make_shared<QtWindowManager>();
  auto desktopWindow = std::make_shared<WindowManagerDesktopWindow>(manager);
  platform::PlatformAccessibilitySettings accessibility;
  int exitCode = 1;
  {
    // Made after the engine and gone after it: the screen reads its model until the very end.
    std::unique_ptr<CallWindowSession> session;
    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    AppShell::install(engine, AppShell::Parts{nullptr, desktopWindow, nullptr, ScreenTable::defaults()});
    theme::Theme* theme = theme::Theme::of(&engine);
    // The window starts in its look; later changes cross-fade like the main window's.
    theme->setAnimationsDisabled(true);
    session = std::make_unique<CallWindowSession>(engine, desktopWindow, std::move(arguments));
    theme->followAccessibility(&accessibility);

    QObject::connect(
        &engine, &QQmlApplicationEngine::objectCreationFailed, &app, [] { QCoreApplication::exit(1); },
        Qt::QueuedConnection);
    engine.setInitialProperties({{QStringLiteral("model"), QVariant::fromValue(session->model())}});
    engine.load(kCallWindowQml);
    auto* window = engine.rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    if (window == nullptr) return 1;
    manager->attach(window);
    // Without its main window a call window has nobody to answer to.
    client->setDisconnectedHandler([] { QCoreApplication::quit(); });
    startCallWindow(client, desktopWindow, window, session.get());
    exitCode = app.exec();
    theme->followAccessibility(nullptr);
  }
  return exitCode;
}

}  // namespace

std::optional<int> runCallWindowIfRequested(QGuiApplication& app, const QStringList& arguments) {
  if (!platform::isDesktop()) return std::nullopt;
  std::optional<ProcessWindowClient::Launch> launch = ProcessWindowClient::takeLaunch(arguments);
  if (!launch) return std::nullopt;
  std::optional<calls::CallWindowArguments> decoded;
  try {
    decoded = calls::CallWindowArguments::decode(launch->arguments);
  } catch (...) {
    ErrorReporter::report(std::current_exception(), QStringLiteral("while reading the call window arguments"));
    return 1;
  }
  if (!decoded) return std::nullopt;
  return runCallWindow(app, std::move(*launch), std::move(*decoded));
}

std::optional<state::Override> mainWindowCallLauncherOverride() {
  if (!platform::isDesktop()) return std::nullopt;
  callwindow::ProcessWindowHost::Options options;
  options.program = QCoreApplication::applicationFilePath();
  auto host = std::make_shared<callwindow::ProcessWindowHost>(std::move(options));
  return calls::desktopCallLauncherOverride(std::move(host));
}

}  // namespace velmo::app
