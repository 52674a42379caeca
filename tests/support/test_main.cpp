#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLoggingCategory>

// One GUI application per test process: providers, timers and QML need an event loop, and the
// offscreen platform keeps everything headless.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  QGuiApplication app(argc, argv);
  QGuiApplication::setOrganizationName(QStringLiteral("VelmoTests"));
  QGuiApplication::setApplicationName(QStringLiteral("velmo-tests"));
  return RUN_ALL_TESTS();
}
