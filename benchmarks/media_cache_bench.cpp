#include "core/async/timers.h"
#include "core/platform/directories.h"
#include "core/platform/file_dialogs.h"
#include "core/platform/secret_store.h"
#include "core/storage/local_vault.h"
#include "features/chats/data/media/local_attachment_repository.h"
#include "features/chats/data/media/cache/media_cache_index_codec.h"
#include "features/chats/data/media/cache/media_cache_names.h"
#include "features/chats/data/media/cache/media_file_cache.h"
#include "support/test_support.h"

#include <benchmark/benchmark.h>

#include "bench_cipher.h"
#include "bench_pairs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>


// The media file cache against plain code doing the same file work, paired in one run: every
// iteration times the cache and then its anchor on the same data, and the benchmark reports both
// means and their ratio (counters velmo_ms, anchor_ms, ratio).
//
// Argument 0 puts the files on the normal disk (every sync waits for the device), 1 in /dev/shm
// (syncing is free, so only the code's own cost shows).

namespace {

using namespace velmo;
using velmo::test::await;
using bench::Pair;
using bench::secondsOf;

const QString kAccount = QStringLiteral("bench@example.com");

QTemporaryDir benchDirectory(const benchmark::State& state) {
  return state.range(0) ? QTemporaryDir(QStringLiteral("/dev/shm/velmo-bench-XXXXXX")) : QTemporaryDir();
}

std::shared_ptr<const Clock> systemClock() {
  return std::shared_ptr<const Clock>(&SystemClock::instance(), [](const Clock*) {});
}

// The asset store of the account over a vault in `root` (no vault: a store nobody reads from).
std::shared_ptr<chats::AttachmentRepository> assetStore(const std::shared_ptr<storage::LocalVault>& vault) {
  return std::make_shared<chats::LocalAttachmentRepository>(storage::PendingVault::ready(vault), systemClock(),
                                                            std::make_shared<platform::FakeFileDialogs>());
}

std::shared_ptr<chats::MediaFileCache> benchCache(const QString& root, std::shared_ptr<chats::AttachmentRepository> assets,
                                                  const std::shared_ptr<async::FakeTimers>& timers) {
  chats::MediaFileCache::Services services{
      std::move(assets), std::make_shared<const platform::FakeDirectories>(root), systemClock(), timers,
      std::make_shared<chats::MediaFileOpener>([](const QUrl&) { return true; })};
  return chats::MediaFileCache::create(std::move(services), kAccount,
                                       {cache::CacheLimit::unlimited, cache::CacheRetention::forever});
}

// The anchor's file write: a new private file, written, synced and closed.
void writeAndSync(const QString& path, const QByteArray& bytes) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0 || ::write(fd, bytes.constData(), size_t(bytes.size())) != bytes.size() || ::fsync(fd) != 0) std::abort();
  ::close(fd);
}

// Reads a whole file into `bytes`, which keeps its allocation when it already has the size.
void readInto(const QString& path, QByteArray& bytes) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
  struct stat info {};
  if (fd < 0 || ::fstat(fd, &info) != 0) std::abort();
  bytes.resize(qsizetype(info.st_size));
  qsizetype done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + done, size_t(bytes.size() - done));
    if (n <= 0) std::abort();
    done += n;
  }
  ::close(fd);
}

