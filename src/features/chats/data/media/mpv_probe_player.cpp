/*
 * Runs a paused player without picture or sound output to learn the duration, display size and
 * first frame of one file. The player's signals complete two promises in a shared state, and the
 * coroutines wait on their futures. Opening comes first, since the size and the screenshot depend
 * on a loaded file. The promises complete only once, so each probe serves a single file.
 */
#include "core/async/shared_future.h"
#include "core/media/media_module.h"
#include "features/chats/data/media/media_probe.h"

namespace velmo::chats {
namespace {

// Held through shared_ptr by the player object, its signal handlers and a running open(), so it
// lives until the last of them lets go.
struct ProbeState {
  async::SharedPromise<void> opened;
  async::SharedPromise<qint64> duration;
  QVariantMap videoParams;  // read once the first frame is there

  // Fails only what is still pending. If the file ends after a successful open, that open stands
  // and just an unreported duration fails.
  void fail(const std::exception_ptr& error) {
    if (!opened.isCompleted()) opened.setException(error);
    if (!duration.isCompleted()) duration.setException(error);
  }
};

// Seconds become microseconds, rounded to the nearest: 1.5 gives 1,500,000. The negated comparison
// also refuses NaN, and a value that rounds to 0, such as 0.0000004, gives none.
std::optional<qint64> microsecondsOf(const QVariant& seconds) {
  bool ok = false;
  const double value = seconds.toDouble(&ok);
  if (!ok || !(value > 0)) return std::nullopt;
  const qint64 micros = qint64(value * 1'000'000.0 + 0.5);
  if (micros < 1) return std::nullopt;
  return micros;
}

class MpvProbePlayer final : public MediaProbePlayer {
 public:
  MpvProbePlayer()
      : _player(media::createMediaPlayer(QList<media::MediaPlayer::Option>{
            {QStringLiteral("vo"), QStringLiteral("null")},
            {QStringLiteral("ao"), QStringLiteral("null")},
            {QStringLiteral("pause"), QStringLiteral("yes")}})) {
    media::MediaPlayer* player = _player.get();
    const std::shared_ptr<ProbeState> state = _state;
    // The player can signal a restart more than once, and a promise may be completed only once.
    QObject::connect(player, &media::MediaPlayer::playbackRestarted, player, [state] {
      if (!state->opened.isCompleted()) state->opened.setValue();
    });
    // The reason is ignored: even a normal end means that whatever is still awaited will not come.
    QObject::connect(player, &media::MediaPlayer::fileEnded, player, [state](media::MediaPlayer::EndReason, const QString&) {
      state->fail(std::make_exception_ptr(FormatError(QStringLiteral("Media cannot be played"))));
    });
    QObject::connect(player, &media::MediaPlayer::propertyChanged, player,
                     [state](const QString& name, const QVariant& value) {
                       if (name != QLatin1String("duration") || state->duration.isCompleted()) return;
                       if (const auto micros = microsecondsOf(value)) state->duration.setValue(*micros);
                     });
    // Observing starts after the handlers are connected, so that the first report is not missed.
    player->observe(QStringLiteral("duration"));
    player->observe(QStringLiteral("video-out-params"));
  }

  QCoro::Task<void> open(QString path) override {
    const std::shared_ptr<ProbeState> state = _state;
    QVariantList arguments{QStringLiteral("loadfile"), path};  // named: see MediaPlayer::screenshotRaw
    QCoro::Task<QVariant> loading = _player->command(std::move(arguments));
    // The reply to loadfile only says that the command was accepted; the wait on `opened` below
    // covers the actual loading.
    co_await std::move(loading);
    const async::SharedFuture<void> opened = state->opened.future();
    co_await opened;
    // Read now rather than waiting for the observation: the first frame has been output, so the
    // parameters are settled. Audio has none.
    try {
      QCoro::Task<QVariant> reading = _player->property(QStringLiteral("video-out-params"));
      state->videoParams = (co_await std::move(reading)).toMap();
    } catch (const media::PlayerError&) {
    }
  }

  // Reads the latest observed value without waiting, unlike durationReported, which waits for the
  // first usable one.
  std::optional<qint64> duration() const override {
    return microsecondsOf(_player->observedValue(QStringLiteral("duration")));
  }

  QCoro::Task<qint64> durationReported() override {
    const async::SharedFuture<qint64> reported = _state->duration.future();
    co_return co_await reported;
  }

  std::optional<QSize> displaySize() const override {
    QVariantMap params = _state->videoParams;
    // Falls back to the observed value when open() has not stored parameters or could not read
    // them. Missing keys convert to 0, which gives none.
    if (params.isEmpty()) params = _player->observedValue(QStringLiteral("video-out-params")).toMap();
    const int width = params.value(QStringLiteral("dw")).toInt();
    const int height = params.value(QStringLiteral("dh")).toInt();
    if (width <= 0 || height <= 0) return std::nullopt;
    return QSize(width, height);
  }

  // A player error counts as having no picture; other exceptions pass through.
  QCoro::Task<std::optional<QImage>> screenshot() override {
    try {
      co_return co_await _player->screenshotRaw();
    } catch (const media::PlayerError&) {
    }
    co_return std::nullopt;
  }

  QCoro::Task<void> dispose() override {
    // Comes before the player's own disposal, so that waiting callers get this StateError and not
    // the FormatError of a file ending during shutdown.
    _state->fail(std::make_exception_ptr(StateError(QStringLiteral("Media player disposed"))));
    co_await _player->dispose();
  }

 private:
  std::shared_ptr<ProbeState> _state = std::make_shared<ProbeState>();
  std::unique_ptr<media::MediaPlayer> _player;
};

}  // namespace

MediaProbePlayerPtr createMpvProbePlayer() { return std::make_shared<MpvProbePlayer>(); }

}  // namespace velmo::chats
