#include "core/media/recording/m4a_aac_encoder.h"
#include "core/media/recording/microphone_recorder.h"
#include "core/media/recording/synthetic_capture.h"
#include "support/test_support.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include <QFileInfo>
#include <QTemporaryDir>

#include <time.h>

#include <chrono>
#include <cstdlib>
#include <vector>

// Recording 60 s of voice, paired with libavcodec encoding the same samples bare.
//
// Velmo's side is the whole recorder: samples handed over in 100 ms chunks as the microphone
// delivers them, the level meter, the worker thread, the AAC encoder, the M4A muxer and the file
// (in /dev/shm, so that the disk does not count). The anchor converts the same samples to float
// by hand and encodes them with the native AAC encoder, writing nothing. Counters: velmo_ms and
// anchor_ms (wall time per 60 s of audio) and their ratio; cpu_ratio, the same for processor time
// (Velmo's side encodes on a second thread); and core_share_percent: the processor time that
// Velmo's side takes (all threads) as a share of the 60 s that a live recording lasts, i.e. of
// one core.

namespace {

using namespace velmo::media;
using Clock = std::chrono::steady_clock;

constexpr int kRate = 44100;
constexpr qint64 kChunk = kRate / 10;
constexpr int kChunks = 600;  // 60 s

double processSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

std::vector<QByteArray> voiceChunks() {
  std::vector<QByteArray> chunks;
  chunks.reserve(kChunks);
  for (int i = 0; i < kChunks; ++i) {
    // A tone whose loudness wanders like speech.
    const double amplitude = 0.1 + 0.4 * ((i * 7) % 10) / 10.0;
    chunks.push_back(test::sine(kChunk, amplitude, 220.0 + (i % 5) * 40.0, i * kChunk));
  }
  return chunks;
}

void recordWithVelmo(const std::vector<QByteArray>& chunks, const QString& path) {
  auto control = std::make_shared<test::SyntheticCapture::Control>();
  MicrophoneRecorder recorder([control] { return std::make_unique<test::SyntheticCapture>(control); });
  velmo::test::await(recorder.start(AudioRecordingConfig{}, path));
  for (const QByteArray& chunk : chunks) {
    control->live->push(chunk);
    benchmark::DoNotOptimize(recorder.amplitudeDecibels());
  }
  if (!velmo::test::await(recorder.stop(std::nullopt))) std::abort();
}

void encodeBare(const std::vector<QByteArray>& chunks) {
  const AVCodec* aac = avcodec_find_encoder_by_name("aac");
  AVCodecContext* codec = avcodec_alloc_context3(aac);
  codec->sample_fmt = AV_SAMPLE_FMT_FLTP;
  codec->sample_rate = kRate;
  av_channel_layout_default(&codec->ch_layout, 1);
  codec->bit_rate = 64000;
  codec->time_base = AVRational{1, kRate};
  if (avcodec_open2(codec, aac, nullptr) < 0) std::abort();
  AVFrame* frame = av_frame_alloc();
  frame->format = AV_SAMPLE_FMT_FLTP;
  frame->sample_rate = kRate;
  frame->nb_samples = codec->frame_size;
  av_channel_layout_copy(&frame->ch_layout, &codec->ch_layout);
  if (av_frame_get_buffer(frame, 0) < 0) std::abort();
  AVPacket* packet = av_packet_alloc();

  std::vector<qint16> samples;
  samples.reserve(size_t(kRate) * 60);
  for (const QByteArray& chunk : chunks) {
    const auto* data = reinterpret_cast<const qint16*>(chunk.constData());
    samples.insert(samples.end(), data, data + chunk.size() / 2);
  }
  auto drain = [&] {
    while (avcodec_receive_packet(codec, packet) == 0) av_packet_unref(packet);
  };
  qint64 pts = 0;
  for (size_t at = 0; at < samples.size(); at += size_t(codec->frame_size)) {
    const int count = int(std::min<size_t>(size_t(codec->frame_size), samples.size() - at));
    if (av_frame_make_writable(frame) < 0) std::abort();
    auto* out = reinterpret_cast<float*>(frame->data[0]);
    for (int i = 0; i < count; ++i) out[i] = float(samples[at + size_t(i)]) / 32768.0f;
    frame->nb_samples = count;
    frame->pts = pts;
    pts += count;
    if (avcodec_send_frame(codec, frame) < 0) std::abort();
    drain();
  }
  avcodec_send_frame(codec, nullptr);
  drain();
  av_packet_free(&packet);
  av_frame_free(&frame);
  avcodec_free_context(&codec);
}

void BM_VoiceRecording60s(benchmark::State& state) {
  const std::vector<QByteArray> chunks = voiceChunks();
  const bool shm = QFileInfo(QStringLiteral("/dev/shm")).isWritable();
  QTemporaryDir dir(shm ? QStringLiteral("/dev/shm/velmo-voice-bench-XXXXXX") : QString());
  double velmo = 0;
  double anchor = 0;
  double cpu = 0;
  double anchorCpu = 0;
  int round = 0;
  for (auto _ : state) {
    const QString path = dir.filePath(QStringLiteral("velmo-voice-%1.m4a").arg(round++));
    const double cpuBefore = processSeconds();
    const auto start = Clock::now();
    recordWithVelmo(chunks, path);
    const auto middle = Clock::now();
    const double cpuMiddle = processSeconds();
    cpu += cpuMiddle - cpuBefore;
    encodeBare(chunks);
    anchor += std::chrono::duration<double>(Clock::now() - middle).count();
    anchorCpu += processSeconds() - cpuMiddle;
    velmo += std::chrono::duration<double>(middle - start).count();
    QFile::remove(path);
  }
  const double n = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
  state.counters["velmo_ms"] = velmo * 1000 / n;
  state.counters["anchor_ms"] = anchor * 1000 / n;
  state.counters["ratio"] = anchor > 0 ? velmo / anchor : 0;
  state.counters["cpu_ratio"] = anchorCpu > 0 ? cpu / anchorCpu : 0;
  state.counters["core_share_percent"] = cpu / n / 60.0 * 100.0;
}
BENCHMARK(BM_VoiceRecording60s)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
