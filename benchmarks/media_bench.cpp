#include "core/async/timers.h"
#include "core/platform/file_dialogs.h"
#include "features/chats/data/media/local_attachment_repository.h"
#include "features/chats/data/mock_chat_repository.h"
#include "features/chats/data/stored_chat_repository.h"
#include "features/chats/data/media/media_metadata_reader.h"
#include "support/test_support.h"

#include <benchmark/benchmark.h>

#include "bench_cipher.h"
#include "bench_pairs.h"
#include "bench_vault.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

// The attachment pipeline paired with its anchors: a 25 MiB attachment stored and read through
// the asset store against the bare cipher and file I/O on the same bytes, a whole attachment send
// with a small and a large asset index against a durable write, and the description of a
// 24-megapixel photo against the bare scaled decode of QImageReader. Argument 0 puts the vault in
// a temporary directory on the normal disk, 1 in /dev/shm.

namespace {

using namespace velmo;
using bench::Pair;
using bench::PairSamples;
using bench::RawCipher;
using bench::secondsOf;
using velmo::test::await;

constexpr qsizetype kAssetBytes = 25 * 1024 * 1024;

QByteArray assetBytes() {
  QByteArray data(kAssetBytes, Qt::Uninitialized);
  for (qsizetype i = 0; i < data.size(); ++i) data[i] = char(i * 131 + 17);
  return data;
}

struct AssetBench : bench::BenchVault {
  explicit AssetBench(const benchmark::State& state)
      : BenchVault(state),
        repository(storage::PendingVault::ready(vault), std::make_shared<FakeClock>(),
                   std::make_shared<platform::FakeFileDialogs>()) {}

