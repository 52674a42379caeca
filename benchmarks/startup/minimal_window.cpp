// The anchor of the start-up measure: a minimal Qt Quick window with one Text, started as the
// application is.
#include <QGuiApplication>
#include <QQmlApplicationEngine>

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  QQmlApplicationEngine engine;
  engine.loadData(QByteArrayLiteral("import QtQuick\n"
                                    "Window { width: 1280; height: 800; visible: true; Text { text: \"Velmo\" } }\n"));
  return app.exec();
}
