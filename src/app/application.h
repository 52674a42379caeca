#pragma once

#include "app/app_shell.h"
#include "app/desktop_window.h"
#include "app/screen_table.h"
#include "core/state/override.h"
#include "core/state/provider_scope.h"
#include "core/theme/theme_settings.h"

#include <QPointer>
#include <QUrl>

#include <memory>
#include <optional>
#include <vector>

class QGuiApplication;
class QQmlEngine;

namespace velmo::theme {
class Theme;
}
namespace velmo::l10n {
class Localization;
}

namespace velmo::app {

// Prepares the process-wide settings that must be in place before any window or media player
// exists. Call right after the application object is created.
void prepareProcess(QGuiApplication& app);

// The root of the main window. Over one provider scope and one QML engine it
//   - installs the engine's AppShell (the router of appRouterProvider, the desktop window, the
//     screen table) and attaches the scope to the engine, so that view models find it;
//   - feeds the engine's Theme from effectiveThemeSettingsProvider (a change cross-fades over
//     200 ms) and the platform's accessibility settings, and its Localization from
//     effectiveLanguagePreferenceProvider;
//   - follows the route a notification tap requests (notificationRouteProvider) while signed in;
//   - makes closeApplicationWindows the before-close work of the desktop window frame.
// Main.qml (mainQml) is the window it roots: the frame around the routed pages. Destroy the
// root before the engine, and the engine before the scope.
class AppRoot {
 public:
  static inline const QUrl mainQml{QStringLiteral("qrc:/Velmo/App/Main.qml")};

  AppRoot(state::ProviderScope& scope, QQmlEngine& engine, std::shared_ptr<DesktopWindow> window,
          ScreenTable screens = ScreenTable::defaults());
  ~AppRoot();
  AppRoot(const AppRoot&) = delete;
  AppRoot& operator=(const AppRoot&) = delete;

  AppShell* shell() const { return _shell; }

 private:
  QPointer<QQmlEngine> _engine;
  QPointer<AppShell> _shell;
  QPointer<theme::Theme> _theme;
  QPointer<l10n::Localization> _localization;
  std::shared_ptr<QObject> _accessibility;
  state::Subscription<theme::ThemeSettings> _themeSettings;
  state::Subscription<theme::LanguagePreference> _language;
  state::Subscription<std::optional<QString>> _notificationRoute;
};

// Runs the main window until it closes; returns the exit code. `overrides` go to the root scope;
// `screens` maps the routes' screens to the QML of the features the program links.
int runMainWindow(QGuiApplication& app, std::vector<state::Override> overrides = {},
                  ScreenTable screens = ScreenTable::defaults());

}  // namespace velmo::app
