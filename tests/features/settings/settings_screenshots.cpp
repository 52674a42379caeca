// velmo_settings_screenshots <output folder> [page ...]: renders the settings pages in the signed-in
// main window offscreen at 1280 × 800 and 700 × 800, light and dark, English and Russian, as PNG
// files. Pages: home, language, devices (all when none is named). Theme and language come from in-memory
// preferences through the real settings controllers, so the selections match what is drawn.
#include "app/router/app_routes.h"
#include "app/screen_table.h"
#include "app/shell/shell_harness.h"
#include "screenshot/render_qml.h"

#include <QDir>
#include <QGuiApplication>
#include <QQuickStyle>
#include <QQuickWindow>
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
  const QString file = QStringLiteral("%1-%2x%3-%4-%5.png")
                           .arg(page.name)
                           .arg(size.width())
                           .arg(size.height())
                           .arg(dark ? QStringLiteral("dark") : QStringLiteral("light"),
                                russian ? QStringLiteral("ru") : QStringLiteral("en"));
  const auto result = velmo::screenshot::renderQmlToImage(harness.engine(), velmo::app::AppRoot::mainQml, size);
  const QStringList warnings = harness.warnings() + result.warnings;
  for (const QString& warning : warnings) out << file << ": " << warning << '\n';
  if (!result.ok()) {
    out << file << ": " << result.error << '\n';
    return false;
  }
  const QString path = folder.filePath(file);
  if (!result.image.save(path, "PNG")) {
    out << "could not write " << path << '\n';
    return false;
  }
  out << path << '\n';
  return warnings.isEmpty();
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  QGuiApplication app(argc, argv);
  QQuickStyle::setStyle(QStringLiteral("Basic"));
  QTextStream out(stdout);
  if (argc < 2) {
    out << "usage: velmo_settings_screenshots <output folder> [home|language|devices ...]\n";
    return 2;
  }
  QDir folder(QString::fromLocal8Bit(argv[1]));
  if (!folder.mkpath(QStringLiteral("."))) {
    out << "could not create " << folder.path() << '\n';
    return 1;
  }
  const QList<Page> pages{{QStringLiteral("home"), QStringLiteral("/settings")},
                          {QStringLiteral("language"), QStringLiteral("/settings/language")},
                          {QStringLiteral("devices"), QStringLiteral("/settings/devices")}};
  QStringList wanted;
  for (int i = 2; i < argc; ++i) wanted << QString::fromLocal8Bit(argv[i]);
  bool ok = true;
  for (const Page& page : pages) {
    if (!wanted.isEmpty() && !wanted.contains(page.name)) continue;
    for (QSize size : {QSize(1280, 800), QSize(700, 800)}) {
      for (bool dark : {false, true}) {
        for (bool russian : {false, true}) ok = render(page, size, dark, russian, folder, out) && ok;
      }
    }
  }
  return ok ? 0 : 1;
}
