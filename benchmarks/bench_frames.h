#pragma once

// Frame times while scrolling a list, shared by the history benchmarks: each step moves the list 40
// logical pixels toward older messages (2,400 px/s at 60 frames a second: a brisk wheel scroll),
// asks for a frame and times it until the frame is on screen: polish (new delegates, their
// layout), synchronisation and rendering. The swap interval is 0, so no frame waits for a vertical
// blank, and the update request comes without the platform's idle wait (bench_main.cpp).
//
// Counters per list: mean, 95th percentile and worst frame in ms, and the frames over 16 ms;
// move_mean_ms and move_worst_ms: the part spent moving the list (rows made and laid out), and
// move_cpu_mean_ms, move_cpu_worst_ms: the GUI thread's CPU time in it; gui_cpu_ms_per_frame: the
// GUI thread's CPU time per frame over the whole scroll; ratio_mean and ratio_worst compare the
// history with the anchor. The process's CPU time per frame (cpu_ms_per_frame, ratio_cpu;
// ratio_gui_cpu for the GUI thread) tells the work apart from the waits of a busy machine. The
// scroll passes older pages as the reader would: paging_frames are the frames that inserted a page
// (and the one after, where its rows may be laid out), paging_worst_ms the worst of them, and
// ratio_paging_worst that against the anchor's worst frame.

#include <benchmark/benchmark.h>

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSurfaceFormat>
#include <QTimer>

#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "core/services/qml_scope.h"
#include "core/state/override.h"
#include "core/state/provider_scope.h"
#include "core/state/ref.h"
#include "features/chats/application/chat_providers.h"
#include "support/test_support.h"

