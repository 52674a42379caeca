#include "core/json/flat_json.h"
#include "core/json/json.h"
#include "features/chats/data/workspace_codec.h"

#include <benchmark/benchmark.h>

#include <chrono>

// Reading the records of a stored workspace of 100,000 messages (the checkpoint a restore reads),
// each iteration timing the flat reader and, on the same bytes, the tree reader (json::decode,
// an ordered tree) as the anchor: counters velmo, anchor and their ratio.

namespace {

using namespace velmo;
using Clock = std::chrono::steady_clock;

template <typename F>
double secondsOf(F&& f) {
  const auto start = Clock::now();
  f();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

const QByteArray& checkpointOf100k() {
  static const QByteArray bytes = [] {
    const DateTime start = DateTime::utc(2024, 1, 1);
    chats::WorkspaceArchive archive;
    for (int c = 0; c < 100; ++c) {
      chats::ChatSummary::Fields chat;
      chat.id = QStringLiteral("chat-%1").arg(c);
      chat.name = QStringLiteral("Chat %1").arg(c);
      chat.updatedAt = start;
      archive.chats.append(chats::ChatSummary::create(std::move(chat)));
    }
    for (int i = 0; i < 100'000; ++i) {
      chats::ChatMessage::Fields m;
      m.id = QStringLiteral("m-%1").arg(i);
      m.chatId = QStringLiteral("chat-%1").arg(i % 100);
      m.text = QStringLiteral("Message number %1 with a few ordinary words in it").arg(i);
      m.createdAt = start.addSeconds(i);
      m.outgoing = i % 3 == 0;
      m.status = chats::ChatMessageStatus::read;
      archive.messages.append(chats::ChatMessage::create(std::move(m)));
    }
    return chats::WorkspaceCodec::encodeArchive(archive);
  }();
  return bytes;
}

void report(benchmark::State& state, double velmo, double anchor) {
  const double n = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
  state.counters["velmo_ms"] = velmo * 1e3 / n;
  state.counters["anchor_ms"] = anchor * 1e3 / n;
  state.counters["ratio"] = anchor > 0 ? velmo / anchor : 0;
}

// The bytes to values: the flat document as the decoders read it (top lists streamed) against the
// ordered tree, both freed in the timed part.
void BM_PairedParseCheckpoint100k(benchmark::State& state) {
  const QByteArray& bytes = checkpointOf100k();
  double velmo = 0;
  double anchor = 0;
  for (auto _ : state) {
    velmo += secondsOf([&] { benchmark::DoNotOptimize(json::FlatDocument::parseRecords(bytes).root().size()); });
    anchor += secondsOf([&] { benchmark::DoNotOptimize(json::decode(bytes).size()); });
  }
  report(state, velmo, anchor);
}
BENCHMARK(BM_PairedParseCheckpoint100k)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

// The bytes to the workspace archive: the decoder as it runs (flat) against reading the ordered
// tree with the same record readers.
void BM_PairedDecodeCheckpoint100k(benchmark::State& state) {
  const QByteArray& bytes = checkpointOf100k();
  double velmo = 0;
  double anchor = 0;
  for (auto _ : state) {
    velmo += secondsOf([&] { benchmark::DoNotOptimize(chats::WorkspaceCodec::decodeArchive(bytes).messages.size()); });
    anchor += secondsOf([&] {
      benchmark::DoNotOptimize(chats::WorkspaceCodec::readArchive(json::decodeObject(bytes)).messages.size());
    });
  }
  report(state, velmo, anchor);
}
BENCHMARK(BM_PairedDecodeCheckpoint100k)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

}  // namespace
