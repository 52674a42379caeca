#include "core/media/recording/m4a_aac_encoder.h"

#include "core/errors/errors.h"
#include "core/media/recording/audio_recorder.h"
#include "core/media/recording/libav_log.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavformat/avio.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mem.h>
#include <libswresample/swresample.h>
}

#include <cstdio>
#include <vector>

namespace velmo::media {
namespace {

constexpr int kIoBufferBytes = 64 * 1024;
constexpr qsizetype kBytesPerSample = 2;

[[noreturn]] void fail(const char* message) { throw AudioRecorderError(QString::fromLatin1(message)); }

void check(int result, const char* message) {
  if (result < 0) fail(message);
}

// The I/O context's callbacks over the open QFile. The container needs seeking: the sizes of the
// media data are written back into its header at the end.
#if LIBAVFORMAT_VERSION_MAJOR >= 61
int writeToFile(void* opaque, const uint8_t* buffer, int size) {
#else
int writeToFile(void* opaque, uint8_t* buffer, int size) {
#endif
  auto* file = static_cast<QFile*>(opaque);
  return file->write(reinterpret_cast<const char*>(buffer), size) == size ? size : AVERROR(EIO);
}

int64_t seekInFile(void* opaque, int64_t offset, int whence) {
  auto* file = static_cast<QFile*>(opaque);
  if (whence & AVSEEK_SIZE) return file->size();
  switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET:
      break;
    case SEEK_CUR:
      offset += file->pos();
      break;
    case SEEK_END:
      offset += file->size();
      break;
    default:
      return AVERROR(EINVAL);
  }
  return offset >= 0 && file->seek(offset) ? offset : AVERROR(EIO);
}

}  // namespace

struct M4aAacEncoder::State {
  std::unique_ptr<QFile> file;
  AVFormatContext* format = nullptr;
  AVIOContext* io = nullptr;
  AVCodecContext* codec = nullptr;
  AVStream* stream = nullptr;
  SwrContext* resampler = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  int channels = 1;
  int frameSamples = 1024;  // the encoder's frame, per channel
  QByteArray pending;        // samples waiting for a whole encoder frame
  qint64 nextPts = 0;
  qint64 framesIn = 0;
  bool finished = false;

  ~State() {
    routeLibavLog();  // closing the encoder logs its statistics
    av_packet_free(&packet);
    av_frame_free(&frame);
    swr_free(&resampler);
    avcodec_free_context(&codec);
    if (format) avformat_free_context(format);  // a custom I/O context is not freed with it
    if (io) {
      av_freep(&io->buffer);
      avio_context_free(&io);
    }
    if (file) file->close();
  }

  void open(const Settings& settings) {
    routeLibavLog();
    channels = settings.channels;
    const AVCodec* aac = avcodec_find_encoder_by_name("aac");
    if (!aac) fail("AAC encoder not available");
    check(avformat_alloc_output_context2(&format, nullptr, "ipod", nullptr), "Could not start the encoder");

    auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferBytes));
    if (!buffer) fail("Could not start the encoder");
    io = avio_alloc_context(buffer, kIoBufferBytes, 1, file.get(), nullptr, writeToFile, seekInFile);
    if (!io) {
      av_free(buffer);
      fail("Could not start the encoder");
    }
    format->pb = io;
    format->flags |= AVFMT_FLAG_CUSTOM_IO;
    // Only named, never opened: the muxer checks the extension of the name.
    format->url = av_strdup(file->fileName().toUtf8().constData());

    codec = avcodec_alloc_context3(aac);
    if (!codec) fail("Could not start the encoder");
    codec->sample_fmt = AV_SAMPLE_FMT_FLTP;
    codec->sample_rate = settings.sampleRate;
    av_channel_layout_default(&codec->ch_layout, channels);
    codec->bit_rate = settings.bitRate;
    codec->profile = FF_PROFILE_AAC_LOW;
    codec->time_base = AVRational{1, settings.sampleRate};
    if (format->oformat->flags & AVFMT_GLOBALHEADER) codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    check(avcodec_open2(codec, aac, nullptr), "Could not start the encoder");
    frameSamples = codec->frame_size > 0 ? codec->frame_size : 1024;

    stream = avformat_new_stream(format, nullptr);
    if (!stream) fail("Could not start the encoder");
    stream->time_base = codec->time_base;
    check(avcodec_parameters_from_context(stream->codecpar, codec), "Could not start the encoder");

