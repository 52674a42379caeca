/*
 * Measures sends, page loads and search on one restored chat of 10,000 or 100,000 messages, so
 * that a cost growing with the history shows. Each benchmark builds its own clock and engine
 * before the timed loop, then drives the engine's coroutines to their end with QCoro::waitFor, so
 * an iteration covers the whole operation and not just its start.
 */
#include <benchmark/benchmark.h>

#include <QCoroTask>
#include <memory>

#include "bench_chats.h"
#include "features/chats/data/mock_chat_repository.h"

using namespace velmo;
using namespace velmo::chats;

namespace {

const QString& kChat = bench::kBigChat;

std::shared_ptr<MockChatRepository> engineWith(int count, const Clock& clock) { return bench::restoredBigChat(count, clock); }

// For a count of 10,000 this gives m5000.
QString middleId(int count) { return QStringLiteral("m%1").arg(count / 2); }

void BM_EngineSend(benchmark::State& state) {
  FakeClock clock(DateTime::utc(2024, 3, 1, 12));
  auto engine = engineWith(int(state.range(0)), clock);
  int n = 0;
  for (auto _ : state) {
    // Moves the fake time on by 1 ms, so that no two sends happen at the same instant.
    clock.advanceMicroseconds(1000);
    // The counter grows with each iteration, so the ids run s1, s2 and on; the s keeps them apart
    // from the m ids of middleId.
    benchmark::DoNotOptimize(
        QCoro::waitFor(engine->sendText(kChat, QStringLiteral("s%1").arg(++n), QStringLiteral("Привет!"), {})));
  }
}

// A send as the stored workspace runs it: a transaction, the queued status and the delta.
void BM_EngineSendInTransaction(benchmark::State& state) {
  FakeClock clock(DateTime::utc(2024, 3, 1, 12));
  auto engine = engineWith(int(state.range(0)), clock);
  int n = 0;
  for (auto _ : state) {
    clock.advanceMicroseconds(1000);
    const QString id = QStringLiteral("s%1").arg(++n);
    const auto transaction = engine->beginTransaction();
    QCoro::waitFor(engine->sendText(kChat, id, QStringLiteral("Привет!"), {}));
    engine->setMessageStatus(kChat, id);
    // The changes are read before the transaction is finished, and collecting them is part of the
    // timed work.
    benchmark::DoNotOptimize(engine->transactionChanges(*transaction));
    engine->finishTransaction();
  }
}

void BM_EnginePageNewest(benchmark::State& state) {
  FakeClock clock(DateTime::utc(2024, 3, 1, 12));
  auto engine = engineWith(int(state.range(0)), clock);
  // The page size of 20 is the same as in the older-page benchmark, so the two calls differ only
  // in the anchor.
  for (auto _ : state) benchmark::DoNotOptimize(QCoro::waitFor(engine->loadMessages(kChat, std::nullopt, 20)));
}

void BM_EnginePageOlderFromTheMiddle(benchmark::State& state) {
  FakeClock clock(DateTime::utc(2024, 3, 1, 12));
  auto engine = engineWith(int(state.range(0)), clock);
  const QString anchor = middleId(int(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(QCoro::waitFor(engine->loadMessages(kChat, anchor, 20)));
}

void BM_EngineAroundTheMiddle(benchmark::State& state) {
  FakeClock clock(DateTime::utc(2024, 3, 1, 12));
  auto engine = engineWith(int(state.range(0)), clock);
  // Built once before the loop, so formatting the id isn't timed.
  const QString anchor = middleId(int(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(QCoro::waitFor(engine->loadMessagesAround(kChat, anchor)));
}

void BM_EngineSearch(benchmark::State& state) {
  FakeClock clock(DateTime::utc(2024, 3, 1, 12));
  auto engine = engineWith(int(state.range(0)), clock);
  for (auto _ : state) {
    benchmark::DoNotOptimize(QCoro::waitFor(engine->searchMessages(kChat, QStringLiteral("маяка"))));
  }
}

}  // namespace

BENCHMARK(BM_EngineSend)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EngineSendInTransaction)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EnginePageNewest)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EnginePageOlderFromTheMiddle)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EngineAroundTheMiddle)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMicrosecond);
// Search reports in milliseconds, the benchmarks above in microseconds.
BENCHMARK(BM_EngineSearch)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);
