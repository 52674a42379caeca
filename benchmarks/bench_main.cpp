#include <benchmark/benchmark.h>

#include <QCoreApplication>

// Benchmarks that touch Qt's event loop (coroutines, timers) need an application object.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::benchmark::Initialize(&argc, argv);
  if (::benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  ::benchmark::RunSpecifiedBenchmarks();
  ::benchmark::Shutdown();
  return 0;
}