namespace velmo::bench::frames {

using namespace velmo::chats;

constexpr int kFrames = 240;
constexpr double kStep = 40;

// CPU time of the whole process (GUI, render and rasteriser threads) in ms: on a loaded machine
// the wall-clock frame times carry other processes' waits, this carries only the work done.
inline double cpuMs(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}
inline double processCpuMs() { return cpuMs(CLOCK_PROCESS_CPUTIME_ID); }
// The GUI thread's own CPU time: what making and laying out rows costs, without the waits.
inline double threadCpuMs() { return cpuMs(CLOCK_THREAD_CPUTIME_ID); }

struct FrameTimes {
  std::vector<double> ms;
  // The part of each frame spent moving the list: rows made, bound and laid out, rows released.
  std::vector<double> moveMs;
  std::vector<double> moveCpuMs;
  double cpuMs = 0;
  // The GUI thread's CPU time over the whole scroll: moving the list, polishing, delivering the
  // pointer's hover to the rows that pass under it, synchronising with the render thread.
  double guiCpuMs = 0;
  // Rows that went past the top of the view (the history's own scrolls count them).
  int rowsPassed = 0;
  // Frames in which, or right after which, the list's model inserted rows (an older page came):
  // the insert and the layout of the new rows may fall on either.
  std::vector<bool> paging;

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
  int pagingFrames() const { return int(std::count(paging.begin(), paging.end(), true)); }
  double pagingWorst() const {
    double worst = 0;
    for (size_t i = 0; i < ms.size() && i < paging.size(); ++i)
      if (paging[i]) worst = std::max(worst, ms[i]);
    return worst;
  }
};

// One frame of the window after `change`, timed from the change to the swap; `changeMs` gets the
// time of the change itself.
//
// The frame ends at the swap of a frame synchronised after the change. A render thread may still be
// drawing an earlier frame when the change is made (one asked for after the previous frame's
// synchronisation: a page that came, an animation that started); that frame's swap shows nothing of
// the change. Counting it ended one frame early, in a few milliseconds, and laid both renders on the
// next frame. Both signals come on the render thread with the threaded loop (on this thread
// otherwise), so they are taken directly, and the flags outlive this call for a signal still in
// flight on the render thread when it returns.
inline double timedFrame(QQuickWindow& window, const std::function<void()>& change, double& changeMs, double& changeCpuMs) {
  struct Flags {
    std::atomic<bool> synced{false};
    std::atomic<bool> swapped{false};
  };
  const auto flags = std::make_shared<Flags>();
  // A synchronisation needs this thread inside the window's polish-and-sync, so any that is seen
  // from here on belongs to a frame that carries the change.
  const QMetaObject::Connection synchronised = QObject::connect(
      &window, &QQuickWindow::afterSynchronizing, &window, [flags] { flags->synced = true; }, Qt::DirectConnection);
  const QMetaObject::Connection connection = QObject::connect(
      &window, &QQuickWindow::frameSwapped, &window,
      [flags, target = &window] {
        if (!flags->synced || flags->swapped.exchange(true)) return;
        // Wakes this thread's wait once the frame is marked (woken earlier, it could look before the
        // mark and sleep again). The window outlives its render thread's signals.
        QMetaObject::invokeMethod(target, [] {}, Qt::QueuedConnection);
      },
      Qt::DirectConnection);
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
  while (!flags->swapped && limit.isActive()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  const double ms = double(timer.nsecsElapsed()) / 1e6;
  QObject::disconnect(connection);
  QObject::disconnect(synchronised);
  return ms;
}

// With VELMO_FRAME_TRACE set, every scrolled frame is written to standard error as it ends (the
// list, the frame, its time, the move's time and CPU, the GUI thread's CPU over the frame, the pages
// that came in it, when it began on the monotonic clock), so slow frames can be laid beside other
// logs of the run (perf's samples; the QML collector's with QT_LOGGING_RULES="qt.qml.gc.*=true":
// each collection is logged under qt.qml.gc.allocatorStats, with its mark and sweep times).
inline bool traceFrames() {
  static const bool on = qEnvironmentVariableIsSet("VELMO_FRAME_TRACE");
  return on;
}

// Scrolls `list` (bottom to top: smaller contentY is older) by kStep a frame for kFrames frames.
inline FrameTimes scrollFrames(QQuickWindow& window, QQuickItem* list) {
  FrameTimes times;
  times.ms.reserve(kFrames);
  bool inserted = false;
  int pages = 0;
  QMetaObject::Connection inserts;
  if (auto* model = qvariant_cast<QAbstractItemModel*>(list->property("model")))
    inserts = QObject::connect(model, &QAbstractItemModel::rowsInserted, list, [&inserted, &pages] {
      inserted = true;
      ++pages;
    });
  // One frame of the list where it stands first: its first drawing (glyphs uploaded, the scene
  // graph's materials made) is not a scroll frame, and would fall on whichever list comes first.
  double unusedMs = 0;
  double unusedCpuMs = 0;
  timedFrame(window, [] {}, unusedMs, unusedCpuMs);
  const double cpuStart = processCpuMs();
  const double guiCpuStart = threadCpuMs();
  inserted = false;
  pages = 0;
  bool insertedBefore = false;
  const QByteArray name = list->objectName().isEmpty() ? QByteArrayLiteral("plain") : list->objectName().toUtf8();
  // On the monotonic clock, which `perf record -k CLOCK_MONOTONIC` stamps its samples with.
  if (traceFrames()) fprintf(stderr, "scroll %s from %.6f\n", name.constData(), cpuMs(CLOCK_MONOTONIC) / 1e3);
  for (int frame = 0; frame < kFrames; ++frame) {
    double moveMs = 0;
    double moveCpuMs = 0;
    const double frameCpuStart = threadCpuMs();
    const double frameStart = cpuMs(CLOCK_MONOTONIC) / 1e3;
    times.ms.push_back(timedFrame(
        window,
        [list] {
          const double top = list->property("originY").toDouble();
          list->setProperty("contentY", std::max(top, list->property("contentY").toDouble() - kStep));
        },
        moveMs, moveCpuMs));
    times.moveMs.push_back(moveMs);
    times.moveCpuMs.push_back(moveCpuMs);
    times.paging.push_back(inserted || insertedBefore);
    if (traceFrames()) {
      // The items the list holds (a new one: a row made rather than taken from the pool) and the
      // row at the top of the view.
      const auto* content = list->property("contentItem").value<QQuickItem*>();
      int top = -1;
      QMetaObject::invokeMethod(list, "indexAt", Q_RETURN_ARG(int, top), Q_ARG(qreal, 400.0),
                                Q_ARG(qreal, list->property("contentY").toDouble() + 1));
      fprintf(stderr, "frame %s %d ms %.2f move %.2f move_cpu %.2f gui_cpu %.2f paging %d items %d top %d at %.6f\n",
              name.constData(), frame, times.ms.back(), moveMs, moveCpuMs, threadCpuMs() - frameCpuStart,
              pages, content ? int(content->childItems().size()) : -1, top, frameStart);
    }
    insertedBefore = inserted;
    inserted = false;
    pages = 0;
  }
  times.cpuMs = processCpuMs() - cpuStart;
  if (traceFrames()) fprintf(stderr, "scroll %s to %.6f\n", name.constData(), cpuMs(CLOCK_MONOTONIC) / 1e3);
  times.guiCpuMs = threadCpuMs() - guiCpuStart;
  QObject::disconnect(inserts);
  return times;
}

inline bool settled(QQuickItem* list) {
  QQuickItem* row = nullptr;
  if (list) QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, row), Q_ARG(int, 0));
  return row && row->height() > 0;
}

