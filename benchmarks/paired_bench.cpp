#include "core/async/timers.h"
#include "core/async/worker.h"
#include "core/crypto/crypto.h"
#include "core/json/json.h"
#include "core/platform/secret_store.h"
#include "core/storage/local_vault.h"
#include "features/chats/data/mock_chat_repository.h"
#include "features/chats/data/stored_chat_repository.h"
#include "features/chats/data/workspace_codec.h"
#include "features/chats/data/workspace_journal.h"
#include "features/chats/domain/workspace_transaction.h"
#include "support/test_support.h"

#include <benchmark/benchmark.h>

#include "bench_chats.h"
#include "bench_cipher.h"
#include "bench_pairs.h"
#include "bench_vault.h"
#include <fcntl.h>
#include <time.h>
#include <malloc.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

// Figures paired with their anchors: every iteration times Velmo's operation and a plain
// implementation of the same work on the same data, one after the other, and the benchmark reports
// both means and their ratio (counters velmo, anchor, ratio). The ratio is what the goals are
// about; it stays meaningful when the machine is busy, which a lone figure does not.
//
// Arguments that pick the directory: 0 a temporary directory on the normal disk (every sync waits
// for the device), 1 /dev/shm (syncing is free, so only the code's own cost shows).

namespace {

using namespace velmo;
using velmo::test::await;
using Clock = std::chrono::steady_clock;



using bench::durableWrite;
using bench::Pair;
using bench::PairSamples;
using bench::pathBytes;
using bench::readWhole;
using bench::secondsOf;
using bench::RawCipher;

using bench::BenchVault;
using bench::kAccount;
using bench::placeOf;

// ---- workspaces --------------------------------------------------------------------------------

const DateTime kStart = DateTime::utc(2024, 1, 1);

chats::ChatSummaryPtr chat(const QString& id) {
  chats::ChatSummary::Fields fields;
  fields.id = id;
  fields.name = QStringLiteral("Chat ") + id;
  fields.initials = QStringLiteral("C");
  fields.updatedAt = kStart;
  return chats::ChatSummary::create(std::move(fields));
}

chats::ChatMessagePtr message(int i, const QString& chatId, QString text) {
  chats::ChatMessage::Fields m;
  m.id = QStringLiteral("m-%1").arg(i);
  m.chatId = chatId;
  m.text = std::move(text);
  m.createdAt = kStart.addSeconds(i);
  m.outgoing = i % 3 == 0;
  m.status = chats::ChatMessageStatus::read;
  return chats::ChatMessage::create(std::move(m));
}

// 100,000 messages in `chats` chats as a checkpoint plus 63 one-message transactions. Returns the
// names of the records a restore reads.
QStringList storeLargeWorkspace(const std::shared_ptr<storage::LocalVault>& vault, int chats, int messages) {
  chats::WorkspaceArchive archive;
  for (int c = 0; c < chats; ++c) archive.chats.append(chat(QStringLiteral("chat-%1").arg(c)));
  for (int i = 0; i < messages - 63; ++i) {
    archive.messages.append(message(i, QStringLiteral("chat-%1").arg(i % chats),
                                    QStringLiteral("Message number %1 with a few ordinary words in it").arg(i)));
  }
  chats::WorkspaceJournal journal(vault);
  await(journal.createBaseline(archive));
  QStringList names{chats::WorkspaceJournal::kHeadRecord, chats::WorkspaceJournal::checkpointRecord(0)};
  for (int i = messages - 63; i < messages; ++i) {
    const chats::ChatMessagePtr late = message(i, QStringLiteral("chat-%1").arg(i % chats),
                                               QStringLiteral("A late message %1").arg(i));
    chats::WorkspaceDelta delta;
    delta.messages.insert(chats::messageRecordKey(late->chatId(), late->id()), late);
    await(journal.commit(std::move(delta)));
    names.append(chats::WorkspaceJournal::transactionRecord(journal.latest()));
  }
  return names;
}

// What the event-loop thread did while `f` ran, seen by a 1 ms timer that fires on every turn of
// the loop: the longest gap between two turns, in wall time (what a user sees: no frame can be
// drawn in it, whether the thread worked or the machine gave its core to someone else) and in the
// thread's own CPU time (the work that stood in the way), and the thread's CPU time in all.
struct EventLoopStretches {
  double longestWall = 0;  // seconds
  double longestCpu = 0;
  double totalCpu = 0;
};

double threadCpuSeconds() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

template <typename F>
EventLoopStretches eventLoopStretches(F&& f) {
  QTimer ticker;
  ticker.setTimerType(Qt::PreciseTimer);
  ticker.setInterval(1);
  QElapsedTimer clock;
  EventLoopStretches seen;
  double lastWall = 0;
  double lastCpu = 0;
  const auto turn = [&] {
    const double wall = double(clock.nsecsElapsed()) / 1e9;
    const double cpu = threadCpuSeconds();
    seen.longestWall = std::max(seen.longestWall, wall - lastWall);
    seen.longestCpu = std::max(seen.longestCpu, cpu - lastCpu);
    lastWall = wall;
    lastCpu = cpu;
  };
  QObject::connect(&ticker, &QTimer::timeout, turn);
  clock.start();
  const double startCpu = lastCpu = threadCpuSeconds();
  ticker.start();
  f();
  ticker.stop();
  turn();
  seen.totalCpu = lastCpu - startCpu;
  return seen;
}

// ---- restore -----------------------------------------------------------------------------------

// A new session restoring 100,000 messages (checkpoint + 63 transactions) up to the first page of
// a chat, against reading, decrypting and parsing the same records with the project's JSON reader.
// The engine is destroyed outside the timed part. On the event-loop thread: `gui_stall_ms` the
// longest time between two turns of the loop, `gui_stall_cpu_ms` the longest CPU time the thread
// spent between two turns (both the worst of all iterations), `gui_cpu_ms` its CPU time over the
// whole restore (per iteration).
void BM_PairedRestore100k(benchmark::State& state) {
  BenchVault bench(state);
  const QStringList names = storeLargeWorkspace(bench.vault, 100, 100'000);
  RawCipher cipher(bench.key());
  Pair pair;
  EventLoopStretches loop;  // the longest of each, over the iterations; the total summed
  double loopCpu = 0;
  for (auto _ : state) {
    auto engine = std::make_shared<chats::MockChatRepository>(QStringLiteral("Ana"));
    auto repository = std::make_unique<chats::StoredChatRepository>(
        engine, storage::PendingVault::ready(bench.vault), std::make_shared<async::FakeTimers>());
    double velmo = 0;
    const EventLoopStretches seen = eventLoopStretches([&] {
      velmo = secondsOf([&] {
        benchmark::DoNotOptimize(await(repository->loadChats()).size());
        benchmark::DoNotOptimize(await(repository->loadMessages(QStringLiteral("chat-7"), std::nullopt, 20)));
      });
    });
    loop.longestWall = std::max(loop.longestWall, seen.longestWall);
    loop.longestCpu = std::max(loop.longestCpu, seen.longestCpu);
    loopCpu += seen.totalCpu;
    pair.velmo += velmo;
    pair.anchor += secondsOf([&] {
      for (const QString& name : names) {
        const QByteArray plain = cipher.open(readWhole(bench.vault->recordPath(name)), bench.associated(name));
        benchmark::DoNotOptimize(json::decode(plain).size());
      }
    });
    state.PauseTiming();
    repository->close();
    repository.reset();
    engine.reset();
    QCoreApplication::processEvents();
    state.ResumeTiming();
  }
  pair.report(state, 1e3, "ms");
  const double n = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
  state.counters["gui_stall_ms"] = loop.longestWall * 1e3;
  state.counters["gui_stall_cpu_ms"] = loop.longestCpu * 1e3;
  state.counters["gui_cpu_ms"] = loopCpu * 1e3 / n;
  state.SetLabel(placeOf(state));
}
BENCHMARK(BM_PairedRestore100k)->Arg(0)->Arg(1)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

// What a restored workspace keeps on the heap per message, against the encoded size of its
// checkpoint per message. Measured, not estimated: the bytes malloc hands out in every arena
// (the restore decodes on a worker thread, which has an arena of its own) plus the large blocks it
// maps directly, after the restore with its decode buffers gone, less the same before it.
void BM_PairedMemoryPerMessage(benchmark::State& state) {
  BenchVault bench(state);
  const int count = 100'000;
  const QStringList names = storeLargeWorkspace(bench.vault, 100, count);
  RawCipher cipher(bench.key());
  const QString checkpoint = chats::WorkspaceJournal::checkpointRecord(0);
  const qint64 encoded = cipher.open(readWhole(bench.vault->recordPath(checkpoint)), bench.associated(checkpoint)).size();
  const auto held = [] {
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks) + double(info.hblkhd);
  };
  double heap = 0;
  for (auto _ : state) {
    malloc_trim(0);
    const double before = held();
    auto engine = std::make_shared<chats::MockChatRepository>(QStringLiteral("Ana"));
    {
      chats::StoredChatRepository repository(engine, storage::PendingVault::ready(bench.vault),
                                             std::make_shared<async::FakeTimers>());
      await(repository.loadChats());
      repository.close();
    }
    // Whatever the restore handed to deleteLater goes now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    heap = held() - before;
    benchmark::DoNotOptimize(engine->storedMessages().size());
    engine.reset();
  }
  state.counters["velmo_B_per_message"] = heap / count;
  state.counters["anchor_B_per_message"] = double(encoded) / count;
  state.counters["ratio"] = heap / double(encoded);
}
BENCHMARK(BM_PairedMemoryPerMessage)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- commit ------------------------------------------------------------------------------------

// One text send through the stored repository (one delta, one transaction record, one head)
// against one durable 700-byte write in the vault's account directory; `hop_ms` as in the vault
// read. range(1): messages in the
// chat (0: the small demonstration chat).
void BM_PairedCommit(benchmark::State& state) {
  BenchVault bench(state);
  const int size = int(state.range(1));
  QString chatId = QStringLiteral("irva");
  if (size > 0) {
    chatId = QStringLiteral("chat-0");
    storeLargeWorkspace(bench.vault, 1, size);
  }
  auto engine = std::make_shared<chats::MockChatRepository>(QStringLiteral("Ana"), size == 0);
  chats::StoredChatRepository repository(engine, storage::PendingVault::ready(bench.vault),
                                         std::make_shared<async::FakeTimers>());
  await(repository.loadChats());
  await(repository.sendText(chatId, QStringLiteral("local-0"), QStringLiteral("warm-up"), {}));
  const QString directory = bench.vault->accountDirectory();
  const QByteArray bytes(700, 'x');
  Pair pair;
  PairSamples samples;
  double hop = 0;  // one empty round trip to a worker, as in the vault read
  int n = 0;
  for (auto _ : state) {
    const QString id = QStringLiteral("local-%1").arg(++n);
    const double velmo = secondsOf([&] {
      await(repository.sendText(chatId, id, QStringLiteral("See you at ten, bring the maps"), {}));
    });
    const double anchor = secondsOf([&] { durableWrite(directory, bytes); });
    pair.velmo += velmo;
    pair.anchor += anchor;
    samples.add(velmo, anchor);
    hop += secondsOf([&] { await(async::runInWorker([] {})); });
  }
  pair.report(state, 1e3, "ms");
  samples.report(state, 1e3, "ms");
  state.counters["hop_ms"] = hop * 1e3 / double(std::max<benchmark::IterationCount>(state.iterations(), 1));
  state.SetLabel(std::string(placeOf(state)) + (size ? ", 100k chat" : ", small chat"));
  repository.close();
}
BENCHMARK(BM_PairedCommit)
    ->Args({0, 0})
    ->Args({0, 100'000})
    ->Args({1, 0})
    ->Args({1, 100'000})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// ---- vault -------------------------------------------------------------------------------------

QByteArray mebibyte() {
  QByteArray data(qsizetype(1) << 20, Qt::Uninitialized);
  for (qsizetype i = 0; i < data.size(); ++i) data[i] = char(i * 131 + 17);
  return data;
}

// A 1 MiB record through the vault against sealing it with the bare cipher and storing it durably
// in the same directory.
void BM_PairedVaultWrite1MiB(benchmark::State& state) {
  BenchVault bench(state);
  const QByteArray plaintext = mebibyte();
  const QString name = QStringLiteral("bench");
  await(bench.vault->write(name, plaintext));  // the key, outside the loop
  RawCipher cipher(bench.key());
  const QString directory = bench.vault->accountDirectory();
  const QByteArray associated = bench.associated(name);
  QByteArray sealed;
  Pair pair;
  PairSamples samples;
  for (auto _ : state) {
    const double velmo = secondsOf([&] { await(bench.vault->write(name, plaintext)); });
    const double anchor = secondsOf([&] {
      cipher.seal(plaintext, associated, sealed);
      durableWrite(directory, sealed);
    });
    pair.velmo += velmo;
    pair.anchor += anchor;
    samples.add(velmo, anchor);
  }
  pair.report(state, 1e3, "ms");
  samples.report(state, 1e3, "ms");
  state.SetLabel(placeOf(state));
}
BENCHMARK(BM_PairedVaultWrite1MiB)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A 1 MiB record read through the vault against reading its file and opening it with the bare
// cipher. `hop_ms` is one empty round trip to a worker and back, measured in the same iteration:
// the part of the vault's time that the synchronous anchor never pays.
void BM_PairedVaultRead1MiB(benchmark::State& state) {
  BenchVault bench(state);
  const QString name = QStringLiteral("bench");
  await(bench.vault->write(name, mebibyte()));
  RawCipher cipher(bench.key());
  const QString path = bench.vault->recordPath(name);
  const QByteArray associated = bench.associated(name);
  Pair pair;
  PairSamples samples;
  double hop = 0;
  for (auto _ : state) {
    const double velmo = secondsOf([&] { benchmark::DoNotOptimize(await(bench.vault->read(name))->size()); });
    const double anchor = secondsOf([&] { benchmark::DoNotOptimize(cipher.open(readWhole(path), associated).size()); });
    pair.velmo += velmo;
    pair.anchor += anchor;
    samples.add(velmo, anchor);
    hop += secondsOf([&] { await(async::runInWorker([] {})); });
  }
  pair.report(state, 1e3, "ms");
  samples.report(state, 1e3, "ms");
  // Which way the vault took the record: every read should have been served in memory.
  const storage::LocalVault::ReadCounts counts = bench.vault->readCounts();
  state.counters["in_memory_share"] = double(counts.inMemory) / double(std::max<qint64>(counts.inMemory + counts.inWorker, 1));
  state.counters["hop_ms"] = hop * 1e3 / double(std::max<benchmark::IterationCount>(state.iterations(), 1));
  state.SetLabel(placeOf(state));
}
BENCHMARK(BM_PairedVaultRead1MiB)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- engine ------------------------------------------------------------------------------------

using bench::kBigChat;

std::shared_ptr<chats::MockChatRepository> engineWith(int count, const velmo::Clock& clock) {
  return bench::restoredBigChat(count, clock);
}

// A search of one chat against a plain case-insensitive substring scan over the same texts.
void BM_PairedSearch(benchmark::State& state) {
  FakeClock clock(DateTime::utc(2030, 1, 1));
  auto engine = engineWith(int(state.range(0)), clock);
  const QList<chats::ChatMessagePtr> messages = engine->storedMessages();
  const QString query = QStringLiteral("маяка");
  Pair pair;
  for (auto _ : state) {
    pair.velmo += secondsOf([&] {
      benchmark::DoNotOptimize(QCoro::waitFor(engine->searchMessages(kBigChat, query)).totalMatches);
    });
    pair.anchor += secondsOf([&] {
      int matches = 0;
      for (const chats::ChatMessagePtr& m : messages) matches += m->text().contains(query, Qt::CaseInsensitive);
      benchmark::DoNotOptimize(matches);
    });
  }
  pair.report(state, 1e3, "ms");
}
BENCHMARK(BM_PairedSearch)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseRealTime();

// A send as the stored workspace runs it (a transaction, the queued status and the delta) against
// a plain send, on the same engine.
void BM_PairedSendInTransaction(benchmark::State& state) {
  FakeClock clock(DateTime::utc(2030, 1, 1));
  auto engine = engineWith(int(state.range(0)), clock);
  Pair pair;
  int n = 0;
  for (auto _ : state) {
    clock.advanceMicroseconds(1000);
    const QString inside = QStringLiteral("t%1").arg(++n);
    pair.velmo += secondsOf([&] {
      const auto transaction = engine->beginTransaction();
      QCoro::waitFor(engine->sendText(kBigChat, inside, QStringLiteral("Привет!"), {}));
      engine->setMessageStatus(kBigChat, inside);
      benchmark::DoNotOptimize(engine->transactionChanges(*transaction));
      engine->finishTransaction();
    });
    clock.advanceMicroseconds(1000);
    const QString outside = QStringLiteral("s%1").arg(n);
    pair.anchor += secondsOf([&] {
      benchmark::DoNotOptimize(QCoro::waitFor(engine->sendText(kBigChat, outside, QStringLiteral("Привет!"), {})));
    });
  }
  pair.report(state, 1e6, "us");
}
BENCHMARK(BM_PairedSendInTransaction)
    ->Arg(1'000)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

}  // namespace