  chats::LocalAttachmentRepository repository;
};

chats::AttachmentDraft draftOf(QByteArray bytes) {
  chats::AttachmentDraft draft;
  draft.name = QStringLiteral("archive.bin");
  draft.bytes = std::move(bytes);
  return draft;
}

// Storing: the asset record and the index through the vault, against sealing the bytes and
// storing them durably in the same directory.
void BM_PairedAssetStore25MiB(benchmark::State& state) {
  AssetBench bench(state);
  const QByteArray bytes = assetBytes();
  await(bench.repository.releaseUnsent(await(bench.repository.store(draftOf(bytes)))));  // the key
  RawCipher cipher(bench.key());
  const QString directory = bench.vault->accountDirectory();
  const QByteArray associated = bench.associated(QStringLiteral("asset:bench"));
  QByteArray sealed;
  Pair pair;
  PairSamples samples;
  for (auto _ : state) {
    chats::MessageAttachmentPtr stored;
    const double velmo = secondsOf([&] { stored = await(bench.repository.store(draftOf(bytes))); });
    const double anchor = secondsOf([&] {
      cipher.seal(bytes, associated, sealed);
      bench::durableWrite(directory, sealed);
    });
    pair.velmo += velmo;
    pair.anchor += anchor;
    samples.add(velmo, anchor);
    state.PauseTiming();
    await(bench.repository.releaseUnsent(stored));  // keeps the directory at one asset
    state.ResumeTiming();
  }
  pair.report(state, 1e3, "ms");
  samples.report(state, 1e3, "ms");
  state.SetLabel(bench::placeOf(state));
}
BENCHMARK(BM_PairedAssetStore25MiB)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// An attachment send as the draft road runs it (the asset and its thumbnail stored, the message
// committed to the journal, the assets confirmed) with range(1) assets already in the account's
// index, against one plain durable write of the attachment's bytes in the same directory. The cost
// of a send must not grow with the index: compare the 10 and the 10,000 rows. A fixed number of
// sends per row, so that the folds of the index (one per 64 changes, or per a 64th of the index)
// are paid in each mean as often as they come.
void BM_PairedAttachmentSend(benchmark::State& state) {
  bench::BenchVault bench(state);
  auto clock = std::make_shared<FakeClock>(DateTime::utc(2030, 1, 1));
  chats::AssetReservations earlier;
  for (qint64 i = 0; i < state.range(1); ++i) earlier.insert(QStringLiteral("%1").arg(i, 24, 16, QLatin1Char('0')), clock->now());
  await(bench.vault->write(chats::LocalAssetIndex::kRecord, chats::LocalAssetIndex::encodeAssets(earlier)));
  auto engine = std::make_shared<chats::MockChatRepository>(QStringLiteral("Ana"), true, *clock);
  chats::StoredChatRepository chatsRepository(engine, storage::PendingVault::ready(bench.vault),
                                              std::make_shared<async::FakeTimers>(), *clock);
  chats::LocalAttachmentRepository assets(storage::PendingVault::ready(bench.vault), clock,
                                          std::make_shared<platform::FakeFileDialogs>());
  QByteArray photo(256 * 1024, Qt::Uninitialized);
  for (qsizetype i = 0; i < photo.size(); ++i) photo[i] = char(i * 131 + 17);
  const QByteArray thumbnail = photo.left(16 * 1024);
  int n = 0;
  const auto send = [&] {
    chats::AttachmentDraft draft;
    draft.name = QStringLiteral("photo.jpg");
    draft.bytes = photo;
    draft.kind = chats::MessageAttachmentKind::image;
    draft.thumbnail = thumbnail;
    const chats::MessageAttachmentPtr stored = await(assets.store(std::move(draft)));
    await(chatsRepository.sendText(QStringLiteral("irva"), QStringLiteral("local-%1").arg(++n), QString(), {}, stored));
    assets.confirmStored(stored);
  };
  await(chatsRepository.loadChats());
  send();  // the key, the index and the journal's baseline
  const QString directory = bench.vault->accountDirectory();
  Pair pair;
  PairSamples samples;
  for (auto _ : state) {
    const double velmo = secondsOf(send);
    const double anchor = secondsOf([&] { bench::durableWrite(directory, photo); });
    pair.velmo += velmo;
    pair.anchor += anchor;
    samples.add(velmo, anchor);
  }
  pair.report(state, 1e3, "ms");
  samples.report(state, 1e3, "ms");
  state.SetLabel(std::string(bench::placeOf(state)) + ", " + std::to_string(state.range(1)) + " assets in the index");
  chatsRepository.close();
}
BENCHMARK(BM_PairedAttachmentSend)
    ->Args({0, 10})
    ->Args({0, 10'000})
    ->Args({1, 10})
    ->Args({1, 10'000})
    ->Iterations(320)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Reads the whole file into `buffer`, which already has the file's size (no allocation, so the
// anchor pays no page faults for fresh memory).
void readInto(const QString& path, QByteArray& buffer) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
  qsizetype filled = 0;
  while (fd >= 0 && filled < buffer.size()) {
    const ssize_t n = ::read(fd, buffer.data() + filled, size_t(buffer.size() - filled));
    if (n <= 0) break;
    filled += n;
  }
  if (fd < 0 || filled != buffer.size()) std::abort();
  ::close(fd);
}

// Reading: the asset through the vault, against reading the sealed file into a buffer and opening
// it with the bare cipher into another, both buffers reused.
void BM_PairedAssetRead25MiB(benchmark::State& state) {
  AssetBench bench(state);
  const QByteArray bytes = assetBytes();
  const chats::MessageAttachmentPtr stored = await(bench.repository.store(draftOf(bytes)));
  RawCipher cipher(bench.key());
  const QString name = chats::assetRecordName(*stored->localId());
  const QString path = bench.vault->recordPath(name);
  const QByteArray associated = bench.associated(name);
  QByteArray sealed(bench::readWhole(path).size(), Qt::Uninitialized);
  QByteArray opened;
  cipher.open(bench::readWhole(path), associated, opened);  // touches both buffers once
  Pair pair;
  PairSamples samples;
  for (auto _ : state) {
    const double velmo = secondsOf([&] { benchmark::DoNotOptimize(await(bench.repository.read(stored)).size()); });
    const double anchor = secondsOf([&] {
      readInto(path, sealed);
      cipher.open(sealed, associated, opened);
    });
    if (opened != bytes) state.SkipWithError("the anchor read other bytes");
    pair.velmo += velmo;
    pair.anchor += anchor;
    samples.add(velmo, anchor);
  }
  pair.report(state, 1e3, "ms");
  samples.report(state, 1e3, "ms");
  state.SetLabel(bench::placeOf(state));
}
BENCHMARK(BM_PairedAssetRead25MiB)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A 6000 x 4000 photo with some detail, as a camera JPEG.
QByteArray photo() {
  QImage image(6000, 4000, QImage::Format_RGB32);
  QPainter painter(&image);
  QLinearGradient gradient(0, 0, 6000, 4000);
  gradient.setColorAt(0, QColor(30, 80, 160));
  gradient.setColorAt(1, QColor(220, 160, 60));
  painter.fillRect(image.rect(), gradient);
  for (int i = 0; i < 400; ++i) painter.fillRect((i * 677) % 5900, (i * 389) % 3900, 100, 100, QColor::fromHsv(i % 360, 200, 220));
  painter.end();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPEG", 90);
  return bytes;
}

// Describing: MIME type, size and the 256 px PNG thumbnail, against QImageReader decoding the same
// bytes at that size.
void BM_PairedDescribePhoto24Mpx(benchmark::State& state) {
  const QByteArray bytes = photo();
  QTemporaryDir dir;
  auto previews = std::make_shared<chats::TemporaryMediaPreviewFiles>([&dir] { return dir.path(); },
                                                                      std::make_shared<FakeClock>());
  const chats::MediaMetadataReader reader(previews, chats::createMpvProbePlayer,
                                          std::make_shared<async::QtTimerService>());
  Pair pair;
  PairSamples samples;
  for (auto _ : state) {
    const double velmo = secondsOf([&] {
      const chats::AttachmentDraft draft = await(reader.describeInput(QStringLiteral("photo.jpg"), bytes, {}));
      if (!draft.thumbnail) std::abort();
    });
    const double anchor = secondsOf([&] {
      QBuffer buffer;
      buffer.setData(bytes);
      buffer.open(QIODevice::ReadOnly);
      QImageReader decoder(&buffer);
      decoder.setScaledSize(QSize(256, 171));
      benchmark::DoNotOptimize(decoder.read().constBits());
    });
    pair.velmo += velmo;
    pair.anchor += anchor;
    samples.add(velmo, anchor);
  }
  pair.report(state, 1e3, "ms");
  samples.report(state, 1e3, "ms");
}
BENCHMARK(BM_PairedDescribePhoto24Mpx)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