inline void report(benchmark::State& state, const char* name, const FrameTimes& times) {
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
  state.counters[std::string(name) + "_gui_cpu_ms_per_frame"] =
      times.ms.empty() ? 0 : times.guiCpuMs / double(times.ms.size());
  if (times.pagingFrames() > 0) {
    state.counters[std::string(name) + "_paging_frames"] = times.pagingFrames();
    state.counters[std::string(name) + "_paging_worst_ms"] = times.pagingWorst();
  }
}

// Frames are timed without waiting for a vertical blank while it lives.
class UnthrottledFrames {
 public:
  UnthrottledFrames() : _previous(QSurfaceFormat::defaultFormat()) {
    QSurfaceFormat format = _previous;
    format.setSwapInterval(0);
    QSurfaceFormat::setDefaultFormat(format);
  }
  ~UnthrottledFrames() { QSurfaceFormat::setDefaultFormat(_previous); }
  UnthrottledFrames(const UnthrottledFrames&) = delete;
  UnthrottledFrames& operator=(const UnthrottledFrames&) = delete;

 private:
  QSurfaceFormat _previous;
};

// A shown 800 × 700 window; `api` names the scene graph's path.
inline std::unique_ptr<QQuickWindow> shownWindow(QString& api) {
  auto window = std::make_unique<QQuickWindow>();
  window->resize(800, 700);
  window->show();
  test::processUntil([&] { return window->isExposed(); }, 2000);
  api = window->rendererInterface()->graphicsApi() == QSGRendererInterface::OpenGL ? QStringLiteral("OpenGL")
                                                                                     : QStringLiteral("software");
  return window;
}

