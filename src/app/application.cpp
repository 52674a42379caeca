#include "app/application.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>

#include <clocale>


namespace velmo::app {

void prepareProcess(QGuiApplication& app) {
  QGuiApplication::setApplicationName(QStringLiteral("Velmo"));
  QGuiApplication::setOrganizationName(QStringLiteral("Velmo"));
  QGuiApplication::setApplicationDisplayName(QStringLiteral("Velmo"));
  // The toolkit sets the locale from the environment when the application object is created;
  // libmpv refuses to start unless numbers are formatted the C way.
  std::setlocale(LC_NUMERIC, "C");
  QQuickStyle::setStyle(QStringLiteral("Basic"));
  Q_UNUSED(app);
}

int runMainWindow(QGuiApplication& app) {
  QQmlApplicationEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/"));
  QObject::connect(
      &engine, &QQmlApplicationEngine::objectCreationFailed, &app, [] { QCoreApplication::exit(1); },
      Qt::QueuedConnection);
  engine.load(QUrl(QStringLiteral("qrc:/Velmo/App/Main.qml")));
  return app.exec();
}

}  // namespace velmo::app
