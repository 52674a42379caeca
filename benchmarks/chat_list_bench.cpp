#include "bench_chats.h"
#include "core/async/timers.h"
#include "core/state/override.h"
#include "core/state/provider_scope.h"
#include "core/state/ref.h"
#include "features/chats/application/chat_providers.h"
#include "features/chats/application/chat_services.h"
#include "features/chats/presentation/chat_list/chat_list_rows_model.h"

#include <benchmark/benchmark.h>

#include "support/test_support.h"

#include <QCoreApplication>
#include <QHash>
#include <QStringListModel>

#include <chrono>

// The animated chat list's synchronisation over 5,000 chats in which one chat moves to the top
// (a new message in the oldest chat), paired with a plain diff that indexes the old ids, finds the
// moved row and lets Qt's QStringListModel move it: the least any list model can do for that
// change without the list's rules (retained rows, move offsets, removal timers). Counters: velmo_us, anchor_us, ratio, and
// signals (structural and data signals the rows model emitted for the change).

namespace {

using namespace velmo;
using namespace velmo::chats;
using Clock = std::chrono::steady_clock;

constexpr int kChats = 5000;

QList<ChatSummaryPtr> chatList() {
  QList<ChatSummaryPtr> list;
  list.reserve(kChats);
  for (int i = 0; i < kChats; ++i) {
    ChatSummary::Fields fields;
    fields.id = QStringLiteral("chat-%1").arg(i);
    fields.name = QStringLiteral("Chat %1").arg(i);
    list.append(ChatSummary::create(std::move(fields)));
  }
  return list;
}

// The plain way to the same change: index the old ids, find the first place where the lists part,
// and move the row that belongs there.
void plainSync(QStringListModel& plain, const QList<ChatSummaryPtr>& before, const QList<ChatSummaryPtr>& after) {
  QHash<QString, int> positions;
  positions.reserve(before.size());
  for (int i = 0; i < int(before.size()); ++i) positions.insert(before.at(i)->id(), i);
  for (int t = 0; t < int(after.size()); ++t) {
    const int from = positions.value(after.at(t)->id(), -1);
    if (from != t) {
      plain.moveRows({}, from, 1, {}, t);
      return;
    }
  }
}

void BM_ChatListSyncMoveToTop(benchmark::State& state) {
  const QList<ChatSummaryPtr> before = chatList();
  QList<ChatSummaryPtr> after = before;
  after.move(kChats - 1, 0);
  after[0] = after[0]->copyWith({.preview = QStringLiteral("new message")});
  QStringList names;
  for (const auto& chat : before) names << chat->id();

  // One model and one anchor live across iterations, as the list's do in the application; every
  // iteration times the move to the top and then puts the chat back untimed.
  async::FakeTimers timers;
  ChatListRowsModel model(timers);
  quint64 revision = 0;
  const QString scope = QStringLiteral("false-all-");
  model.update({before, ++revision, scope, 1});
  qint64 emitted = 0;
  const auto count = [&emitted] { ++emitted; };
  QObject::connect(&model, &QAbstractItemModel::rowsMoved, count);
  QObject::connect(&model, &QAbstractItemModel::rowsInserted, count);
  QObject::connect(&model, &QAbstractItemModel::rowsRemoved, count);
  QObject::connect(&model, &QAbstractItemModel::modelReset, count);
  QObject::connect(&model, &QAbstractItemModel::dataChanged, count);
  QStringListModel plain(names);

  double velmo = 0;
  double anchor = 0;
  qint64 signalCount = 0;
  for (auto _ : state) {
    emitted = 0;
    auto start = Clock::now();
    model.update({after, ++revision, scope, 1});
    velmo += std::chrono::duration<double>(Clock::now() - start).count();
    signalCount = emitted;

    start = Clock::now();
    plainSync(plain, before, after);
    anchor += std::chrono::duration<double>(Clock::now() - start).count();

    model.update({before, ++revision, scope, 1});
    plain.moveRows({}, 0, 1, {}, kChats);
    benchmark::DoNotOptimize(model.rows().constData());
  }
  const double n = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
  state.counters["velmo_us"] = velmo * 1e6 / n;
  state.counters["anchor_us"] = anchor * 1e6 / n;
  state.counters["ratio"] = anchor > 0 ? velmo / anchor : 0;
  state.counters["signals"] = double(signalCount);
}

}  // namespace

