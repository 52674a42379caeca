#include <benchmark/benchmark.h>

#include <QGuiApplication>

// Benchmarks that touch Qt's event loop (coroutines, timers) need an application object; the
// view benchmarks need a GUI one (offscreen unless a platform is set).
int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  ::benchmark::Initialize(&argc, argv);
  if (::benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  ::benchmark::RunSpecifiedBenchmarks();
  ::benchmark::Shutdown();
  return 0;
}
