// velmo_settings_screenshots <output folder> [page ...]: renders the settings pages in the signed-in
// main window offscreen at 1280 × 800 and 700 × 800, light and dark, English and Russian, as PNG
// files. Pages: home, language, devices (all when none is named). Theme and language come from in-memory
// preferences through the real settings controllers, so the selections match what is drawn.
#include "app/router/app_routes.h"
#include "app/screen_table.h"
#include "app/shell/shell_harness.h"
#include "screenshot/render_qml.h"

#include <QDir>
#include <QTextStream>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Velmo_SettingsPlugin)
Q_IMPORT_QML_PLUGIN(Velmo_AuthPlugin)

namespace {

using velmo::theme::LanguagePreference;
using velmo::theme::ThemePreference;

struct Page {
  QString name;
  QString location;
};

bool render(const Page& page, QSize size, bool dark, bool russian, const QDir& folder, QTextStream& out) {
  using velmo::router::ScreenNames;
  velmo::test::ShellHarness::Options options;
  options.themeSettings.preference = dark ? ThemePreference::dark : ThemePreference::light;
  options.language = russian ? LanguagePreference::russian : LanguagePreference::english;
  options.preferences = std::make_shared<velmo::platform::FakePreferences>();
  options.realWindowManager = false;
  options.load = false;
  options.screens.set(ScreenNames::settingsHome,
                      {QUrl(QStringLiteral("qrc:/Velmo/Settings/SettingsHomeScreen.qml")), {}});
  options.screens.set(ScreenNames::language, {QUrl(QStringLiteral("qrc:/Velmo/Settings/LanguageScreen.qml")), {}});
  options.screens.set(ScreenNames::devices, {QUrl(QStringLiteral("qrc:/Velmo/Settings/DeviceRequestsPage.qml")), {}});
  velmo::test::ShellHarness harness(options);
  harness.openSession();
  harness.router().go(page.location);
  return velmo::screenshot::renderPictureToFile(harness.engine(), velmo::app::AppRoot::mainQml, size, harness.warnings(),
                                                 folder, velmo::screenshot::pictureFileName(page.name, size, dark, russian),
                                                 out);
}

bool renderAll(const QDir& folder, const QStringList& wanted, QTextStream& out) {
  const QList<Page> pages{{QStringLiteral("home"), QStringLiteral("/settings")},
                          {QStringLiteral("language"), QStringLiteral("/settings/language")},
                          {QStringLiteral("devices"), QStringLiteral("/settings/devices")}};
  bool ok = true;
  for (const Page& page : pages) {
    if (!wanted.isEmpty() && !wanted.contains(page.name)) continue;
    for (QSize size : {QSize(1280, 800), QSize(700, 800)}) {
      for (bool dark : {false, true}) {
        for (bool russian : {false, true}) ok = render(page, size, dark, russian, folder, out) && ok;
      }
    }
  }
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  return velmo::screenshot::runScreenshotTool(
      argc, argv, QStringLiteral("velmo_settings_screenshots <output folder> [home|language|devices ...]"), renderAll);
}
