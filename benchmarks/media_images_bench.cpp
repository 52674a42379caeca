#include "features/chats/application/media/media_image_coordinator.h"
#include "features/chats/application/media/media_test_images.h"
#include "support/test_support.h"

#include <benchmark/benchmark.h>

#include "bench_images.h"
#include "bench_pairs.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>

#include <malloc.h>

// The image decode pipeline paired with its anchors: a 24-megapixel JPEG decoded through the
// coordinator (source cache, decode slot, worker thread, lease) to a 600 × 400 display size and to
// a 256 px thumbnail, against a bare QImageReader scaled decode of the same bytes; and the memory
// that 200 visible thumbnails hold, against the same 200 frames decoded by QImageReader alone.

namespace {

using namespace velmo;
using namespace velmo::chats::media;
using bench::bareScaledDecode;
using bench::Pair;
using bench::PairSamples;
using bench::secondsOf;
using velmo::test::await;
namespace images = velmo::chats::media::test;

const QByteArray& photo24Mpx() {
  static const QByteArray bytes = images::encodeImage(images::patternImage(QSize(6000, 4000)), "jpeg");
  return bytes;
}

// Decodes the photo into a box of `box` (contain), a fresh load every iteration: the bytes come from
// the source cache after the first (as for a view shown again), the frame is decoded anew.
void pairedPhotoDecode(benchmark::State& state, QSize box) {
  auto repository = std::make_shared<images::MemoryAttachmentRepository>();
  repository->put(QStringLiteral("photo"), photo24Mpx());
  MediaImageCoordinator coordinator(repository, nullptr);
  const chats::MessageAttachmentPtr attachment = images::imageAttachment(QStringLiteral("photo"), QSize(6000, 4000));
  const MediaImageDecodeRequest request{box.width(), box.height(), MediaBoxFit::contain, 4096, 4194304};
  const QSize expected = request.decodeSize(QSize(6000, 4000));
  Pair pair;
  PairSamples samples;
  for (auto _ : state) {
    MediaImageLeasePtr lease;
    const double velmo = secondsOf([&] {
      lease = await(coordinator.decode(attachment, request, std::make_shared<MediaImageCancellation>()));
    });
    QImage anchor;
    const double bare = secondsOf([&] { anchor = bareScaledDecode(photo24Mpx(), expected); });
    if (lease->image().size() != expected || anchor.size() != expected) state.SkipWithError("unexpected size");
    lease->dispose();
    pair.velmo += velmo;
    pair.anchor += bare;
    samples.add(velmo, bare);
  }
  pair.report(state, 1e3, "ms");
  samples.report(state, 1e3, "ms");
  state.SetLabel(QStringLiteral("%1x%2").arg(expected.width()).arg(expected.height()).toStdString());
}

void BM_PairedDecodePhoto24MpxToDisplay(benchmark::State& state) { pairedPhotoDecode(state, QSize(600, 400)); }
BENCHMARK(BM_PairedDecodePhoto24MpxToDisplay)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PairedDecodePhoto24MpxToThumbnail(benchmark::State& state) { pairedPhotoDecode(state, QSize(256, 256)); }
BENCHMARK(BM_PairedDecodePhoto24MpxToThumbnail)->Unit(benchmark::kMillisecond)->UseRealTime();

qint64 heapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return qint64(info.uordblks + info.hblkhd);
}

// 200 stored 256 × 171 PNG thumbnails shown in 120 × 120 tiles (cover), each view holding its
// lease; the store hands out fresh bytes on every read, as the vault does. Velmo's figure is the
// heap that the leases and the coordinator (with its cache of idle encoded bytes) hold; the
// anchor's is the heap of the 200 frames decoded at the same size by QImageReader.
void BM_PairedMemoryOf200Thumbnails(benchmark::State& state) {
  constexpr int kCount = 200;
  auto repository = std::make_shared<images::MemoryAttachmentRepository>();
  repository->setCopyOnRead(true);
  QList<QByteArray> encoded;
  QList<chats::MessageAttachmentPtr> attachments;
  for (int i = 0; i < kCount; ++i) {
    const QString key = QStringLiteral("thumb-%1").arg(i);
    encoded.push_back(images::encodeImage(images::patternImage(QSize(256, 171), QColor::fromHsv(i % 360, 160, 200)), "png"));
    repository->put(key, encoded.last());
    attachments.push_back(images::imageAttachment(key, QSize(256, 171)));
  }
  const MediaImageDecodeRequest tile{120, 120, MediaBoxFit::cover, 4096, 4194304};
  const QSize decoded = tile.decodeSize(QSize(256, 171));
  double velmoBytes = 0;
  double trimmedBytes = 0;
  double anchorBytes = 0;
  for (auto _ : state) {
    {
      malloc_trim(0);
      const qint64 before = heapInUse();
      MediaImageCoordinator coordinator(repository, nullptr);
      QList<MediaImageLeasePtr> leases;
      for (const auto& attachment : attachments) {
        leases.push_back(await(coordinator.decode(attachment, tile, std::make_shared<MediaImageCancellation>())));
      }
      velmoBytes += double(heapInUse() - before);
      coordinator.trimMemory();
      trimmedBytes += double(heapInUse() - before);
      for (const auto& lease : leases) lease->dispose();
    }
    {
      malloc_trim(0);
      const qint64 before = heapInUse();
      QList<QImage> frames;
      for (const QByteArray& bytes : encoded) frames.push_back(bareScaledDecode(bytes, decoded));
      anchorBytes += double(heapInUse() - before);
    }
  }
  const double n = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
  state.counters["velmo_KiB"] = velmoBytes / n / 1024;
  state.counters["velmo_trimmed_KiB"] = trimmedBytes / n / 1024;
  state.counters["anchor_KiB"] = anchorBytes / n / 1024;
  state.counters["ratio"] = anchorBytes > 0 ? velmoBytes / anchorBytes : 0;
  state.counters["trimmed_ratio"] = anchorBytes > 0 ? trimmedBytes / anchorBytes : 0;
  state.SetLabel(QStringLiteral("%1x%2 frames").arg(decoded.width()).arg(decoded.height()).toStdString());
}
BENCHMARK(BM_PairedMemoryOf200Thumbnails)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
