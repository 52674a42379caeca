#include "core/platform/memory_policy.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <clocale>

// Benchmarks that touch Qt's event loop (coroutines, timers) need an application object; the
// view benchmarks need a GUI one (offscreen unless a platform is set).
int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Where the platform has no frame callbacks (xcb without a compositor, offscreen), Qt delivers a
  // window's update request on a 5 ms timer. The view benchmarks time work: that wait would sit in
  // every frame of both sides of a pair, and a side that happened to skip it (an animation tick
  // asks for the next frame directly) would look faster than its work. Read once per process, so
  // it is set before any window exists.
  if (!qEnvironmentVariableIsSet("QT_QPA_UPDATE_IDLE_TIME")) qputenv("QT_QPA_UPDATE_IDLE_TIME", "0");
  // The playback benchmarks' OpenGL path renders in a context shared with Qt Quick's.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QGuiApplication app(argc, argv);
  // libmpv refuses to start unless numbers are formatted the C way (the application sets it too).
  std::setlocale(LC_NUMERIC, "C");
  // The application's allocator policy: resident sizes read here are the application's.
  velmo::platform::applyMemoryPolicy();
  ::benchmark::Initialize(&argc, argv);
  if (::benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  ::benchmark::RunSpecifiedBenchmarks();
  ::benchmark::Shutdown();
  return 0;
}
