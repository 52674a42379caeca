/*
 * Turns libmpv's asynchronous properties, events and commands into an engine of coroutines and
 * signals. Commands go down to the player, and the cached position, duration, rate and the like
 * change when the player reports them back through onProperty(). Seeks wait for the video output
 * first and then for a reported position near the target; cancelling the preparation ends those
 * waits. The coroutines take a lifetime token before they suspend wherever they touch members
 * afterwards, because the engine may be destroyed meanwhile. Disposal runs once, and later callers
 * share its result.
 */
#include "core/media/media_kit_playback_engine.h"

#include "core/media/mpv_video_output.h"
#include "core/media/playback_waits.h"

#include <QLoggingCategory>

#include <cmath>
#include <cstdlib>

Q_LOGGING_CATEGORY(lcMediaPlayback, "velmo.media.playback")

namespace velmo::media {

namespace {

using Option = MediaPlayer::Option;

QList<Option> playerOptions(const MediaKitPlaybackEngine::Options& options) {
  QList<Option> list;
  if (options.video) {
    list.append({QStringLiteral("vo"), QStringLiteral("libmpv")});
  } else {
    list.append({QStringLiteral("vid"), QStringLiteral("no")});
    list.append({QStringLiteral("vo"), QStringLiteral("null")});
  }
  list.append({QStringLiteral("keep-open"), QStringLiteral("yes")});
  list.append({QStringLiteral("pause"), QStringLiteral("yes")});
  if (!options.audioOutput.isEmpty()) list.append({QStringLiteral("ao"), options.audioOutput});
  return list;
}

// Rounds instead of truncating: 1.2345678 s gives 1234568. An invalid variant, infinity or NaN
// gives 0, as llround has no defined result for the last two.
qint64 microseconds(const QVariant& seconds) {
  const double value = seconds.toDouble();
  return std::isfinite(value) ? qint64(std::llround(value * 1e6)) : 0;
}

const QString kCplayer = QStringLiteral("cplayer");

}  // namespace

bool MediaKitPlaybackEngine::isFatalVideoOutputFailure(const QString& prefix, const QString& level,
                                                      const QString& text) {
  if (level != QLatin1String("fatal")) return false;
  // Trimmed because log lines may carry a line break, which would defeat the exact comparisons
  // below.
  const QString line = text.trimmed();
  if (prefix == kCplayer) {
    return line.startsWith(QLatin1String("Error opening/initializing the selected video_out")) ||
           line == QLatin1String("Error opening/initializing the VO window.");
  }
  // The slash keeps the match to whole names: "vo/gpu" passes, "vogue" does not.
  if (prefix == QLatin1String("vo") || prefix.startsWith(QLatin1String("vo/"))) {
    return line.startsWith(QLatin1String("Could not create EGL context")) ||
           line == QLatin1String("Could not create EGL surface!") || line == QLatin1String("EGL failed to initialize.") ||
           line == QLatin1String("Failed to set context!");
  }
  return false;
}

MediaKitPlaybackEngine::MediaKitPlaybackEngine(Options options) : _options(std::move(options)) {
  // Checked before the player exists, since the waits for frames, textures and seeks all run on
  // these timers.
  if (!_options.timers) throw ArgumentError(QStringLiteral("A playback engine needs timers"), QStringLiteral("timers"));
  _player = std::make_unique<MpvMediaPlayer>(playerOptions(_options));
  MpvMediaPlayer* player = _player.get();
  for (const char* name : {"duration", "time-pos", "pause", "speed", "volume", "eof-reached", "video-out-params"}) {
    player->observe(QString::fromLatin1(name));
  }
  connect(player, &MediaPlayer::propertyChanged, this, &MediaKitPlaybackEngine::onProperty);
  // A seek to where the player already stands changes no property: the restart still reports it.
  connect(player, &MediaPlayer::playbackRestarted, this, [this] { emit positionChanged(_position); });

  // The player's errors: a file that ended in an error, and fatal log lines.
  player->requestLogMessages(QStringLiteral("fatal"));
  _endErrorSubscription = connect(player, &MediaPlayer::fileEnded, this,
                               [this](MediaPlayer::EndReason reason, const QString& text) {
                                 if (reason != MediaPlayer::EndReason::error) return;
                                 publishError(text.isEmpty() ? QStringLiteral("Media playback failed") : text);
                               });
  _fatalLineSubscription = connect(player, &MediaPlayer::logMessage, this,
                                  [this](const QString&, const QString& level, const QString& text) {
                                    if (level == QLatin1String("fatal")) publishError(text.trimmed());
                                  });
  if (_options.video) {
    // A second listener beside the one for fatal lines: a line that matches is published as its
    // own text and also as kVideoOutputFailure.
    _logSubscription = connect(player, &MediaPlayer::logMessage, this, &MediaKitPlaybackEngine::onLog);
    _output = std::make_unique<MpvVideoOutput>(*player, _options.videoPath.value_or(preferredVideoPath()));
    connect(_output.get(), &VideoOutput::firstFrameRendered, this, [this] {
      // The signal may come again, while the promise is completed once.
      if (!_firstFrame.isCompleted()) _firstFrame.setValue();
    });
    connect(_output.get(), &VideoOutput::textureCreated, this, [this] {
      if (!_texture.isCompleted()) _texture.setValue();
    });
  }
}

MediaKitPlaybackEngine::~MediaKitPlaybackEngine() {
  // The render context goes before the player terminates.
  if (_output) _output->release();
}

VideoOutput* MediaKitPlaybackEngine::videoOutput() const { return _output.get(); }

// The one place that writes the cached playback values. Position, duration, playing and end are
// compared first, so a repeated report emits nothing; the aspect ratio is emitted on every report.
void MediaKitPlaybackEngine::onProperty(const QString& name, const QVariant& value) {
  if (name == QLatin1String("time-pos")) {
    // With no time to report, the last known position stays.
    if (!value.isValid()) return;
    const qint64 position = microseconds(value);
    if (position == _position) return;
    _position = position;
    emit positionChanged(position);
  } else if (name == QLatin1String("duration")) {
    // 0 stands for an unknown duration; play() and seekAndConfirm() then skip their comparisons
    // with the end.
    const qint64 duration = value.isValid() ? qMax<qint64>(0, microseconds(value)) : 0;
    if (duration == _duration) return;
    _duration = duration;
    emit durationChanged(duration);
  } else if (name == QLatin1String("pause")) {
    const bool playing = value.isValid() && !value.toBool();
    if (playing == _playing) return;
    _playing = playing;
    emit playingChanged(playing);
  } else if (name == QLatin1String("speed")) {
    if (value.isValid()) _rate = value.toDouble();
  } else if (name == QLatin1String("volume")) {
    if (value.isValid()) _volume = value.toDouble();
  } else if (name == QLatin1String("eof-reached")) {
    const bool ended = value.toBool();
    if (ended == _endReached) return;
    _endReached = ended;
    emit completedChanged(ended);
  } else if (name == QLatin1String("video-out-params")) {
    const QVariantMap params = value.toMap();
    const double width = params.value(QStringLiteral("dw")).toDouble();
    const double height = params.value(QStringLiteral("dh")).toDouble();
    // 1920 by 1080 gives about 1.78. Missing sizes read as 0 and take the default, which also
    // keeps the division away from zero.
    _aspectRatio = width >= 1 && height >= 1 ? width / height : kDefaultAspectRatio;
    emit aspectRatioChanged(_aspectRatio);
  }
}

void MediaKitPlaybackEngine::onLog(const QString& prefix, const QString& level, const QString& text) {
  if (_videoOutputFailurePublished || !isFatalVideoOutputFailure(prefix, level, text)) return;
  _videoOutputFailurePublished = true;
  publishError(kVideoOutputFailure);
}

void MediaKitPlaybackEngine::publishError(const QString& text) {
  if (_errorsClosed) return;
  // Delivered on a later turn: a listener added after this never sees it.
  QMetaObject::invokeMethod(
      this,
      [this, text] {
        // Checked again on delivery, because disposeNow() may have closed the errors while this
        // call was queued. With the engine as context, Qt drops the call if the engine is
        // destroyed first.
        if (!_errorsClosed) emit errorOccurred(text);
      },
      Qt::QueuedConnection);
}

QCoro::Task<void> MediaKitPlaybackEngine::open(QString path) {
  // The mark belongs to the previous file; left set, it would make play() rewind the new one.
  _seekedToEnd = false;
  QVariantList arguments{QStringLiteral("loadfile"), path, QStringLiteral("replace")};
  co_await _player->command(std::move(arguments));
}

QCoro::Task<void> MediaKitPlaybackEngine::play() {
  const async::LifetimeToken alive = _lifetime.token();
  // A file left open at its end plays again from the start (eof-reached comes only once the
  // player tried to go past the end; a seek to the end leaves the position there first).
  if (_endReached || _seekedToEnd || (_duration > 0 && _position >= _duration - kEndMargin)) {
    co_await seekAndConfirm(0);
    if (!alive) co_return;
  }
  co_await _player->setProperty(QStringLiteral("pause"), false);
}

QCoro::Task<void> MediaKitPlaybackEngine::pause() { co_await _player->setProperty(QStringLiteral("pause"), true); }

QCoro::Task<void> MediaKitPlaybackEngine::setRate(double rate) {
  // _rate is not written here: it follows in onProperty() when the player reports the new speed,
  // so a snapshot taken before that still holds the old one. The volume works the same way.
  co_await _player->setProperty(QStringLiteral("speed"), rate);
}

QCoro::Task<void> MediaKitPlaybackEngine::setVolume(double volume) {
  co_await _player->setProperty(QStringLiteral("volume"), volume);
}

MediaPlaybackSnapshot MediaKitPlaybackEngine::snapshot() const {
  return MediaPlaybackSnapshot{_position, _playing, _rate, _volume};
}

void MediaKitPlaybackEngine::cancelPreparation() {
  // Nothing reopens the preparation: from here on seek() returns without doing anything.
  if (!_preparation.isCompleted()) _preparation.setValue();
}

QCoro::Task<bool> MediaKitPlaybackEngine::waitForVideoOutput() {
  const async::SharedFuture<void> preparation = _preparation.future();
  if (!_options.video) co_return !preparation.isReady();
  const async::LifetimeToken alive = _lifetime.token();
  // The timers and futures are copied into the coroutine before it suspends, so the waits don't
  // reach into an engine that may be gone.
  const std::shared_ptr<async::TimerService> timers = _options.timers;
  const async::SharedFuture<void> texture = _texture.future();
  // The frame and the texture each get their own kVideoOutputWaitMs, so both together may take up
  // to 16 s.
  const bool framed = co_await waitUnlessCancelled(_firstFrame.future(), preparation, timers, kVideoOutputWaitMs,
                                                   QStringLiteral("The first video frame did not arrive"));
  // The token is tested before _output is touched.
  if (!framed || !alive) co_return false;
  if (_output && _output->hasTexture()) co_return true;
  co_return co_await waitUnlessCancelled(texture, preparation, timers, kVideoOutputWaitMs,
                                         QStringLiteral("The video texture did not arrive"));
}

// Applies rate, volume and position but not the snapshot's playing state; starting playback is
// left to the caller. A position equal to the current one sends no seek.
QCoro::Task<void> MediaKitPlaybackEngine::restore(MediaPlaybackSnapshot snapshot) {
  const async::LifetimeToken alive = _lifetime.token();
  const bool ready = co_await waitForVideoOutput();
  if (!alive || !ready) co_return;
  co_await setRate(snapshot.rate);
  if (!alive) co_return;
  co_await setVolume(snapshot.volume);
  if (!alive) co_return;
  co_await seek(snapshot.position);
}

QCoro::Task<void> MediaKitPlaybackEngine::seek(qint64 position) {
  if (_preparation.isCompleted() || position == _position) co_return;
  const async::LifetimeToken alive = _lifetime.token();
  const bool ready = co_await waitForVideoOutput();
  // The preparation may have been cancelled during the wait, so it is tested a second time.
  if (!alive || !ready || _preparation.isCompleted()) co_return;
  co_await seekAndConfirm(position);
}

QCoro::Task<void> MediaKitPlaybackEngine::seekAndConfirm(qint64 target) {
  _seekedToEnd = _duration > 0 && target >= _duration - kEndMargin;
  async::SharedPromise<void> confirmed;
  const QMetaObject::Connection listening =
      connect(this, &MediaPlaybackEngine::positionChanged, this, [confirmed, target](qint64 position) mutable {
        if (!confirmed.isCompleted() && std::llabs(position - target) <= kSeekTolerance) confirmed.setValue();
      });
  const async::SharedFuture<void> confirmation =
      completionOf(waitUnlessCancelled(confirmed.future(), _preparation.future(), _options.timers,
                                       kSeekConfirmationMs, QStringLiteral("The seek was not confirmed")));
  QVariantList arguments{QStringLiteral("seek"), double(target) / 1e6, QStringLiteral("absolute")};
  const async::SharedFuture<void> request = completionOf(_player->command(std::move(arguments)));
  // Kept for disposeNow(), which waits for the command to finish before it tears the player down.
  _pendingSeek = request;
  std::exception_ptr failure;
  try {
    co_await waitBoth(request, confirmation);
  } catch (...) {
    // Held back so that the listener is removed on failure too. After the wait only locals are
    // used, so no lifetime check is needed.
    failure = std::current_exception();
  }
  QObject::disconnect(listening);
  if (!confirmed.isCompleted()) confirmed.setValue();
  if (failure) std::rethrow_exception(failure);
}

QCoro::Task<void> MediaKitPlaybackEngine::dispose() {
  // The first call starts the work; later calls, even after it has finished, await the same future
  // and get the same outcome.
  if (!_disposal) _disposal = async::share(disposeNow());
  const async::SharedFuture<void> disposal = *_disposal;
  co_await disposal;
}

QCoro::Task<void> MediaKitPlaybackEngine::disposeNow() {
  const async::LifetimeToken alive = _lifetime.token();
  // Comes first so that a seek still waiting for its confirmation or for the video output stops
  // waiting.
  cancelPreparation();
  if (_pendingSeek) {
    const async::SharedFuture<void> pending = *_pendingSeek;
    try {
      // A failed seek is only logged, as it must not stop the disposal.
      co_await pending;
    } catch (...) {
      qCDebug(lcMediaPlayback).noquote() << QStringLiteral("Native media seek failed: ") +
                                                errorTypeName(std::current_exception());
    }
    // Destroyed meanwhile: its destructor released the output and ended the player.
    if (!alive) co_return;
  }
  // Disconnected before the teardown, so that errors caused by shutting down are not published.
  // For an audio engine the log connection was never made, and disconnecting it does nothing.
  QObject::disconnect(_endErrorSubscription);
  QObject::disconnect(_fatalLineSubscription);
  QObject::disconnect(_logSubscription);
  // The render context has to go before the player ends.
  if (_output) _output->release();
  std::exception_ptr failure;
  try {
    co_await _player->dispose();
  } catch (...) {
    failure = std::current_exception();
  }
  // Closed even when the player's disposal failed, which drops errors still queued; the failure is
  // passed on afterwards.
  if (alive) _errorsClosed = true;
  if (failure) std::rethrow_exception(failure);
}

}  // namespace velmo::media

#include "moc_media_kit_playback_engine.cpp"
