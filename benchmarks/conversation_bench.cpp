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
#include "features/chats/application/media/media_test_images.h"
#include "features/chats/data/media/attachment_repository_provider.h"
#include "features/chats/data/mock_chat_repository.h"
#include "support/test_support.h"

#include "bench_pairs.h"

Q_IMPORT_QML_PLUGIN(Velmo_ChatsPlugin)
Q_IMPORT_QML_PLUGIN(Velmo_CallsPlugin)
Q_IMPORT_QML_PLUGIN(Velmo_ControlsPlugin)
Q_IMPORT_QML_PLUGIN(Velmo_ThemePlugin)
Q_IMPORT_QML_PLUGIN(Velmo_L10nPlugin)

using namespace velmo;
using namespace velmo::chats;
namespace images = velmo::chats::media::test;

namespace {

const QString& kChat = bench::kBigChat;

// The plain anchor: a ListView of the message texts, newest at the bottom as in the history.
const char* const kPlainList =
    "import QtQuick\nListView { verticalLayoutDirection: ListView.BottomToTop; "
    "delegate: Text { required property string display; text: display; width: 400 } }";

QQuickItem* firstRow(QQuickItem* list) {
  QQuickItem* item = nullptr;
  if (list) QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, 0));
  return item;
}

// The history made from `component` in the window, once its newest row is laid out (null when it
// could not be made). Never inlined, so that a profiler can collect it alone
// (valgrind --tool=callgrind --toggle-collect='*openHistory*').
[[gnu::noinline]] QQuickItem* openHistory(QQmlComponent& component, QQuickWindow& window) {
  auto* history = qobject_cast<QQuickItem*>(component.create());
  if (!history) return nullptr;
  history->setParentItem(window.contentItem());
  history->setSize(QSizeF(800, 700));
  QQuickItem* list = history->findChild<QQuickItem*>(QStringLiteral("history-list"));
  test::processUntil([&] {
    QQuickItem* row = firstRow(list);
    return row && row->height() > 0;
  });
  return history;
}

// What the messages of the opened chat hold.
enum class ChatContent { text, photos, albums, voice };

// The attachment of message i for a chat of that content, its bytes put into `store`: every
// message a photo (1600 x 1200 JPEG, 256 x 192 PNG thumbnail), albums of three photos, or every
// message a voice note of 12 seconds with its waveform. The history's first page shows them.
MessageAttachmentPtr attachmentFor(ChatContent content, int i, images::MemoryAttachmentRepository& store) {
  if (content == ChatContent::text) return nullptr;
  if (content == ChatContent::voice) {
    MessageAttachment::Fields fields;
    fields.kind = MessageAttachmentKind::voice;
    fields.name = QStringLiteral("voice.m4a");
    fields.localId = images::assetId(QStringLiteral("voice-%1").arg(i));
    fields.durationSeconds = 12;
    QList<double> samples;
    for (int k = 0; k < 100; ++k) samples << double((k * 37 + i) % 100) / 100.0;
    fields.waveform = VoiceWaveform(samples, 12);
    return MessageAttachment::create(std::move(fields));
  }
  static const QByteArray photo = images::encodeImage(images::patternImage(QSize(1600, 1200)), "jpeg");
  static const QByteArray thumbnail = images::encodeImage(images::patternImage(QSize(256, 192)), "png");
  const QString key = QStringLiteral("photo-%1").arg(i);
  const QString thumbnailKey = QStringLiteral("thumb-%1").arg(i);
  store.put(key, photo);
  store.put(thumbnailKey, thumbnail);
  MessageAttachmentPtr attachment = images::imageAttachment(key, QSize(1600, 1200), QStringLiteral("photo-%1.jpg").arg(i),
                                                            thumbnailKey, QStringLiteral("image/jpeg"));
  if (content != ChatContent::albums) return attachment;
  return attachment->copyWith({.albumId = QStringLiteral("album-%1").arg(i / 3), .albumIndex = i % 3});
}