    check(swr_alloc_set_opts2(&resampler, &codec->ch_layout, AV_SAMPLE_FMT_FLTP, settings.sampleRate,
                              &codec->ch_layout, AV_SAMPLE_FMT_S16, settings.sampleRate, 0, nullptr),
          "Could not start the encoder");
    check(swr_init(resampler), "Could not start the encoder");

    frame = av_frame_alloc();
    packet = av_packet_alloc();
    if (!frame || !packet) fail("Could not start the encoder");
    frame->format = AV_SAMPLE_FMT_FLTP;
    frame->sample_rate = settings.sampleRate;
    frame->nb_samples = frameSamples;
    check(av_channel_layout_copy(&frame->ch_layout, &codec->ch_layout), "Could not start the encoder");
    check(av_frame_get_buffer(frame, 0), "Could not start the encoder");

    check(avformat_write_header(format, nullptr), "Could not write the recording");
  }

  // One encoder frame of `count` sample frames (fewer only for the last one).
  void encode(const char* samples, int count) {
    // The encoder may still hold a reference to the previous frame's buffer.
    check(av_frame_make_writable(frame), "Could not encode the recording");
    const auto* input = reinterpret_cast<const uint8_t*>(samples);
    const int converted = swr_convert(resampler, frame->data, count, &input, count);
    if (converted != count) fail("Could not encode the recording");
    frame->nb_samples = count;
    frame->pts = nextPts;
    nextPts += count;
    send(frame);
  }

  void send(AVFrame* input) {
    check(avcodec_send_frame(codec, input), "Could not encode the recording");
    for (;;) {
      const int received = avcodec_receive_packet(codec, packet);
      if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return;
      check(received, "Could not encode the recording");
      av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
      packet->stream_index = stream->index;
      // Takes the packet's data and leaves it blank for the next one.
      check(av_interleaved_write_frame(format, packet), "Could not write the recording");
    }
  }
};

M4aAacEncoder::M4aAacEncoder(std::unique_ptr<QFile> file, Settings settings) : _state(std::make_unique<State>()) {
  if (!file || !file->isOpen() || !file->isWritable()) throw ArgumentError(QStringLiteral("File must be open for writing"), QStringLiteral("file"));
  if (settings.sampleRate <= 0 || settings.channels < 1 || settings.channels > 2 || settings.bitRate <= 0) {
    throw ArgumentError(QStringLiteral("Unsupported encoder settings"), QStringLiteral("settings"));
  }
  _state->file = std::move(file);
  routeLibavLog();
  _state->open(settings);
}

M4aAacEncoder::~M4aAacEncoder() = default;

qint64 M4aAacEncoder::framesWritten() const { return _state->framesIn; }

void M4aAacEncoder::write(QByteArrayView interleavedSamples) {
  State& s = *_state;
  if (s.finished) throw StateError(QStringLiteral("Encoder already finished"));
  const qsizetype frameBytes = kBytesPerSample * s.channels;
  const qsizetype chunkBytes = frameBytes * s.frameSamples;
  const qsizetype before = s.pending.size();
  s.pending.append(interleavedSamples.data(), interleavedSamples.size());
  s.framesIn += (s.pending.size() / frameBytes) - (before / frameBytes);

  qsizetype offset = 0;
  while (s.pending.size() - offset >= chunkBytes) {
    s.encode(s.pending.constData() + offset, s.frameSamples);
    offset += chunkBytes;
  }
  if (offset > 0) s.pending.remove(0, offset);
}

void M4aAacEncoder::finish() {
  State& s = *_state;
  if (s.finished) throw StateError(QStringLiteral("Encoder already finished"));
  s.finished = true;
  routeLibavLog();
  const qsizetype frameBytes = kBytesPerSample * s.channels;
  const int rest = int(s.pending.size() / frameBytes);
  if (rest > 0) s.encode(s.pending.constData(), rest);
  s.pending.clear();
  s.send(nullptr);  // drain the encoder's look-ahead
  check(av_write_trailer(s.format), "Could not write the recording");
  avio_flush(s.io);
  if (s.io->error < 0) fail("Could not write the recording");
  if (!s.file->flush()) fail("Could not write the recording");
  s.file->close();
}

}  // namespace velmo::media
