#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStringListModel>
#include <QSurfaceFormat>
#include <QTimer>

#include <time.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "bench_chats.h"
#include "core/services/qml_scope.h"
#include "core/state/override.h"
#include "core/state/provider_scope.h"
#include "core/state/ref.h"
#include "features/chats/application/chat_providers.h"
#include "support/test_support.h"

// Frame times while scrolling a long history of real message tiles, paired in the same run with
// the same scroll over a plain ListView of one Text per message (the anchor). Each step moves the
// list 40 logical pixels toward older messages (2,400 px/s at 60 frames a second: a brisk wheel
// scroll), asks for a frame and times it until the frame is on screen: polish (new delegates,
// their layout), synchronisation and rendering. The swap interval is 0, so no frame waits for a
// vertical blank. Run it under tests/support/with-xvfb.sh for the OpenGL path (llvmpipe); offscreen
// it runs on the software scene graph, which the label says.
//
// Counters per list: mean, 95th percentile and worst frame in ms, and the frames over 16 ms;
// move_mean_ms and move_worst_ms: the part spent moving the list (rows made and laid out), and
// move_cpu_mean_ms, move_cpu_worst_ms: the GUI thread's CPU time in it;
// ratio_mean and ratio_worst compare the history with the anchor. The process's CPU time per frame
// (cpu_ms_per_frame, ratio_cpu) tells the work apart from the waits of a busy machine.
// The goal: no frame over 16 ms. The QML plugins are imported by conversation_bench.cpp.

using namespace velmo;
using namespace velmo::chats;

namespace {

constexpr int kFrames = 240;
constexpr double kStep = 40;

// CPU time of the whole process (GUI, render and rasteriser threads) in ms: on a loaded machine
// the wall-clock frame times carry other processes' waits, this carries only the work done.
double cpuMs(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}
double processCpuMs() { return cpuMs(CLOCK_PROCESS_CPUTIME_ID); }
// The GUI thread's own CPU time: what making and laying out rows costs, without the waits.
double threadCpuMs() { return cpuMs(CLOCK_THREAD_CPUTIME_ID); }

struct FrameTimes {
  std::vector<double> ms;
  // The part of each frame spent moving the list: rows made, bound and laid out, rows released.
  std::vector<double> moveMs;
  std::vector<double> moveCpuMs;
  double cpuMs = 0;

  double mean() const {
    double sum = 0;
    for (double value : ms) sum += value;
    return ms.empty() ? 0 : sum / double(ms.size());
  }
  double percentile(double p) const {
    if (ms.empty()) return 0;
    std::vector<double> sorted = ms;
    std::sort(sorted.begin(), sorted.end());
    return sorted[std::min(sorted.size() - 1, size_t(p * double(sorted.size() - 1) + 0.5))];
  }
  double worst() const { return ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end()); }
  int over(double limit) const { return int(std::count_if(ms.begin(), ms.end(), [limit](double v) { return v > limit; })); }
};

// One frame of the window after `change`, timed from the change to the swap; `changeMs` gets the
// time of the change itself.
double timedFrame(QQuickWindow& window, const std::function<void()>& change, double& changeMs, double& changeCpuMs) {
  bool swapped = false;
  const QMetaObject::Connection connection =
      QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&swapped] { swapped = true; });
  QElapsedTimer timer;
  timer.start();
  const double cpuStart = threadCpuMs();
  change();
  changeCpuMs = threadCpuMs() - cpuStart;
  changeMs = double(timer.nsecsElapsed()) / 1e6;
  window.update();
  // Sleeps until the swap arrives (a spinning wait would take a core from the render thread and the
  // rasteriser, and count its polling as the frame's work).
  QTimer limit;
  limit.setSingleShot(true);
  limit.start(2000);
  while (!swapped && limit.isActive()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  const double ms = double(timer.nsecsElapsed()) / 1e6;
  QObject::disconnect(connection);
  return ms;
}

// Scrolls `list` (bottom to top: smaller contentY is older) by kStep a frame for kFrames frames.
FrameTimes scrollFrames(QQuickWindow& window, QQuickItem* list) {
  FrameTimes times;
  times.ms.reserve(kFrames);
  const double cpuStart = processCpuMs();
  for (int frame = 0; frame < kFrames; ++frame) {
    double moveMs = 0;
    double moveCpuMs = 0;
    times.ms.push_back(timedFrame(
        window,
        [list] {
          const double top = list->property("originY").toDouble();
          list->setProperty("contentY", std::max(top, list->property("contentY").toDouble() - kStep));
        },
        moveMs, moveCpuMs));
    times.moveMs.push_back(moveMs);
    times.moveCpuMs.push_back(moveCpuMs);
  }
  times.cpuMs = processCpuMs() - cpuStart;
  return times;
}

bool settled(QQuickItem* list) {
  QQuickItem* row = nullptr;
  if (list) QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, row), Q_ARG(int, 0));
  return row && row->height() > 0;
}

