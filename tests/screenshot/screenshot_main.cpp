// velmo_screenshot: renders a QML scene offscreen with the software scene graph and writes a PNG.
#include "screenshot/render_qml.h"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTextStream>

#include <clocale>
#include <cstdio>

namespace {

int run(const velmo::screenshot::ScreenshotOptions& options) {
  QTextStream err(stderr);
  QQmlEngine engine;
  // Warnings are printed below, once, together with the outcome.
  engine.setOutputWarningsToStandardError(false);
  engine.addImportPath(QStringLiteral("qrc:/"));
  for (const QString& path : options.importPaths) engine.addImportPath(path);

  const velmo::screenshot::RenderResult result =
      velmo::screenshot::renderQmlToImage(engine, options.qml, options.size, options.properties);
  for (const QString& warning : result.warnings) err << warning << '\n';
  if (!result.ok()) {
    err << "velmo_screenshot: " << result.error << '\n';
    return 1;
  }
  if (!result.image.save(options.output, "PNG")) {
    err << "velmo_screenshot: could not write " << options.output << '\n';
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Always offscreen and always the software scene graph, so that a picture never depends on a
  // display or a GPU.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  QGuiApplication app(argc, argv);
  // libmpv refuses to start unless numbers are formatted the C way (the application sets it too).
  std::setlocale(LC_NUMERIC, "C");
  if (qEnvironmentVariableIsEmpty("QT_QUICK_CONTROLS_STYLE")) QQuickStyle::setStyle(QStringLiteral("Basic"));

  const auto parsed = velmo::screenshot::parseScreenshotArguments(app.arguments().mid(1));
  if (const auto* problem = std::get_if<QString>(&parsed)) {
    QTextStream(stderr) << "velmo_screenshot: " << *problem << '\n' << velmo::screenshot::screenshotUsage();
    return 2;
  }
  const auto& options = std::get<velmo::screenshot::ScreenshotOptions>(parsed);
  if (options.help) {
    QTextStream(stdout) << velmo::screenshot::screenshotUsage();
    return 0;
  }
  return run(options);
}
