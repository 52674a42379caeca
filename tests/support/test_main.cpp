#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLoggingCategory>

#include <clocale>

// One GUI application per test process: providers, timers and QML need an event loop, and the
// offscreen platform keeps everything headless.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  // As the application does: video engines render in a context shared with Qt Quick's, which is
  // possible only when contexts are shared from the start. QT_QUICK_BACKEND=software still wins.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QGuiApplication app(argc, argv);
  // The application object takes the locale from the environment (ctest sets LC_ALL=C.UTF-8);
  // libmpv refuses to start unless numbers are formatted the C way, as the application sets it.
  std::setlocale(LC_NUMERIC, "C");
  QGuiApplication::setOrganizationName(QStringLiteral("VelmoTests"));
  QGuiApplication::setApplicationName(QStringLiteral("velmo-tests"));
  return RUN_ALL_TESTS();
}
