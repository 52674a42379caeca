#include "app/application.h"

#include "app/qt_window_manager.h"
#include "app/router/app_router_provider.h"
#include "core/errors/errors.h"
#include "core/platform/platform_providers.h"
#include "core/services/qml_scope.h"
#include "core/services/refused_network.h"
#include "core/services/workspace_flush.h"
#include "core/session/client_session.h"
#include "core/settings/effective_settings.h"
#include "core/theme/fonts.h"
#include "core/theme/theme.h"
#include "features/notifications/notification_providers.h"
#include "l10n/localization.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>

#include <clocale>

namespace velmo::app {

void prepareProcess(QGuiApplication& app) {
  QGuiApplication::setApplicationName(QStringLiteral("Velmo"));
  QGuiApplication::setOrganizationName(QStringLiteral("Velmo"));
  QGuiApplication::setApplicationDisplayName(QStringLiteral("Velmo"));
  // The desktop entry the notification service and the window manager group us under.
  QGuiApplication::setDesktopFileName(QStringLiteral("velmo"));
  // The toolkit sets the locale from the environment when the application object is created;
  // libmpv refuses to start unless numbers are formatted the C way.
  std::setlocale(LC_NUMERIC, "C");
  QQuickStyle::setStyle(QStringLiteral("Basic"));
  // Qt Quick sizes its texture atlas after the window (2048 x 1024 pixels for a desktop window) and
  // allocates it whole for the first small image it holds; with a software OpenGL driver that is
  // 8 MB of the process's own memory for a few icons and avatars. Atlases of 512 x 512 are added
  // as they fill. A size given in the environment is kept.
  if (!qEnvironmentVariableIsSet("QSG_ATLAS_WIDTH") && !qEnvironmentVariableIsSet("QSG_ATLAS_HEIGHT")) {
    qputenv("QSG_ATLAS_WIDTH", "512");
    qputenv("QSG_ATLAS_HEIGHT", "512");
  }
  Q_UNUSED(app);
}

AppRoot::AppRoot(state::ProviderScope& scope, QQmlEngine& engine, std::shared_ptr<DesktopWindow> window,
                 ScreenTable screens)
    : _engine(&engine) {
  engine.addImportPath(QStringLiteral("qrc:/"));
  services::refuseNetworkAccess(engine);
  _shell = AppShell::install(engine, AppShell::Parts{&scope, std::move(window), scope.read(router::appRouterProvider),
                                                     std::move(screens)});
  _shell->setBeforeClose([scope = &scope] { return services::closeApplicationWindows(scope); });

  _theme = theme::Theme::of(&engine);
  _localization = l10n::Localization::of(&engine);

  // The first settings are where the window starts, not a change to animate.
  _themeSettings = scope.subscribe(settings::effectiveThemeSettingsProvider,
                                   [theme = _theme](const theme::ThemeSettings&, const theme::ThemeSettings& next) {
                                     if (theme) theme->setSettings(next);
                                   });
  _theme->setAnimationsDisabled(true);
  _theme->setSettings(_themeSettings.read());
  std::shared_ptr<platform::AccessibilitySettings> accessibility = scope.read(platform::accessibilitySettingsProvider);
  _accessibility = accessibility;
  _theme->followAccessibility(accessibility.get());
  if (!accessibility) _theme->setAnimationsDisabled(false);

  _language = scope.subscribe(
      settings::effectiveLanguagePreferenceProvider,
      [localization = _localization](const theme::LanguagePreference&, const theme::LanguagePreference& next) {
        if (localization) localization->setLanguagePreference(next);
      });
  _localization->setLanguagePreference(_language.read());

  // A notification tap asks for a route. With a session the window goes there (in place of the
  // current location) and the request is done; without one it stays pending, and only a later
  // request, not a sign-in, is followed.
  _notificationRoute = scope.subscribe(
      notifications::notificationRouteProvider,
      [scope = &scope, shell = _shell](const std::optional<QString>&, const std::optional<QString>& next) {
        if (!next || !shell) return;
        if (!scope->read(sessionControllerProvider)) return;
        shell->router()->router().go(*next);
        scope->read(notifications::notificationRouteProvider.controller())->reset();
      });
}

AppRoot::~AppRoot() {
  if (_theme) _theme->followAccessibility(nullptr);
  _themeSettings.reset();
  _language.reset();
  _notificationRoute.reset();
  if (_engine) services::detachProviderScope(*_engine);
}

namespace {

// Configures the window (frameless, close intercepted) before its first frame, then shows it.
// A window that cannot be configured ends the application.
QCoro::Task<void> showMainWindow(std::shared_ptr<DesktopWindow> desktopWindow, QPointer<QQuickWindow> window) {
  try {
    co_await desktopWindow->initialize();
  } catch (...) {
    ErrorReporter::report(std::current_exception(), QStringLiteral("while initializing the desktop window"));
    QCoreApplication::exit(1);
    co_return;
  }
  if (window) window->show();
}

}  // namespace

int runMainWindow(QGuiApplication& app, std::vector<state::Override> overrides, ScreenTable screens) {
  theme::registerBundledFonts();
  state::ProviderScope scope(std::move(overrides));
  auto manager = std::make_shared<QtWindowManager>();
  auto desktopWindow = std::make_shared<WindowManagerDesktopWindow>(manager);
  int exitCode = 1;
  {
    QQmlApplicationEngine engine;
    AppRoot root(scope, engine, desktopWindow, std::move(screens));
    QObject::connect(
        &engine, &QQmlApplicationEngine::objectCreationFailed, &app, [] { QCoreApplication::exit(1); },
        Qt::QueuedConnection);
    engine.load(AppRoot::mainQml);
    auto* window = engine.rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    if (window == nullptr) return 1;
    manager->attach(window);
    showMainWindow(desktopWindow, window);
    exitCode = app.exec();
  }
  return exitCode;
}

}  // namespace velmo::app
