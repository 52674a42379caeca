#pragma once

#include "core/errors/errors.h"

#include <QCoroTask>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>

#include <utility>

namespace velmo::media {

// A failure that libmpv reported: its error code and its own text.
class PlayerError : public VelmoError {
 public:
  PlayerError(QString message, int code) : VelmoError(std::move(message)), _code(code) {}
  int code() const noexcept { return _code; }

 private:
  int _code;
};

// One media player: options, commands with replies, property observation, events and raw
// screenshots. It serves probing, audio and video alike; what it plays and shows is the caller's
// business. The player of the application is libmpv's (MpvMediaPlayer, made through
// createMediaPlayer() of media_module.h); every one is hardened so that a received file never
// steers what the application opens.
//
// Signals and replies arrive on the thread that made the player. A coroutine that awaits a reply
// must hold the player (or check a guard) before touching it again: the player may be disposed
// while the reply is outstanding.
class MediaPlayer : public QObject {
  Q_OBJECT

 public:
  using Option = std::pair<QString, QString>;

  // Why a file ended (libmpv's end-file reasons).
  enum class EndReason { eof, stop, quit, error, redirect, unknown };
  Q_ENUM(EndReason)

  using QObject::QObject;

  // Runs a command given as its arguments (strings, numbers, booleans, lists, maps), e.g.
  // {"loadfile", path} or {"seek", 10, "absolute"}. The command's result (QVariant() for none);
  // PlayerError when it fails.
  virtual QCoro::Task<QVariant> command(QVariantList arguments) = 0;
  // Sets a property; PlayerError when it fails.
  virtual QCoro::Task<void> setProperty(QString name, QVariant value) = 0;
  // Reads a property now; PlayerError when it is unavailable.
  virtual QCoro::Task<QVariant> property(QString name) = 0;
  // Reports every change of the property through propertyChanged (the first report comes at once
  // with its current value). Observing a name twice has no further effect.
  virtual void observe(const QString& name) = 0;
  // The last reported value of an observed property; QVariant() when it is unavailable or not
  // reported yet.
  virtual QVariant observedValue(const QString& name) const = 0;

  // Asks for the player's log lines of `minimumLevel` ("fatal", "error", "warn", "info", ...) and
  // more severe ones, delivered through logMessage; "no" stops them.
  virtual void requestLogMessages(const QString& minimumLevel) = 0;

  // The current video frame as an image ("screenshot-raw" of the video alone), copied out with
  // the frame's stride honoured. PlayerError when there is no frame.
  virtual QCoro::Task<QImage> screenshotRaw() = 0;

  // Ends the player: what still waits fails with StateError "Media player disposed". Idempotent:
  // every call awaits the same termination.
  virtual QCoro::Task<void> dispose() = 0;
  virtual bool isDisposed() const = 0;

 signals:
  // An observed property changed; `value` is QVariant() when it became unavailable.
  void propertyChanged(const QString& name, const QVariant& value);
  void fileLoaded();
  // Playback (re)started after loading or seeking: the first frame of the new position is there.
  void playbackRestarted();
  // The current file ended; `errorText` is the player's error text for EndReason::error, else empty.
  void fileEnded(velmo::media::MediaPlayer::EndReason reason, const QString& errorText);
  void seeking();
  void shutdown();
  // One log line: the module that wrote it ("cplayer", "vo/gpu", ...), its level ("fatal",
  // "error", ...) and its text without the trailing newline.
  void logMessage(const QString& prefix, const QString& level, const QString& text);
};

}  // namespace velmo::media
