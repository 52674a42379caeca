// velmo_calls_screenshot: renders the call preparation screen offscreen to a PNG.
//   velmo_calls_screenshot --out <file.png> [--theme light|dark] [--language en|ru] [--size WxH]
//                          [--voice] [--name <text>] [--initials <text>]
#include "core/theme/fonts.h"
#include "screenshot/picture_look.h"
#include "screenshot/render_qml.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTextStream>
#include <QtQml/qqmlextensionplugin.h>

// These references keep the statically linked QML modules in the program, so that the scene's
// imports resolve.
Q_IMPORT_QML_PLUGIN(Velmo_CallsPlugin)
Q_IMPORT_QML_PLUGIN(Velmo_ControlsPlugin)
Q_IMPORT_QML_PLUGIN(Velmo_ThemePlugin)
Q_IMPORT_QML_PLUGIN(Velmo_L10nPlugin)

int main(int argc, char** argv) {
  // The platform is read when the application object is built, and the graphics API must be chosen
  // before the first window exists. Software rendering needs no GPU.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  QGuiApplication app(argc, argv);
  QQuickStyle::setStyle(QStringLiteral("Basic"));

  QCommandLineParser parser;
  parser.addOptions({{QStringLiteral("out"), QStringLiteral("PNG file to write"), QStringLiteral("file")},
                     {QStringLiteral("theme"), QStringLiteral("light or dark"), QStringLiteral("theme"), QStringLiteral("light")},
                     {QStringLiteral("language"), QStringLiteral("en or ru"), QStringLiteral("language"), QStringLiteral("en")},
                     {QStringLiteral("size"), QStringLiteral("WxH"), QStringLiteral("size"), QStringLiteral("720x524")},
                     {QStringLiteral("voice"), QStringLiteral("prepare a voice call")},
                     {QStringLiteral("name"), QStringLiteral("display name"), QStringLiteral("name")},
                     {QStringLiteral("initials"), QStringLiteral("initials"), QStringLiteral("initials")}});
  // Exits by itself on an unknown option, so the check below handles just a missing --out and a
  // size without exactly one "x".
  parser.process(app);
  QTextStream err(stderr);
  const QStringList size = parser.value(QStringLiteral("size")).split(QLatin1Char('x'));
  if (!parser.isSet(QStringLiteral("out")) || size.size() != 2) {
    err << parser.helpText();
    return 2;
  }

  velmo::theme::registerBundledFonts();
  QQmlEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/"));
  // The warnings are printed from the result further down; leaving this on could show them twice.
  engine.setOutputWarningsToStandardError(false);
  // Only the exact words "dark" and "ru" switch the look; other values give the light theme and
  // English.
  velmo::screenshot::applyPictureLook(engine, parser.value(QStringLiteral("theme")) == QLatin1String("dark"),
                                      parser.value(QStringLiteral("language")) == QLatin1String("ru"));

  QVariantMap properties{{QStringLiteral("video"), !parser.isSet(QStringLiteral("voice"))}};
  // The name and initials are passed only when given, so the scene otherwise keeps its own values.
  if (parser.isSet(QStringLiteral("name"))) properties.insert(QStringLiteral("name"), parser.value(QStringLiteral("name")));
  if (parser.isSet(QStringLiteral("initials"))) {
    properties.insert(QStringLiteral("initials"), parser.value(QStringLiteral("initials")));
  }
  // The size text "720x524" gives 720 and 524; a part that is not a number becomes 0 through
  // toInt().
  const auto result = velmo::screenshot::renderQmlToImage(
      engine, QUrl::fromLocalFile(QStringLiteral(VELMO_CALLS_SCENE)), QSize(size[0].toInt(), size[1].toInt()), properties);
  // Printed before the error check, since warnings often explain why rendering failed.
  for (const QString& warning : result.warnings) err << warning << '\n';
  if (!result.ok()) {
    err << "velmo_calls_screenshot: " << result.error << '\n';
    return 1;
  }
  if (!result.image.save(parser.value(QStringLiteral("out")), "PNG")) {
    err << "velmo_calls_screenshot: could not write the image\n";
    return 1;
  }
  // The picture is already written here, but any QML warning still makes the run fail with 1.
  return result.warnings.isEmpty() ? 0 : 1;
}
