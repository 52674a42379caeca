#include "core/async/timers.h"
#include "core/crypto/crypto.h"
#include "core/platform/secret_store.h"
#include "core/storage/local_vault.h"
#include "features/chats/data/mock_chat_repository.h"
#include "features/chats/data/stored_chat_repository.h"
#include "features/chats/data/workspace_codec.h"
#include "features/chats/data/workspace_journal.h"
#include "features/chats/domain/workspace_transaction.h"
#include "support/test_support.h"

#include <benchmark/benchmark.h>

#include "bench_cipher.h"

#include <QTemporaryDir>

// The vault against the bare cipher on 1 MiB records (goal: at least 80 % of its throughput), the
// cost of one text send through the stored repository, and the restore of a large workspace.
// Vault records go to a temporary directory on the normal disk ("disk", where every write waits
// for its fsync) and to /dev/shm ("memory", where syncing is free), so the vault's own overhead
// shows apart from the disk's.

namespace {

using namespace velmo;
using velmo::test::await;

constexpr qsizetype kRecordBytes = qsizetype(1) << 20;
const QString kAccount = QStringLiteral("bench@example.com");

QByteArray record() {
  QByteArray data(kRecordBytes, Qt::Uninitialized);
  for (qsizetype i = 0; i < data.size(); ++i) data[i] = char(i * 131 + 17);
  return data;
}

// The bare EVP calls on preallocated buffers with one reused context, a fresh nonce each time.
void BM_StorageRawOpenSslSeal1MiB(benchmark::State& state) {
  const QByteArray key(32, '\x5a');
  const QByteArray associated = (kAccount + QStringLiteral(":bench")).toUtf8();
  const QByteArray plaintext = record();
  QByteArray out(plaintext.size() + 28, '\0');
  bench::RawCipher cipher(key);
  for (auto _ : state) {
    cipher.seal(plaintext, associated, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * kRecordBytes);
}
BENCHMARK(BM_StorageRawOpenSslSeal1MiB)->UseRealTime();

void BM_StorageRawOpenSslOpen1MiB(benchmark::State& state) {
  const QByteArray key(32, '\x5a');
  const QByteArray associated = (kAccount + QStringLiteral(":bench")).toUtf8();
  const QByteArray sealed = crypto::aesGcmSeal(key, record(), associated);
  QByteArray out(kRecordBytes, '\0');
  bench::RawCipher cipher(key);
  for (auto _ : state) {
    cipher.open(sealed, associated, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * kRecordBytes);
}
BENCHMARK(BM_StorageRawOpenSslOpen1MiB)->UseRealTime();

// A vault over a fake key store in a temporary directory below `base` (empty: the system's).
struct BenchVault {
  explicit BenchVault(const QString& base)
      : dir(base.isEmpty() ? QTemporaryDir() : QTemporaryDir(base + QStringLiteral("/velmo-bench-XXXXXX"))),
        vault(std::make_shared<storage::LocalVault>(dir.path() + QStringLiteral("/vault-v1"),
                                                    std::make_shared<platform::FakeSecretStore>(), kAccount)) {}
  QTemporaryDir dir;
  std::shared_ptr<storage::LocalVault> vault;
};

QString baseOf(const benchmark::State& state) { return state.range(0) ? QStringLiteral("/dev/shm") : QString(); }

void BM_VaultWrite1MiB(benchmark::State& state) {
  BenchVault bench(baseOf(state));
  const QByteArray plaintext = record();
  await(bench.vault->write(QStringLiteral("bench"), plaintext));  // the key, outside the loop
  for (auto _ : state) await(bench.vault->write(QStringLiteral("bench"), plaintext));
  state.SetBytesProcessed(state.iterations() * kRecordBytes);
  state.SetLabel(state.range(0) ? "memory" : "disk");
}
BENCHMARK(BM_VaultWrite1MiB)->Arg(0)->Arg(1)->UseRealTime();

void BM_VaultRead1MiB(benchmark::State& state) {
  BenchVault bench(baseOf(state));
  await(bench.vault->write(QStringLiteral("bench"), record()));
  for (auto _ : state) {
    std::optional<QByteArray> plaintext = await(bench.vault->read(QStringLiteral("bench")));
    benchmark::DoNotOptimize(plaintext->data());
  }
  state.SetBytesProcessed(state.iterations() * kRecordBytes);
  state.SetLabel(state.range(0) ? "memory" : "disk");
}
BENCHMARK(BM_VaultRead1MiB)->Arg(0)->Arg(1)->UseRealTime();

// One text send through the stored repository of an open workspace: one delta, one transaction
// record and one head, no checkpoint.
void BM_TextMessageCommit(benchmark::State& state) {
  BenchVault bench(baseOf(state));
  auto engine = std::make_shared<chats::MockChatRepository>(QStringLiteral("Ana"), true);
  chats::StoredChatRepository repository(engine, storage::PendingVault::ready(bench.vault),
                                         std::make_shared<async::FakeTimers>());
  await(repository.loadChats());
  await(repository.sendText(QStringLiteral("irva"), QStringLiteral("local-0"), QStringLiteral("warm-up"), {}));
  int n = 0;
  for (auto _ : state) {
    await(repository.sendText(QStringLiteral("irva"), QStringLiteral("local-%1").arg(++n),
                              QStringLiteral("See you at ten, bring the maps"), {}));
  }
  state.SetLabel(state.range(0) ? "memory" : "disk");
  repository.close();
}
BENCHMARK(BM_TextMessageCommit)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMicrosecond);

// A workspace of 100,000 messages in 100 chats stored as a checkpoint plus 63 transactions, restored
// by the first call of a new repository (journal restore, replay, and the engine taking it). The
// paired figure against reading the same records is BM_PairedRestore100k.
void BM_Restore100kMessages(benchmark::State& state) {
  BenchVault bench(baseOf(state));
  const DateTime start = DateTime::utc(2024, 1, 1);
  chats::WorkspaceArchive archive;
  for (int c = 0; c < 100; ++c) {
    chats::ChatSummary::Fields chat;
    chat.id = QStringLiteral("chat-%1").arg(c);
    chat.name = QStringLiteral("Chat %1").arg(c);
    chat.initials = QStringLiteral("C");
    chat.updatedAt = start;
    archive.chats.append(chats::ChatSummary::create(std::move(chat)));
  }
  for (int i = 0; i < 100'000 - 63; ++i) {
    chats::ChatMessage::Fields m;
    m.id = QStringLiteral("m-%1").arg(i);
    m.chatId = QStringLiteral("chat-%1").arg(i % 100);
    m.text = QStringLiteral("Message number %1 with a few ordinary words in it").arg(i);
    m.createdAt = start.addSeconds(i);
    m.outgoing = i % 3 == 0;
    m.status = chats::ChatMessageStatus::read;
    archive.messages.append(chats::ChatMessage::create(std::move(m)));
  }
  {
    chats::WorkspaceJournal journal(bench.vault);
    await(journal.createBaseline(archive));
    for (int i = 100'000 - 63; i < 100'000; ++i) {
      chats::ChatMessage::Fields m;
      m.id = QStringLiteral("m-%1").arg(i);
      m.chatId = QStringLiteral("chat-%1").arg(i % 100);
      m.text = QStringLiteral("A late message %1").arg(i);
      m.createdAt = start.addSeconds(i);
      m.outgoing = true;
      m.status = chats::ChatMessageStatus::queued;
      chats::WorkspaceDelta delta;
      delta.messages.insert(chats::messageRecordKey(m.chatId, m.id), chats::ChatMessage::create(std::move(m)));
      await(journal.commit(std::move(delta)));
    }
  }
  for (auto _ : state) {
    auto engine = std::make_shared<chats::MockChatRepository>(QStringLiteral("Ana"));
    auto repository = std::make_unique<chats::StoredChatRepository>(
        engine, storage::PendingVault::ready(bench.vault), std::make_shared<async::FakeTimers>());
    benchmark::DoNotOptimize(await(repository->loadChats()).size());
    // Tearing the engine down is no part of a restore.
    state.PauseTiming();
    repository->close();
    repository.reset();
    engine.reset();
    state.ResumeTiming();
  }
  state.SetLabel(state.range(0) ? "memory" : "disk");
}
BENCHMARK(BM_Restore100kMessages)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