// The last `window` messages of the chat carry the content's attachments (the first page and more):
// the rest are text, so that making a chat of 100,000 messages does not store 100,000 photos.
std::shared_ptr<MockChatRepository> chatOf(int count, ChatContent content, const Clock& clock,
                                           images::MemoryAttachmentRepository& store) {
  constexpr int window = 120;
  return bench::restoredBigChat(count, clock, [&](int i) {
    return i >= count - window ? attachmentFor(content, i, store) : nullptr;
  });
}

// Opening the history of a chat of N messages until its newest row is laid out in a window, paired
// in each iteration with its anchor: a plain ListView of the same first page of message texts in
// the same window, made and laid out the same way. Each side is timed in wall time and in the main
// thread's CPU time (the goal: within one frame at 60 Hz, 16 ms of CPU, whatever the chat holds).
// The QML engine lives across iterations, as the application's does, so its types load once (the
// anchor keeps its engine too); each iteration gets a fresh provider scope and so a fresh timeline.
void BM_ConversationOpenToFirstPage(benchmark::State& state) {
  const auto content = ChatContent(state.range(1));
  FakeClock clock(DateTime::utc(2024, 3, 1, 12));
  auto store = std::make_shared<images::MemoryAttachmentRepository>();
  std::shared_ptr<ChatRepository> engine = chatOf(int(state.range(0)), content, clock, *store);
  std::shared_ptr<const Clock> sharedClock(&clock, [](const Clock*) {});
  QQuickWindow window;
  window.resize(800, 700);
  window.show();
  QQmlEngine qml;
  qml.addImportPath(QStringLiteral("qrc:/"));
  QQmlComponent component(&qml);
  component.setData("import QtQuick\nimport Velmo.Chats.Conversation\nConversationHistory { chatId: \"big\" }",
                    QUrl(QStringLiteral("file:///bench/History.qml")));
  const auto overrides = [&](std::shared_ptr<ChatRepository> repository) {
    return std::vector<state::Override>{
        chatRepositoryProvider.overrideWith([repository](state::Ref&) { return repository; }),
        chatClockProvider.overrideWithValue(sharedClock),
        attachmentRepositoryProvider.overrideWithValue(std::shared_ptr<AttachmentRepository>(store))};
  };
  {
    // Creates the types and the caches of text and delegates once, over a small chat of the same
    // content of its own.
    state::ProviderScope warmUp(overrides(chatOf(200, content, clock, *store)));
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

  QStringList texts;
  for (int i = 0; i < 50; ++i) texts << bench::bigChatText(int(state.range(0)) - 1 - i);
  QStringListModel plainModel(texts);
  QQmlEngine plainQml;
  QQmlComponent plainComponent(&plainQml);
  plainComponent.setData(kPlainList, QUrl(QStringLiteral("file:///bench/Plain.qml")));
  // The second anchor: the least a history row can be, a rounded bubble that hugs a read-only,
  // wrapping TextEdit and a time label, made and laid out the same way. It shows how much of the
  // open is the row's own weight rather than the cost of making text items at all.
  QQmlComponent leanComponent(&plainQml);
  leanComponent.setData(
      "import QtQuick\nListView { verticalLayoutDirection: ListView.BottomToTop; delegate: Item {"
      " id: row; required property string display; width: ListView.view.width; height: box.height + 4;"
      " Rectangle { id: box; x: row.width - width; radius: 12; color: '#dcf3ff';"
      "  width: Math.min(480, Math.ceil(edit.implicitWidth) + 64); height: edit.height + 12;"
      "  TextEdit { id: edit; x: 12; y: 6; width: box.width - 64; readOnly: true; selectByMouse: false;"
      "   wrapMode: TextEdit.Wrap; font.pixelSize: 15; text: row.display }"
      "  Text { anchors.right: parent.right; anchors.rightMargin: 12; anchors.bottom: parent.bottom;"
      "   anchors.bottomMargin: 6; text: '12:00'; font.pixelSize: 10 } } } }",
      QUrl(QStringLiteral("file:///bench/Lean.qml")));
  const auto openList = [&](QQmlComponent& listComponent) {
    QQuickItem* list = nullptr;
    const bench::Timing timing = bench::timingOf([&] {
      list = qobject_cast<QQuickItem*>(listComponent.create());
      list->setProperty("model", QVariant::fromValue(&plainModel));
      list->setParentItem(window.contentItem());
      list->setSize(QSizeF(800, 700));
      test::processUntil([&] {
        QQuickItem* row = firstRow(list);
        return row && row->height() > 0;
      });
    });
    delete list;
    test::drainEvents();
    return timing;
  };

  bench::TimedPair pair;
  bench::PairSamples leanSamples;
  for (auto _ : state) {
    state.PauseTiming();
    auto scope = std::make_unique<state::ProviderScope>(overrides(engine));
    services::attachProviderScope(qml, *scope);
    state.ResumeTiming();
    QQuickItem* history = nullptr;
    const bench::Timing velmo = bench::timingOf([&] { history = openHistory(component, window); });
    if (!history) {
      state.SkipWithError(component.errorString().toStdString().c_str());
      break;
    }
    state.PauseTiming();
    delete history;
    test::drainEvents();
    services::detachProviderScope(qml);
    scope.reset();
    state.ResumeTiming();

    const bench::Timing anchor = openList(plainComponent);
    state.PauseTiming();
    leanSamples.add(velmo.cpu, openList(leanComponent).cpu);
    state.ResumeTiming();
    pair.add(velmo, anchor);
  }
  pair.report(state, 1e3, "ms");
  const double lean = bench::PairSamples::median(leanSamples.anchor);
  state.counters["cpu_lean_median_ms"] = lean * 1e3;
  state.counters["cpu_lean_median_ratio"] = lean > 0 ? bench::PairSamples::median(leanSamples.velmo) / lean : 0;
  static const char* const names[] = {"text", "photos", "albums", "voice"};
  state.SetLabel(names[state.range(1)]);
}

// A chat opened from another in the same view, as the chats page shows a chat chosen while another
// is open: the history of a chat of 200 other messages, shown and laid out, takes the big chat of
// N messages (its last ones holding the content's attachments, as the open above), timed until the
// big chat's newest row is laid out. Paired with a plain ListView whose
// model takes the big chat's first page of texts in place of the other chat's.
// The history switched to the big chat, once its newest row shows a message of it. Never inlined,
// so that a profiler can collect it alone (valgrind --tool=callgrind --toggle-collect='*switchHistory*').
[[gnu::noinline]] void switchHistory(QQuickItem& history, QQuickItem* list) {
  history.setProperty("chatId", bench::kBigChat);
  test::processUntil([&] {
    QQuickItem* row = firstRow(list);
    return row && row->height() > 0 && row->property("messageId").toString().startsWith(QLatin1Char('m'));
  });
}

void BM_ConversationSwitchToFirstPage(benchmark::State& state) {
  FakeClock clock(DateTime::utc(2024, 3, 1, 12));
  auto store = std::make_shared<images::MemoryAttachmentRepository>();
  std::shared_ptr<MockChatRepository> engine = chatOf(int(state.range(0)), ChatContent(state.range(1)), clock, *store);
  const QString other = QStringLiteral("other");
  WorkspaceArchive archive = engine->exportArchive();
  ChatSummary::Fields chat;
  chat.id = other;
  chat.name = QStringLiteral("Other chat");
  chat.updatedAt = clock.now();
  archive.chats.append(ChatSummary::create(chat));
  QStringList otherTexts;
  for (int i = 0; i < 200; ++i) {
    ChatMessage::Fields fields;
    fields.id = QStringLiteral("o%1").arg(i);
    fields.chatId = other;
    fields.text = QStringLiteral("Another conversation, line %1 of it").arg(i * 7);
    fields.createdAt = clock.now().addSeconds(-400 + i);
    fields.outgoing = i % 3 == 0;
    if (i >= 150) otherTexts.prepend(fields.text);
    archive.messages.append(ChatMessage::create(std::move(fields)));
  }
  engine->restoreArchive(archive);
  std::shared_ptr<const Clock> sharedClock(&clock, [](const Clock*) {});
  QQuickWindow window;
  window.resize(800, 700);
  window.show();
  QQmlEngine qml;
  qml.addImportPath(QStringLiteral("qrc:/"));
  state::ProviderScope scope({chatRepositoryProvider.overrideWith([engine](state::Ref&) { return engine; }),
                              chatClockProvider.overrideWithValue(sharedClock),
                              attachmentRepositoryProvider.overrideWithValue(std::shared_ptr<AttachmentRepository>(store))});
  services::attachProviderScope(qml, scope);
  QQmlComponent component(&qml);
  component.setData("import QtQuick\nimport Velmo.Chats.Conversation\nConversationHistory { chatId: \"other\" }",
                    QUrl(QStringLiteral("file:///bench/History.qml")));
  std::unique_ptr<QQuickItem> history(qobject_cast<QQuickItem*>(component.create()));
  if (!history) {
    state.SkipWithError(component.errorString().toStdString().c_str());
    return;
  }
  history->setParentItem(window.contentItem());
  history->setSize(QSizeF(800, 700));
  QQuickItem* list = history->findChild<QQuickItem*>(QStringLiteral("history-list"));
  const auto shows = [&](QQuickItem* view, const QString& prefix) {
    return test::processUntil([&] {
      QQuickItem* row = firstRow(view);
      return row && row->height() > 0 && row->property("messageId").toString().startsWith(prefix);
    });
  };
  const auto showOther = [&] {
    history->setProperty("chatId", other);
    shows(list, QStringLiteral("o"));
    test::drainEvents();
  };
  showOther();

  QStringList bigTexts;
  for (int i = 0; i < 50; ++i) bigTexts << bench::bigChatText(int(state.range(0)) - 1 - i);
  QStringListModel plainModel(otherTexts);
  QQmlEngine plainQml;
  QQmlComponent plainComponent(&plainQml);
  plainComponent.setData(kPlainList, QUrl(QStringLiteral("file:///bench/Plain.qml")));
  std::unique_ptr<QQuickItem> plain(qobject_cast<QQuickItem*>(plainComponent.create()));
  plain->setProperty("model", QVariant::fromValue(&plainModel));
  plain->setParentItem(window.contentItem());
  plain->setSize(QSizeF(800, 700));
  plain->setVisible(false);

  bench::TimedPair pair;
  for (auto _ : state) {
    const bench::Timing velmo = bench::timingOf([&] { switchHistory(*history, list); });
    state.PauseTiming();
    showOther();
    history->setVisible(false);
    plain->setVisible(true);
    plainModel.setStringList(otherTexts);
    test::drainEvents();
    state.ResumeTiming();
    const bench::Timing anchor = bench::timingOf([&] {
      plainModel.setStringList(bigTexts);
      test::processUntil([&] {
        QQuickItem* row = firstRow(plain.get());
        return row && row->height() > 0 && row->property("display").toString() == bigTexts.front();
      });
    });
    state.PauseTiming();
    plain->setVisible(false);
    history->setVisible(true);
    test::drainEvents();
    state.ResumeTiming();
    pair.add(velmo, anchor);
  }
  pair.report(state, 1e3, "ms");
  static const char* const names[] = {"text", "photos", "albums", "voice"};
  state.SetLabel(names[state.range(1)]);
  history.reset();
  test::drainEvents();
  services::detachProviderScope(qml);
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

}  // namespace

BENCHMARK(BM_ConversationOpenToFirstPage)
    ->ArgsProduct({{1'000, 100'000}, {0, 1, 2, 3}})
    ->ArgNames({"messages", "content"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK(BM_ConversationSwitchToFirstPage)
    ->ArgsProduct({{1'000, 100'000}, {0, 1, 2, 3}})
    ->ArgNames({"messages", "content"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK(BM_ConversationResidentMemory)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(1);
