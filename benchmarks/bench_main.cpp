#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <clocale>

// Benchmarks that touch Qt's event loop (coroutines, timers) need an application object; the
// view benchmarks need a GUI one (offscreen unless a platform is set).
int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The playback benchmarks' OpenGL path renders in a context shared with Qt Quick's.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QGuiApplication app(argc, argv);
  // libmpv refuses to start unless numbers are formatted the C way (the application sets it too).
  std::setlocale(LC_NUMERIC, "C");
  ::benchmark::Initialize(&argc, argv);
  if (::benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  ::benchmark::RunSpecifiedBenchmarks();
  ::benchmark::Shutdown();
  return 0;
}
