#include <benchmark/benchmark.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStringListModel>
#include <QtQml/qqmlextensionplugin.h>

#include <memory>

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

// Opening the history of a chat of N messages until its newest row is laid out in a window.
void BM_ConversationOpenToFirstPage(benchmark::State& state) {
  FakeClock clock(DateTime::utc(2024, 3, 1, 12));
  std::shared_ptr<ChatRepository> engine = bench::restoredBigChat(int(state.range(0)), clock);
  std::shared_ptr<const Clock> sharedClock(&clock, [](const Clock*) {});
  QQuickWindow window;
  window.resize(800, 700);
  window.show();
  for (auto _ : state) {
    state.PauseTiming();
    auto scope = std::make_unique<state::ProviderScope>(std::vector<state::Override>{
        chatRepositoryProvider.overrideWith([engine](state::Ref&) { return engine; }),
        chatClockProvider.overrideWithValue(sharedClock)});
    QQmlEngine qml;
    qml.addImportPath(QStringLiteral("qrc:/"));
    services::attachProviderScope(qml, *scope);
    QQmlComponent component(&qml);
    state.ResumeTiming();
    component.setData("import QtQuick\nimport Velmo.Chats\nConversationHistory { chatId: \"big\" }",
                      QUrl(QStringLiteral("file:///bench/History.qml")));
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
    services::detachProviderScope(qml);
    test::drainEvents();
    scope.reset();
    state.ResumeTiming();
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
BENCHMARK(BM_PlainListFirstPage)->Unit(benchmark::kMillisecond)->Iterations(10);
