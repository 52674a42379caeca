#include "app/application.h"
#include "app/call_window/call_window.h"
#include "app/router/app_routes.h"
#include "app/screen_table.h"
#include "app/wiring/chat_flush_targets.h"
#include "app/wiring/demo_media_seed.h"
#include "app/wiring/media_cache_hook.h"
#include "core/platform/memory_policy.h"
#include "core/services/font_licenses.h"
#include "core/state/override.h"
#include "features/chats/presentation/chats_screen/chats_qml_plugins.h"

#include <QGuiApplication>
#include <QThreadPool>
#include <QtQml/qqmlextensionplugin.h>

// The QML modules live in static libraries: their plugins are imported here, once per program
// (the chats screens' through chats_qml_plugins.h).
// (The call window's own modules are imported by the call-window library.)
Q_IMPORT_QML_PLUGIN(Velmo_AppPlugin)
Q_IMPORT_QML_PLUGIN(Velmo_ControlsPlugin)
Q_IMPORT_QML_PLUGIN(Velmo_ThemePlugin)
Q_IMPORT_QML_PLUGIN(Velmo_L10nPlugin)
Q_IMPORT_QML_PLUGIN(Velmo_AuthPlugin)
Q_IMPORT_QML_PLUGIN(Velmo_SettingsPlugin)
Q_IMPORT_QML_PLUGIN(Velmo_NotificationsPlugin)

namespace {

// The screens of the features this program links, over the shell's own pages.
velmo::app::ScreenTable featureScreens() {
  using velmo::router::ScreenNames;
  auto table = velmo::app::ScreenTable::defaults();
  table.set(ScreenNames::auth, {QUrl(QStringLiteral("qrc:/Velmo/Auth/AuthScreen.qml")), {}});
  table.set(ScreenNames::chats, {QUrl(QStringLiteral("qrc:/Velmo/Chats/ChatsScreen.qml")), {}});
  table.set(ScreenNames::saved, {QUrl(QStringLiteral("qrc:/Velmo/Chats/SavedMessagesScreen.qml")), {}});
  table.set(ScreenNames::contacts, {QUrl(QStringLiteral("qrc:/Velmo/Chats/Directory/ContactPickerScreen.qml")), {}});
  table.set(ScreenNames::profile, {QUrl(QStringLiteral("qrc:/Velmo/Chats/Profile/ProfileScreen.qml")), {}});
  table.set(ScreenNames::calls, {QUrl(QStringLiteral("qrc:/Velmo/Calls/CallsScreen.qml")), {}});
  table.set(ScreenNames::settingsHome, {QUrl(QStringLiteral("qrc:/Velmo/Settings/SettingsHomeScreen.qml")), {}});
  table.set(ScreenNames::language, {QUrl(QStringLiteral("qrc:/Velmo/Settings/LanguageScreen.qml")), {}});
  table.set(ScreenNames::devices, {QUrl(QStringLiteral("qrc:/Velmo/Settings/DeviceRequestsPage.qml")), {}});
  table.set(ScreenNames::appearance, {QUrl(QStringLiteral("qrc:/Velmo/Settings/AppearanceScreen.qml")), {}});
  table.set(ScreenNames::interfacePreview,
            {QUrl(QStringLiteral("qrc:/Velmo/Settings/InterfacePreviewScreen.qml")), {}});
  table.set(ScreenNames::storage, {QUrl(QStringLiteral("qrc:/Velmo/Settings/ApplicationCacheSettings.qml")), {}});
  table.set(ScreenNames::notifications,
            {QUrl(QStringLiteral("qrc:/Velmo/Settings/NotificationSettingsScreen.qml")), {}});
  table.set(velmo::app::ScreenTable::miniPlayerSlot,
            {QUrl(QStringLiteral("qrc:/Velmo/Chats/Media/MiniAudioPlayer.qml")), {}});
  return table;
}

}  // namespace

int main(int argc, char** argv) {
  // Before the application object: it starts the X connection's thread, which would otherwise
  // take a heap of its own.
  velmo::platform::applyMemoryPolicy();
  // Video engines render into textures of their own OpenGL context, shared with Qt Quick's; the
  // share group exists only when this is set before the application object.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QGuiApplication app(argc, argv);
  velmo::app::prepareProcess(app);
  velmo::services::registerFontLicenses();

  // One process is either the main window or one call window, decided here and never changed.
  // A process started with call-window arguments runs the call window and nothing else (no root
  // scope, router, session or vault); malformed arguments end start-up.
  if (auto exitCode = velmo::app::runCallWindowIfRequested(app, QCoreApplication::arguments())) {
    QThreadPool::globalInstance()->waitForDone();
    return *exitCode;
  }

  std::vector<velmo::state::Override> overrides{velmo::app::chatWorkspaceFlushTargetsOverride(),
                                                 velmo::app::hasChatsFromCatalogOverride(),
                                                 velmo::app::mediaFileCacheHookOverride()};
  if (auto launcher = velmo::app::mainWindowCallLauncherOverride()) overrides.push_back(std::move(*launcher));
  if (auto demoMedia = velmo::app::demoMediaSeedOverride()) overrides.push_back(std::move(*demoMedia));
  const int exitCode = velmo::app::runMainWindow(app, std::move(overrides), featureScreens());
  // Work the closing screens left on the shared pool (a last write, a decode, a release) ends while
  // the application object still stands: its destructor tears down the platform's services before
  // Qt waits for the pool.
  QThreadPool::globalInstance()->waitForDone();
  return exitCode;
}
