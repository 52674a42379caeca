#include <benchmark/benchmark.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStringListModel>
#include <QtQml/qqmlextensionplugin.h>

#include <fstream>
#include <memory>

#include <malloc.h>
#include <unistd.h>

#include "bench_chats.h"
#include "core/platform/platform_providers.h"
#include "core/services/qml_scope.h"
#include "features/chats/application/chat_providers.h"
#include "features/chats/application/chat_services.h"
#include "features/chats/data/mock_chat_repository.h"
#include "support/test_support.h"

Q_IMPORT_QML_PLUGIN(Velmo_ChatsPlugin)
Q_IMPORT_QML_PLUGIN(Velmo_CallsPlugin)
Q_IMPORT_QML_PLUGIN(Velmo_ControlsPlugin)
Q_IMPORT_QML_PLUGIN(Velmo_ThemePlugin)
Q_IMPORT_QML_PLUGIN(Velmo_L10nPlugin)

using namespace velmo;
using namespace velmo::chats;

namespace {

const QString& kChat = bench::kBigChat;

QQuickItem* firstRow(QQuickItem* list) {
  QQuickItem* item = nullptr;
  if (list) QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, 0));
  return item;
}

// Opening the history of a chat of N messages until its newest row is laid out in a window. The
// QML engine lives across iterations, as the application's does, so its types load once (the
// anchor keeps its engine too); each iteration gets a fresh provider scope and so a fresh
// timeline.
void BM_ConversationOpenToFirstPage(benchmark::State& state) {
  FakeClock clock(DateTime::utc(2024, 3, 1, 12));
  std::shared_ptr<ChatRepository> engine = bench::restoredBigChat(int(state.range(0)), clock);
  std::shared_ptr<const Clock> sharedClock(&clock, [](const Clock*) {});
  QQuickWindow window;
  window.resize(800, 700);
  window.show();
  QQmlEngine qml;
  qml.addImportPath(QStringLiteral("qrc:/"));
  QQmlComponent component(&qml);
  component.setData("import QtQuick\nimport Velmo.Chats.Conversation\nConversationHistory { chatId: \"big\" }",
                    QUrl(QStringLiteral("file:///bench/History.qml")));
  {
    // Creates the types and the caches of text and delegates once, over a small chat of its own.
    state::ProviderScope warmUp(std::vector<state::Override>{
        chatRepositoryProvider.overrideWithValue(std::shared_ptr<ChatRepository>(bench::restoredBigChat(200, clock))),
        chatClockProvider.overrideWithValue(sharedClock)});
    services::attachProviderScope(qml, warmUp);
    std::unique_ptr<QQuickItem> history(qobject_cast<QQuickItem*>(component.create()));
    if (history) {
      history->setParentItem(window.contentItem());
      history->setSize(QSizeF(800, 700));
      QQuickItem* list = history->findChild<QQuickItem*>(QStringLiteral("history-list"));
      test::processUntil([&] { return firstRow(list) != nullptr; });
    }
    history.reset();
    test::drainEvents();
    services::detachProviderScope(qml);
  }
  for (auto _ : state) {
    state.PauseTiming();
    auto scope = std::make_unique<state::ProviderScope>(std::vector<state::Override>{
        chatRepositoryProvider.overrideWith([engine](state::Ref&) { return engine; }),
        chatClockProvider.overrideWithValue(sharedClock)});
    services::attachProviderScope(qml, *scope);
    state.ResumeTiming();
    auto* history = qobject_cast<QQuickItem*>(component.create());
    if (!history) {
      state.SkipWithError(component.errorString().toStdString().c_str());
      break;
    }
    history->setParentItem(window.contentItem());
    history->setSize(QSizeF(800, 700));
    QQuickItem* list = history->findChild<QQuickItem*>(QStringLiteral("history-list"));
    test::processUntil([&] {
      QQuickItem* row = firstRow(list);
      return row && row->height() > 0;
    });
    state.PauseTiming();
    delete history;
    test::drainEvents();
    services::detachProviderScope(qml);
    scope.reset();
    state.ResumeTiming();
  }
}

// Resident memory of this process in MiB, from /proc/self/statm.
double residentMiB() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0;
  long resident = 0;
  statm >> pages >> resident;
  return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Bytes in use on the heap in MiB (every arena and the large mapped blocks). Unlike the resident