BENCHMARK(BM_ChatListSyncMoveToTop)->Iterations(200)->Unit(benchmark::kMicrosecond);

// ---- one search keystroke ------------------------------------------------------------------------


// One keystroke in the chat list's search over 5,000 chats: the catalog's setQuery, the visible
// chats of the new state and the rows model's update (a new scope: the rows are replaced), as the
// pane runs them. Anchor: a plain case-insensitive substring scan of the same 5,000 names and
// previews into a list of ids, the least any search over the list can do.

namespace {

std::shared_ptr<velmo::chats::MockChatRepository> catalogOf(int count, const velmo::Clock& clock) {
  using namespace velmo::chats;
  auto engine = std::make_shared<MockChatRepository>(QStringLiteral("Я"), false, clock);
  WorkspaceArchive archive;
  archive.chats.reserve(count);
  for (int i = 0; i < count; ++i) {
    ChatSummary::Fields fields;
    fields.id = QStringLiteral("chat-%1").arg(i);
    fields.name = QStringLiteral("Собеседник %1").arg(i);
    fields.preview = QStringLiteral("Последнее сообщение в чате номер %1").arg(i);
    fields.updatedAt = clock.now().addSeconds(-i);
    archive.chats.append(ChatSummary::create(std::move(fields)));
  }
  engine->restoreArchive(archive);
  return engine;
}

void BM_ChatListSearchKeystroke(benchmark::State& state) {
  auto clock = std::make_shared<velmo::FakeClock>(velmo::DateTime::fromMicrosecondsSinceEpoch(1'781'000'000'000'000));
  auto engine = catalogOf(kChats, *clock);
  velmo::state::ProviderScope scope(std::vector<velmo::state::Override>{
      chatRepositoryProvider.overrideWith([engine](velmo::state::Ref&) { return std::shared_ptr<ChatRepository>(engine); }),
      chatClockProvider.overrideWithValue(std::shared_ptr<const velmo::Clock>(clock))});
  auto catalog = scope.read(chatCatalogProvider.controller());
  velmo::test::processUntil([&] { return catalog->state().chats().size() == kChats; }, 10000);
  if (catalog->state().chats().size() != kChats) {
    state.SkipWithError("the catalog did not load");
    return;
  }
  const QString saved = QStringLiteral("Saved messages");
  async::FakeTimers timers;
  ChatListRowsModel model(timers);
  quint64 revision = 0;
  model.update({catalog->state().visibleChats(saved), ++revision, QStringLiteral("false-all-"), 1});

  // "номер 4" then "номер 42": the second keystroke narrows 1,111 matches to 111.
  const QString typed = QStringLiteral("номер 42");
  const QString before = typed.chopped(1);
  double velmo = 0;
  double anchor = 0;
  qsizetype matches = 0;
  for (auto _ : state) {
    catalog->setQuery(before);
    model.update({catalog->state().visibleChats(saved), ++revision, QStringLiteral("false-all-") + before, 1});

    auto start = Clock::now();
    const ChatCatalogState next = catalog->setQuery(typed);
    const QList<ChatSummaryPtr> visible = next.visibleChats(saved);
    model.update({visible, ++revision, QStringLiteral("false-all-") + typed, 1});
    velmo += std::chrono::duration<double>(Clock::now() - start).count();
    matches = visible.size();

    start = Clock::now();
    const QString needle = typed.toLower();
    QStringList ids;
    for (const ChatSummaryPtr& chat : next.chats()) {
      if ((chat->name() + QLatin1Char(' ') + chat->preview()).toLower().contains(needle)) ids.append(chat->id());
    }
    anchor += std::chrono::duration<double>(Clock::now() - start).count();
    benchmark::DoNotOptimize(ids.constData());
  }
  const double n = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
  state.counters["velmo_us"] = velmo * 1e6 / n;
  state.counters["anchor_us"] = anchor * 1e6 / n;
  state.counters["ratio"] = anchor > 0 ? velmo / anchor : 0;
  state.counters["matches"] = double(matches);
}

}  // namespace

BENCHMARK(BM_ChatListSearchKeystroke)->Iterations(100)->Unit(benchmark::kMicrosecond);
