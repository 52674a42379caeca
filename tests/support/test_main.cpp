#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QThreadPool>

#include <clocale>
#include <csignal>
#include <execinfo.h>
#include <unistd.h>

namespace {

// An abort (a failed check of the C library's heap, a fatal Qt message) prints the stack it came
// from before the process ends, so that a rare failure on a build machine says where it was.
void printStackOnAbort(int signal) {
  void* frames[64];
  const int depth = ::backtrace(frames, 64);
  static const char heading[] = "\n== the process aborted here ==\n";
  [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, heading, sizeof heading - 1);
  ::backtrace_symbols_fd(frames, depth, STDERR_FILENO);
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

void installAbortStack() {
  // The first backtrace loads the unwinder, which allocates: done here, not inside a broken heap.
  void* warmUp[1];
  ::backtrace(warmUp, 1);
  std::signal(SIGABRT, printStackOnAbort);
}

}  // namespace

// One GUI application per test process: providers, timers and QML need an event loop, and the
// offscreen platform keeps everything headless.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  installAbortStack();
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
  const int result = RUN_ALL_TESTS();
  // As the application does: what the last test left on the shared pool ends before the
  // application object is torn down.
  QThreadPool::globalInstance()->waitForDone();
  return result;
}
