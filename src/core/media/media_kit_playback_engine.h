#pragma once

#include "core/async/lifetime.h"
#include "core/async/shared_future.h"
#include "core/async/timers.h"
#include "core/media/mpv_media_player.h"
#include "core/media/playback_engine.h"

#include <QMetaObject>

#include <memory>
#include <optional>

namespace velmo::media {

class MpvVideoOutput;

// The playback engine over one libmpv player (the binding of media_player.h).
//
// Player options, after the hardened ones: "vo=libmpv" for video (the picture goes through the
// render API of MpvVideoOutput, made with the engine) or "vid=no" for audio (cover art would
// open a window), "keep-open=yes" (the end of a file leaves it loaded, so a seek to the end and a
// replay still work), "pause=yes", and "ao" when one is given (tests use "null").
//
// The engine observes duration, position, pause, speed, volume and the video's output
// parameters. Errors it publishes: libmpv's text for a file that ended in an error, "fatal" log
// lines, and once, for a video engine, kVideoOutputFailure when a fatal log line says that the
// video output could not start.
class MediaKitPlaybackEngine final : public MediaPlaybackEngine {
  Q_OBJECT

 public:
  static constexpr qint64 kVideoOutputWaitMs = 8000;
  static constexpr qint64 kSeekConfirmationMs = 2000;
  // A reported position this close to the target (microseconds, inclusive) confirms a seek.
  static constexpr qint64 kSeekTolerance = 350'000;
  // A position this close to the end (microseconds) counts as the end when playback starts.
  static constexpr qint64 kEndMargin = 50'000;

  using Options = MediaPlaybackEngineOptions;

  // Throws PlayerError when libmpv refuses the player or the video output.
  explicit MediaKitPlaybackEngine(Options options);
  ~MediaKitPlaybackEngine() override;

  QCoro::Task<void> open(QString path) override;
  QCoro::Task<void> restore(MediaPlaybackSnapshot snapshot) override;
  QCoro::Task<void> play() override;
  QCoro::Task<void> pause() override;
  QCoro::Task<void> seek(qint64 position) override;
  QCoro::Task<void> setRate(double rate) override;
  QCoro::Task<void> setVolume(double volume) override;

  MediaPlaybackSnapshot snapshot() const override;
  qint64 duration() const override { return _duration; }
  double aspectRatio() const override { return _aspectRatio; }
  VideoOutput* videoOutput() const override;

  void cancelPreparation() override;
  QCoro::Task<void> dispose() override;

  // The player underneath (tests watch its events).
  MpvMediaPlayer& player() const { return *_player; }

  // Whether a log line says that the video output could not start: "fatal" lines of "cplayer"
  // about opening the video output or its window, and of "vo" or "vo/..." about the EGL context,
  // surface or initialisation.
  static bool isFatalVideoOutputFailure(const QString& prefix, const QString& level, const QString& text);

 private:
  void onProperty(const QString& name, const QVariant& value);
  void onLog(const QString& prefix, const QString& level, const QString& text);
  void publishError(const QString& text);
  // True once the engine may seek: at once for audio; for video after the first frame and the
  // texture. False when the preparation was cancelled first.
  QCoro::Task<bool> waitForVideoOutput();
  QCoro::Task<void> seekAndConfirm(qint64 target);
  QCoro::Task<void> disposeNow();

  Options _options;
  std::unique_ptr<MpvMediaPlayer> _player;
  std::unique_ptr<MpvVideoOutput> _output;
  QMetaObject::Connection _endErrorSubscription;
  QMetaObject::Connection _fatalLineSubscription;
  QMetaObject::Connection _logSubscription;
  bool _errorsClosed = false;
  bool _videoOutputFailurePublished = false;
  async::SharedPromise<void> _preparation;
  async::SharedPromise<void> _firstFrame;
  async::SharedPromise<void> _texture;
  std::optional<async::SharedFuture<void>> _pendingSeek;
  std::optional<async::SharedFuture<void>> _disposal;

  qint64 _duration = 0;
  qint64 _position = 0;
  bool _playing = false;
  bool _endReached = false;
  // The last seek went to the end: the player may report its last frame, a little before the end,
  // and eof-reached only later, yet the file stands at its end.
  bool _seekedToEnd = false;
  double _rate = 1.0;
  double _volume = 100.0;
  double _aspectRatio = kDefaultAspectRatio;

  async::LifetimeGuard _lifetime;
};

}  // namespace velmo::media