// Scrolls the big chat of `engine` as the conversation shows it, the scope given `more` overrides
// (an attachment store); false with `error` when the history could not be made.
// `settledHook`, when given, sees the history once its first page is laid out, before the scroll.
inline bool scrollHistory(QQuickWindow& window, std::shared_ptr<ChatRepository> engine, std::shared_ptr<const Clock> clock,
                   std::vector<state::Override> more, FrameTimes& times, std::string& error,
                   const std::function<void(QQuickItem* history)>& settledHook = {}) {
  std::vector<state::Override> overrides{chatRepositoryProvider.overrideWith([engine](state::Ref&) { return engine; }),
                                         chatClockProvider.overrideWithValue(std::move(clock))};
  for (state::Override& override : more) overrides.push_back(std::move(override));
  state::ProviderScope scope(std::move(overrides));
  QQmlEngine qml;
  qml.addImportPath(QStringLiteral("qrc:/"));
  services::attachProviderScope(qml, scope);
  QQmlComponent component(&qml);
  component.setData("import QtQuick\nimport Velmo.Chats.Conversation\nConversationHistory { chatId: \"big\" }",
                    QUrl(QStringLiteral("file:///bench/History.qml")));
  std::unique_ptr<QQuickItem> history(qobject_cast<QQuickItem*>(component.create()));
  if (!history) {
    error = component.errorString().toStdString();
    services::detachProviderScope(qml);
    return false;
  }
  history->setParentItem(window.contentItem());
  history->setSize(QSizeF(800, 700));
  QQuickItem* list = history->findChild<QQuickItem*>(QStringLiteral("history-list"));
  test::processUntil([&] { return settled(list); }, 5000);
  test::drainEvents();
  const auto topRow = [list] {
    int index = -1;
    QMetaObject::invokeMethod(list, "indexAt", Q_RETURN_ARG(int, index), Q_ARG(qreal, 400.0),
                              Q_ARG(qreal, list->property("contentY").toDouble() + 1));
    return index;
  };
  if (settledHook) settledHook(history.get());
  const int first = topRow();
  times = scrollFrames(window, list);
  times.rowsPassed = std::abs(topRow() - first);
  history.reset();
  test::drainEvents();
  services::detachProviderScope(qml);
  return true;
}

// Two runs of one list as one.
inline FrameTimes joined(const FrameTimes& a, const FrameTimes& b) {
  FrameTimes both = a;
  both.ms.insert(both.ms.end(), b.ms.begin(), b.ms.end());
  both.moveMs.insert(both.moveMs.end(), b.moveMs.begin(), b.moveMs.end());
  both.moveCpuMs.insert(both.moveCpuMs.end(), b.moveCpuMs.begin(), b.moveCpuMs.end());
  both.cpuMs += b.cpuMs;
  both.guiCpuMs += b.guiCpuMs;
  both.rowsPassed += b.rowsPassed;
  both.paging.insert(both.paging.end(), b.paging.begin(), b.paging.end());
  return both;
}

inline void reportPair(benchmark::State& state, const QString& api, const FrameTimes& velmo, const FrameTimes& anchor) {
  state.SetLabel(api.toStdString());
  report(state, "velmo", velmo);
  report(state, "anchor", anchor);
  state.counters["ratio_mean"] = anchor.mean() > 0 ? velmo.mean() / anchor.mean() : 0;
  state.counters["ratio_worst"] = anchor.worst() > 0 ? velmo.worst() / anchor.worst() : 0;
  state.counters["ratio_cpu"] = anchor.cpuMs > 0 ? velmo.cpuMs / anchor.cpuMs : 0;
  state.counters["ratio_gui_cpu"] = anchor.guiCpuMs > 0 ? velmo.guiCpuMs / anchor.guiCpuMs : 0;
  // The worst frame that loaded an older page against the plain list's worst frame.
  if (velmo.pagingFrames() > 0) state.counters["ratio_paging_worst"] = anchor.worst() > 0 ? velmo.pagingWorst() / anchor.worst() : 0;
  if (velmo.rowsPassed > 0 && anchor.rowsPassed > 0) {
    // The same distance passes fewer tall rows than short ones: the CPU time per row passed.
    state.counters["velmo_rows"] = velmo.rowsPassed;
    state.counters["anchor_rows"] = anchor.rowsPassed;
    state.counters["ratio_cpu_per_row"] =
        anchor.cpuMs > 0 ? (velmo.cpuMs / velmo.rowsPassed) / (anchor.cpuMs / anchor.rowsPassed) : 0;
  }
}

}  // namespace velmo::bench::frames