// Acquiring a 25 MiB attachment that is not in the cache yet (read out of the asset store's vault
// record and decrypted, written to a private file and synced, the index saved), against reading the same sealed record,
// opening it with the bare cipher and writing and syncing the plaintext. The copies are removed
// outside the timed part.
void BM_PairedMediaCacheMaterialize25MiB(benchmark::State& state) {
  const QTemporaryDir dir = benchDirectory(state);
  const auto secrets = std::make_shared<platform::FakeSecretStore>();
  const auto vault = std::make_shared<storage::LocalVault>(dir.path() + QStringLiteral("/vault-v1"), secrets, kAccount);
  const std::shared_ptr<chats::AttachmentRepository> assets = assetStore(vault);
  chats::AttachmentDraft draft;
  draft.name = QStringLiteral("clip.mp4");
  draft.bytes = QByteArray(qsizetype(25) << 20, Qt::Uninitialized);
  for (qsizetype i = 0; i < draft.bytes.size(); ++i) draft.bytes[i] = char(i * 131 + 7);
  const chats::MessageAttachmentPtr clip = await(assets->store(draft));
  const QString record = QStringLiteral("asset:") + *clip->localId();
  const QByteArray key = QByteArray::fromBase64(await(secrets->read(vault->keyEntryName())).value().toLatin1());
  const QByteArray associated = (kAccount + QLatin1Char(':') + record).toUtf8();
  bench::RawCipher cipher(key);

  const auto timers = std::make_shared<async::FakeTimers>();
  const auto cache = benchCache(dir.path(), assets, timers);
  await(cache->refresh());  // the directory and the index exist before the first iteration
  const QString anchorFile = dir.path() + QStringLiteral("/anchor.bin");
  // The anchor's buffers are made once: it measures the work, not the first touch of fresh memory.
  QByteArray sealed;
  QByteArray plain;

  Pair pair;
  for (auto _ : state) {
    pair.velmo += secondsOf([&] {
      chats::MediaFileLeasePtr lease = await(cache->acquire(clip));
      benchmark::DoNotOptimize(lease->path());
      await(lease->release());
    });
    pair.anchor += secondsOf([&] {
      readInto(vault->recordPath(record), sealed);
      cipher.open(sealed, associated, plain);
      writeAndSync(anchorFile, plain);
    });
    state.PauseTiming();
    await(cache->clear());
    QFile::remove(anchorFile);
    state.ResumeTiming();
  }
  pair.report(state, 1e3, "ms");
  state.SetLabel(state.range(0) ? "tmpfs" : "disk");
  await(cache->dispose());
}
BENCHMARK(BM_PairedMediaCacheMaterialize25MiB)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A plain walk of a directory: every entry listed and its status read.
qint64 walkDirectory(const QString& path) {
  DIR* dir = ::opendir(QFile::encodeName(path).constData());
  if (!dir) std::abort();
  qint64 total = 0;
  while (dirent* entry = ::readdir(dir)) {
    struct stat info {};
    if (::fstatat(::dirfd(dir), entry->d_name, &info, 0) == 0 && S_ISREG(info.st_mode)) total += info.st_size;
  }
  ::closedir(dir);
  return total;
}

// Refreshing a cache of 1,000 files (every file's size read again, the policy applied, the index
// saved), against a plain walk of the same directory reading every file's status.
void BM_PairedMediaCacheRefresh1000(benchmark::State& state) {
  const QTemporaryDir dir = benchDirectory(state);
  const QString directory = dir.path() + QStringLiteral("/temporary/velmo-cache-v1/") +
                            chats::mediaCacheAccountDirectoryName(kAccount);
  QDir().mkpath(directory);
  std::vector<chats::MediaCacheIndexEntry> records;
  const qint64 now = SystemClock::instance().now().millisecondsSinceEpoch();
  for (int i = 0; i < 1000; ++i) {
    const QString name = chats::newMediaCacheFileName(QStringLiteral("photo %1.jpg").arg(i));
    writeAndSync(directory + QLatin1Char('/') + name, QByteArray(1000 + i, 'x'));
    records.push_back({QStringLiteral("%1").arg(i, 24, 10, QLatin1Char('0')), name, now - i, std::nullopt, false});
  }
  writeAndSync(directory + QStringLiteral("/index.json"), chats::encodeMediaCacheIndex(records));

  const auto timers = std::make_shared<async::FakeTimers>();
  const auto cache = benchCache(dir.path(), assetStore(nullptr), timers);
  await(cache->refresh());  // loads the index
  if (cache->usage().fileCount != 1000) std::abort();

  Pair pair;
  for (auto _ : state) {
    pair.velmo += secondsOf([&] { await(cache->refresh()); });
    pair.anchor += secondsOf([&] { benchmark::DoNotOptimize(walkDirectory(directory)); });
  }
  pair.report(state, 1e3, "ms");
  state.SetLabel(state.range(0) ? "tmpfs" : "disk");
  await(cache->dispose());
}
BENCHMARK(BM_PairedMediaCacheRefresh1000)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(50)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
