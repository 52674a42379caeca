#include <benchmark/benchmark.h>

#include <QCoroTask>
#include <memory>

#include "features/chats/data/mock_chat_repository.h"

using namespace velmo;
using namespace velmo::chats;

namespace {

const QString kChat = QStringLiteral("big");

// An engine holding one chat of `count` messages, one second apart, as a restored workspace.
std::unique_ptr<MockChatRepository> engineWith(int count, const Clock& clock) {
  auto engine = std::make_unique<MockChatRepository>(QStringLiteral("Я"), false, clock);
  WorkspaceArchive archive;
  ChatSummary::Fields chat;
  chat.id = kChat;
  chat.name = QStringLiteral("Big chat");
  chat.updatedAt = clock.now();
  archive.chats.append(ChatSummary::create(chat));
  archive.messages.reserve(count);
  const DateTime start = clock.now().addSeconds(-count);
  for (int i = 0; i < count; ++i) {
    ChatMessage::Fields fields;
    fields.id = QStringLiteral("m%1").arg(i);
    fields.chatId = kChat;
    fields.text = i % 100 == 0 ? QStringLiteral("Встречаемся у маяка в %1").arg(i)
                               : QStringLiteral("Обычное сообщение номер %1").arg(i);
    fields.createdAt = start.addSeconds(i);
    fields.outgoing = i % 2 == 0;
    archive.messages.append(ChatMessage::create(std::move(fields)));
  }
  engine->restoreArchive(archive);
  return engine;
}

QString middleId(int count) { return QStringLiteral("m%1").arg(count / 2); }

void BM_EngineSend(benchmark::State& state) {
  FakeClock clock(DateTime::utc(2024, 3, 1, 12));
  auto engine = engineWith(int(state.range(0)), clock);
  int n = 0;
  for (auto _ : state) {
    clock.advanceMicroseconds(1000);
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
    benchmark::DoNotOptimize(engine->transactionChanges(*transaction));
    engine->finishTransaction();
  }
}

void BM_EnginePageNewest(benchmark::State& state) {
  FakeClock clock(DateTime::utc(2024, 3, 1, 12));
  auto engine = engineWith(int(state.range(0)), clock);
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
BENCHMARK(BM_EngineSearch)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);