// size it does not hide new allocations in memory that earlier benchmarks freed.
double heapMiB() {
  const struct mallinfo2 info = mallinfo2();
  return double(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

struct Memory {
  double resident = residentMiB();
  double heap = heapMiB();
};

// One history of the big chat shown in a window, over its own provider scope.
struct OpenHistory {
  std::unique_ptr<state::ProviderScope> scope;
  std::unique_ptr<QQmlEngine> qml;
  QQuickItem* history = nullptr;
  QQuickItem* list = nullptr;

  OpenHistory(QQuickWindow& window, std::shared_ptr<ChatRepository> engine, std::shared_ptr<const Clock> clock) {
    scope = std::make_unique<state::ProviderScope>(std::vector<state::Override>{
        chatRepositoryProvider.overrideWith([engine](state::Ref&) { return engine; }),
        chatClockProvider.overrideWithValue(std::move(clock))});
    qml = std::make_unique<QQmlEngine>();
    qml->addImportPath(QStringLiteral("qrc:/"));
    services::attachProviderScope(*qml, *scope);
    QQmlComponent component(qml.get());
    component.setData("import QtQuick\nimport Velmo.Chats.Conversation\nConversationHistory { chatId: \"big\" }",
                      QUrl(QStringLiteral("file:///bench/History.qml")));
    history = qobject_cast<QQuickItem*>(component.create());
    if (!history) return;
    history->setParentItem(window.contentItem());
    history->setSize(QSizeF(window.width(), window.height()));
    list = history->findChild<QQuickItem*>(QStringLiteral("history-list"));
    test::processUntil([&] {
      QQuickItem* row = firstRow(list);
      return row && row->height() > 0;
    });
  }
  ~OpenHistory() {
    delete history;
    services::detachProviderScope(*qml);
    test::drainEvents();
    qml.reset();
    scope.reset();
  }
  int rows() const { return list ? list->property("count").toInt() : 0; }
};

// Memory of an open chat of N messages, after its first page and after 50 older pages, each as
// growth over the process with the engine alone, resident and on the heap. The anchor, measured in
// the same run, is the engine's own growth for holding those N messages: the view should grow with
// its window, never with the history behind it. Run it alone (--benchmark_filter) so that memory
// freed by other benchmarks does not blur the resident figures.
void BM_ConversationResidentMemory(benchmark::State& state) {
  const int count = int(state.range(0));
  FakeClock clock(DateTime::utc(2024, 3, 1, 12));
  std::shared_ptr<const Clock> sharedClock(&clock, [](const Clock*) {});
  QQuickWindow window;
  window.resize(800, 700);
  window.show();
  {
    // Loads the QML modules and their types once, so that the figures below hold only the chat.
    OpenHistory warmUp(window, bench::restoredBigChat(200, clock), sharedClock);
  }
  test::drainEvents();
  for (auto _ : state) {
    const Memory before;
    std::shared_ptr<ChatRepository> engine = bench::restoredBigChat(count, clock);
    const Memory withEngine;
    Memory opened;
    Memory paged;
    int rows = 0;
    {
      OpenHistory open(window, engine, sharedClock);
      if (!open.history) {
        state.SkipWithError("the history did not load");
        break;
      }
      opened = Memory();
      auto timeline = open.scope->read(chatTimelineProvider(kChat).controller());
      for (int page = 0; page < 50; ++page) {
        const qsizetype shown = timeline->state().messages.size();
        timeline->loadOlder();
        test::processUntil([&] {
          const ChatTimelineState now = timeline->state();
          return !now.loadingOlder && (now.messages.size() > shown || !now.nextBeforeId);
        });
      }
      test::drainEvents();
      paged = Memory();
      rows = open.rows();
    }
    state.counters["engine_rss_MiB"] = withEngine.resident - before.resident;
    state.counters["open_rss_MiB"] = opened.resident - withEngine.resident;
    state.counters["paged50_rss_MiB"] = paged.resident - withEngine.resident;
    const double engineHeap = withEngine.heap - before.heap;
    state.counters["engine_heap_MiB"] = engineHeap;
    state.counters["open_heap_MiB"] = opened.heap - withEngine.heap;
    state.counters["paged50_heap_MiB"] = paged.heap - withEngine.heap;
    state.counters["open_per_engine"] = (opened.heap - withEngine.heap) / engineHeap;
    state.counters["paged50_per_engine"] = (paged.heap - withEngine.heap) / engineHeap;
    state.counters["rows_after_50"] = rows;
  }
}

// The anchor: a plain ListView of one page of text rows in the same window.
void BM_PlainListFirstPage(benchmark::State& state) {
  QQuickWindow window;
  window.resize(800, 700);
  window.show();
  QStringList texts;
  for (int i = 0; i < 50; ++i) texts << QStringLiteral("Обычное сообщение номер %1").arg(i);
  QStringListModel model(texts);
  QQmlEngine qml;
  for (auto _ : state) {
    QQmlComponent component(&qml);
    component.setData("import QtQuick\nListView { verticalLayoutDirection: ListView.BottomToTop; "
                      "delegate: Text { required property string display; text: display; width: 400 } }",
                      QUrl(QStringLiteral("file:///bench/Plain.qml")));
    auto* list = qobject_cast<QQuickItem*>(component.create());
    list->setProperty("model", QVariant::fromValue(&model));
    list->setParentItem(window.contentItem());
    list->setSize(QSizeF(800, 700));
    test::processUntil([&] {
      QQuickItem* row = firstRow(list);
      return row && row->height() > 0;
    });
    state.PauseTiming();
    delete list;
    test::drainEvents();
    state.ResumeTiming();
  }
}

}  // namespace

BENCHMARK(BM_ConversationOpenToFirstPage)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_ConversationResidentMemory)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PlainListFirstPage)->Unit(benchmark::kMillisecond)->Iterations(10);