void report(benchmark::State& state, const char* name, const FrameTimes& times) {
  state.counters[std::string(name) + "_mean_ms"] = times.mean();
  state.counters[std::string(name) + "_p95_ms"] = times.percentile(0.95);
  state.counters[std::string(name) + "_worst_ms"] = times.worst();
  state.counters[std::string(name) + "_over16"] = times.over(16.0);
  FrameTimes moves;
  moves.ms = times.moveMs;
  state.counters[std::string(name) + "_move_mean_ms"] = moves.mean();
  state.counters[std::string(name) + "_move_worst_ms"] = moves.worst();
  moves.ms = times.moveCpuMs;
  state.counters[std::string(name) + "_move_cpu_mean_ms"] = moves.mean();
  state.counters[std::string(name) + "_move_cpu_worst_ms"] = moves.worst();
  state.counters[std::string(name) + "_cpu_ms_per_frame"] = times.ms.empty() ? 0 : times.cpuMs / double(times.ms.size());
}

void BM_HistoryScrollFrames(benchmark::State& state) {
  const QSurfaceFormat previousFormat = QSurfaceFormat::defaultFormat();
  QSurfaceFormat format = previousFormat;
  format.setSwapInterval(0);
  QSurfaceFormat::setDefaultFormat(format);

  FakeClock clock(DateTime::utc(2024, 3, 1, 12));
  std::shared_ptr<const Clock> sharedClock(&clock, [](const Clock*) {});
  std::shared_ptr<ChatRepository> engine = bench::restoredBigChat(int(state.range(0)), clock);
  QStringList texts;
  texts.reserve(int(state.range(0)));
  for (int i = int(state.range(0)) - 1; i >= 0; --i) texts << bench::bigChatText(i);
  QStringListModel plainModel(texts);

  FrameTimes velmoTimes;
  FrameTimes anchorTimes;
  QString api;
  for (auto _ : state) {
    QQuickWindow window;
    window.resize(800, 700);
    window.show();
    test::processUntil([&] { return window.isExposed(); }, 2000);
    api = window.rendererInterface()->graphicsApi() == QSGRendererInterface::OpenGL ? QStringLiteral("OpenGL")
                                                                                      : QStringLiteral("software");
    {
      state::ProviderScope scope(std::vector<state::Override>{
          chatRepositoryProvider.overrideWith([engine](state::Ref&) { return engine; }),
          chatClockProvider.overrideWithValue(sharedClock)});
      QQmlEngine qml;
      qml.addImportPath(QStringLiteral("qrc:/"));
      services::attachProviderScope(qml, scope);
      QQmlComponent component(&qml);
      component.setData("import QtQuick\nimport Velmo.Chats\nConversationHistory { chatId: \"big\" }",
                        QUrl(QStringLiteral("file:///bench/History.qml")));
      std::unique_ptr<QQuickItem> history(qobject_cast<QQuickItem*>(component.create()));
      if (!history) {
        state.SkipWithError(component.errorString().toStdString().c_str());
        break;
      }
      history->setParentItem(window.contentItem());
      history->setSize(QSizeF(800, 700));
      QQuickItem* list = history->findChild<QQuickItem*>(QStringLiteral("history-list"));
      test::processUntil([&] { return settled(list); }, 5000);
      test::drainEvents();
      velmoTimes = scrollFrames(window, list);
      history.reset();
      test::drainEvents();
      services::detachProviderScope(qml);
    }
    {
      QQmlEngine qml;
      QQmlComponent component(&qml);
      component.setData("import QtQuick\nListView { verticalLayoutDirection: ListView.BottomToTop; clip: true; "
                        "cacheBuffer: 400; delegate: Text { required property string display; text: display; "
                        "width: ListView.view.width; wrapMode: Text.Wrap; padding: 12 } }",
                        QUrl(QStringLiteral("file:///bench/PlainScroll.qml")));
      std::unique_ptr<QQuickItem> list(qobject_cast<QQuickItem*>(component.create()));
      list->setProperty("model", QVariant::fromValue(&plainModel));
      list->setParentItem(window.contentItem());
      list->setSize(QSizeF(800, 700));
      list->setProperty("contentY", list->property("originY").toDouble() + list->property("contentHeight").toDouble() - 700);
      test::processUntil([&] { return settled(list.get()); }, 5000);
      test::drainEvents();
      anchorTimes = scrollFrames(window, list.get());
      list.reset();
      test::drainEvents();
    }
  }
  state.SetLabel(api.toStdString());
  report(state, "velmo", velmoTimes);
  report(state, "anchor", anchorTimes);
  state.counters["ratio_mean"] = anchorTimes.mean() > 0 ? velmoTimes.mean() / anchorTimes.mean() : 0;
  state.counters["ratio_worst"] = anchorTimes.worst() > 0 ? velmoTimes.worst() / anchorTimes.worst() : 0;
  state.counters["ratio_cpu"] = anchorTimes.cpuMs > 0 ? velmoTimes.cpuMs / anchorTimes.cpuMs : 0;
  QSurfaceFormat::setDefaultFormat(previousFormat);
}

}  // namespace

BENCHMARK(BM_HistoryScrollFrames)->Arg(10'000)->Unit(benchmark::kMillisecond)->Iterations(1);
