#include "recording_probe.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include <cmath>
#include <memory>
#include <stdexcept>

namespace velmo::media::test {
namespace {

void check(int result, const char* what) {
  if (result < 0) throw std::runtime_error(what);
}

struct Handles {
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  ~Handles() {
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
  }
};

void drain(Handles& h, RecordingProbe& probe, float& peak) {
  for (;;) {
    const int received = avcodec_receive_frame(h.codec, h.frame);
    if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return;
    check(received, "decode");
    probe.decodedFrames += h.frame->nb_samples;
    if (h.frame->format == AV_SAMPLE_FMT_FLTP) {
      for (int c = 0; c < h.frame->ch_layout.nb_channels; ++c) {
        const auto* samples = reinterpret_cast<const float*>(h.frame->extended_data[c]);
        for (int i = 0; i < h.frame->nb_samples; ++i) peak = std::max(peak, std::fabs(samples[i]));
      }
    }
    av_frame_unref(h.frame);
  }
}

}  // namespace

RecordingProbe probeRecording(const QString& path) {
  Handles h;
  check(avformat_open_input(&h.format, path.toUtf8().constData(), nullptr, nullptr), "open");
  check(avformat_find_stream_info(h.format, nullptr), "stream info");
  if (h.format->nb_streams != 1) throw std::runtime_error("streams");
  const AVStream* stream = h.format->streams[0];
  const AVCodecParameters* parameters = stream->codecpar;

  RecordingProbe probe;
  probe.container = QString::fromLatin1(h.format->iformat->name);
  probe.codec = QString::fromLatin1(avcodec_get_name(parameters->codec_id));
  probe.profile = parameters->profile;
  probe.sampleRate = parameters->sample_rate;
  probe.channels = parameters->ch_layout.nb_channels;
  probe.durationSeconds = double(h.format->duration) / AV_TIME_BASE;
  probe.bitRate = parameters->bit_rate;

  const AVCodec* decoder = avcodec_find_decoder(parameters->codec_id);
  if (!decoder) throw std::runtime_error("decoder");
  h.codec = avcodec_alloc_context3(decoder);
  check(avcodec_parameters_to_context(h.codec, parameters), "parameters");
  h.codec->pkt_timebase = stream->time_base;
  check(avcodec_open2(h.codec, decoder, nullptr), "open decoder");

  float peak = 0;
  while (av_read_frame(h.format, h.packet) >= 0) {
    const int sent = avcodec_send_packet(h.codec, h.packet);
    av_packet_unref(h.packet);
    check(sent, "send");
    drain(h, probe, peak);
  }
  check(avcodec_send_packet(h.codec, nullptr), "flush");
  drain(h, probe, peak);
  probe.peakDecibels = peak > 0 ? 20.0 * std::log10(double(peak)) : -160.0;
  return probe;
}

}  // namespace velmo::media::test
