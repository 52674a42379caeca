// velmo_settings_screenshots <output folder> [page ...]: renders the settings pages in the signed-in
// main window offscreen at 1280 × 800 and 700 × 800, light and dark, English and Russian, as PNG
// files. Pages: home, language, devices, appearance, appearance-mist, appearance-plum,
// appearance-preset, appearance-custom, picker, preview (all when none is named). Theme and language come from in-memory
// preferences through the real settings controllers, so the selections match what is drawn.
#include "app/router/app_routes.h"
#include "app/screen_table.h"
#include "app/shell/shell_harness.h"
#include "screenshot/render_qml.h"
#include "features/settings/settings_controllers.h"
#include "support/test_support.h"

#include <QDir>
#include <QQuickItem>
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
  return velmo::screenshot::renderPictureToFile(harness.engine(), velmo::app::AppRoot::mainQml, size, harness.warnings(),
                                                 folder, velmo::screenshot::pictureFileName(page.name, size, dark, russian),
                                                 out);
}

// The appearance pictures: the page in a look (palette, accent), scrolled to its accent section,
// with the picker open, or the interface preview.
struct AppearancePicture {
  QString name;
  velmo::theme::VelmoDarkPalette palette = velmo::theme::VelmoDarkPalette::graphite;
  std::optional<quint32> accent;
  enum class Show { page, accents, picker, preview } show = Show::page;
};

bool renderAppearance(const AppearancePicture& picture, QSize size, bool dark, bool russian, const QDir& folder,
                      QTextStream& out) {
  using velmo::router::ScreenNames;
  velmo::test::ShellHarness::Options options;
  options.themeSettings.preference = dark ? ThemePreference::dark : ThemePreference::light;
  options.language = russian ? LanguagePreference::russian : LanguagePreference::english;
  options.preferences = std::make_shared<velmo::platform::FakePreferences>();
  options.realWindowManager = false;
  options.size = size;
  options.screens.set(ScreenNames::appearance, {QUrl(QStringLiteral("qrc:/Velmo/Settings/AppearanceScreen.qml")), {}});
  options.screens.set(ScreenNames::interfacePreview,
                      {QUrl(QStringLiteral("qrc:/Velmo/Settings/InterfacePreviewScreen.qml")), {}});
  velmo::test::ShellHarness harness(options);
  auto controller = harness.scope().read(velmo::settings::themeSettingsControllerProvider.controller());
  controller->setDarkPalette(picture.palette);
  if (picture.accent) controller->setCustomAccentArgb(*picture.accent);
  harness.accessibility().setDisableAnimations(true);
  harness.openSession();
  const bool preview = picture.show == AppearancePicture::Show::preview;
  harness.go(preview ? QStringLiteral("/settings/appearance/preview") : QStringLiteral("/settings/appearance"));
  if (picture.show == AppearancePicture::Show::accents || picture.show == AppearancePicture::Show::picker) {
    QQuickItem* body = harness.visibleItem(QStringLiteral("content-page-body"));
    QQuickItem* accents = harness.visibleItem(QStringLiteral("accent-preset-lavender"));
    if (body && accents) {
      const qreal top = accents->mapToItem(body->property("contentItem").value<QQuickItem*>(), QPointF(0, 0)).y();
      const qreal most = std::max(0.0, body->property("contentHeight").toReal() - body->height());
      body->setProperty("contentY", std::min(most, std::max(0.0, top - 120)));
    }
  }
  if (picture.show == AppearancePicture::Show::picker) {
    QQuickItem* choose = harness.visibleItem(QStringLiteral("choose-custom-color"));
    if (choose) QMetaObject::invokeMethod(choose, "clicked");
    velmo::test::processUntil([&] { return harness.visibleItem(QStringLiteral("apply-color")) != nullptr; });
  }
  harness.settle();
  const QString file = velmo::screenshot::pictureFileName(picture.name, size, dark, russian);
  const QImage image = harness.window()->grabWindow();
  const QStringList warnings = harness.warnings();
  for (const QString& warning : warnings) out << file << ": " << warning << '\n';
  const QString path = folder.filePath(file);
  if (image.isNull() || !image.save(path, "PNG")) {
    out << "could not write " << path << '\n';
    return false;
  }
  out << path << '\n';
  return warnings.isEmpty();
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
  using Show = AppearancePicture::Show;
  using velmo::theme::VelmoDarkPalette;
  const QList<AppearancePicture> appearance{
      {QStringLiteral("appearance"), VelmoDarkPalette::graphite, std::nullopt, Show::page},
      {QStringLiteral("appearance-mist"), VelmoDarkPalette::mist, std::nullopt, Show::page},
      {QStringLiteral("appearance-plum"), VelmoDarkPalette::plum, std::nullopt, Show::page},
      {QStringLiteral("appearance-preset"), VelmoDarkPalette::graphite, 0xFF8FD4CEu, Show::accents},
      {QStringLiteral("appearance-custom"), VelmoDarkPalette::mist, 0xFF2E8B57u, Show::accents},
      {QStringLiteral("picker"), VelmoDarkPalette::plum, 0xFFE8AAC1u, Show::picker},
      {QStringLiteral("preview"), VelmoDarkPalette::graphite, std::nullopt, Show::preview},
  };
  for (const AppearancePicture& picture : appearance) {
    if (!wanted.isEmpty() && !wanted.contains(picture.name)) continue;
    for (QSize size : {QSize(1280, 800), QSize(700, 800)}) {
      for (bool dark : {false, true}) {
        for (bool russian : {false, true}) ok = renderAppearance(picture, size, dark, russian, folder, out) && ok;
      }
    }
  }
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  return velmo::screenshot::runScreenshotTool(
      argc, argv, QStringLiteral("velmo_settings_screenshots <output folder> [home|language|devices|appearance|appearance-mist|"
                                     "appearance-plum|appearance-preset|appearance-custom|picker|preview ...]"), renderAll);
}
