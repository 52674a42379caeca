// The playback engine paired with a bare libmpv client doing the same work with the same options:
// opening a video to its first rendered frame (on the software render path, and on the OpenGL path
// when the benchmarks run on a display with OpenGL), and rendering one 1280 × 720 frame on the
// software path (the engine's video output against a bare mpv_render_context_render into an image).
#include "bench_pairs.h"
#include "core/async/timers.h"
#include "core/media/bare_mpv_anchor.h"
#include "core/media/media_kit_playback_engine.h"
#include "core/media/mpv_video_output.h"
#include "core/media/test_media.h"
#include "support/test_support.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

namespace {

using namespace velmo;
using velmo::bench::secondsOf;

constexpr int kLimitMs = 8000;

// One clip per size, made once.
QString clip(QSize size) {
  static QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("clip-%1x%2.mp4").arg(size.width()).arg(size.height()));
  if (!QFile::exists(path)) {
    const QString error = test::runFfmpeg(
        {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
         QStringLiteral("testsrc2=size=%1x%2:rate=25:duration=4").arg(size.width()).arg(size.height()),
         QStringLiteral("-c:v"), QStringLiteral("mpeg4"), QStringLiteral("-q:v"), QStringLiteral("3"), path});
    if (!error.isEmpty()) return {};
  }
  return path;
}

std::unique_ptr<media::MediaKitPlaybackEngine> engineOn(media::VideoOutput::Path path) {
  return std::make_unique<media::MediaKitPlaybackEngine>(media::MediaKitPlaybackEngine::Options{
      true, QStringLiteral("null"), std::make_shared<async::QtTimerService>(), path});
}

void disposeEngine(std::unique_ptr<media::MediaKitPlaybackEngine> engine) {
  test::await(engine->dispose());
  engine.reset();
}

// Engine: made, opened, first frame rendered, disposed. Anchor: the bare client the same way.
void BM_PairedOpenToFirstFrame(benchmark::State& state) {
  const auto path = state.range(0) == 0 ? media::VideoOutput::Path::Software : media::VideoOutput::Path::OpenGL;
  if (path == media::VideoOutput::Path::OpenGL && media::preferredVideoPath() != path) {
    state.SkipWithError("no OpenGL here (run under xvfb-run for the OpenGL path)");
    return;
  }
  const QString file = clip(QSize(640, 360));
  if (file.isEmpty()) {
    state.SkipWithError("ffmpeg could not make the clip");
    return;
  }
  bench::Pair pair;
  bench::PairSamples samples;
  for (auto _ : state) {
    bool framed = false;
    const double velmo = secondsOf([&] {
      auto engine = engineOn(path);
      test::await(engine->open(file));
      framed = test::processUntil([&] { return engine->videoOutput()->hasFirstFrame(); }, kLimitMs);
      disposeEngine(std::move(engine));
    });
    bool anchored = false;
    const double anchor = secondsOf([&] {
      media::anchor::BareMpvPlayer bare;
      anchored = bare.openToFirstFrame(file, kLimitMs);
    });
    if (!framed || !anchored) {
      state.SkipWithError("no first frame");
      return;
    }
    pair.velmo += velmo;
    pair.anchor += anchor;
    samples.add(velmo, anchor);
  }
  pair.report(state, 1e3, "ms");
  samples.report(state, 1e3, "ms");
}
BENCHMARK(BM_PairedOpenToFirstFrame)->Arg(0)->Arg(1)->Iterations(15)->Unit(benchmark::kMillisecond)->UseRealTime();

// One 1280 × 720 frame rendered again, as every new frame is: the engine's video output (into
// its back image, then handed to the front) against a bare render into one image.
void BM_PairedSoftwareFrame1280x720(benchmark::State& state) {
  const QString file = clip(QSize(1280, 720));
  if (file.isEmpty()) {
    state.SkipWithError("ffmpeg could not make the clip");
    return;
  }
  auto engine = engineOn(media::VideoOutput::Path::Software);
  test::await(engine->open(file));
  auto* output = static_cast<media::MpvVideoOutput*>(engine->videoOutput());
  media::anchor::BareMpvPlayer bare;
  if (!test::processUntil([&] { return output->hasFirstFrame(); }, kLimitMs) || !bare.openToFirstFrame(file, kLimitMs)) {
    state.SkipWithError("no first frame");
    return;
  }
  QImage target(1280, 720, QImage::Format_ARGB32_Premultiplied);
  bench::Pair pair;
  bench::PairSamples samples;
  for (auto _ : state) {
    bool rendered = false;
    const double velmo = secondsOf([&] {
      rendered = output->renderFrame();
      benchmark::DoNotOptimize(output->takeFrame());
    });
    bool anchored = false;
    const double anchor = secondsOf([&] { anchored = bare.render(target); });
    if (!rendered || !anchored) {
      state.SkipWithError("a render failed");
      break;
    }
    pair.velmo += velmo;
    pair.anchor += anchor;
    samples.add(velmo, anchor);
  }
  pair.report(state, 1e3, "ms");
  samples.report(state, 1e3, "ms");
  disposeEngine(std::move(engine));
}
BENCHMARK(BM_PairedSoftwareFrame1280x720)->Iterations(200)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
