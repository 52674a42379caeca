#pragma once

#include "core/errors/errors.h"

#include <QCoroTask>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>

#include <memory>
#include <utility>

// libmpv's handle, opaque here: its headers stay inside this unit's .cpp files.
struct mpv_handle;

namespace velmo::media {

// A failure that libmpv reported: its error code and its own text.
class PlayerError : public VelmoError {
 public:
  PlayerError(QString message, int code) : VelmoError(std::move(message)), _code(code) {}
  int code() const noexcept { return _code; }

 private:
  int _code;
};

namespace detail {
struct PlayerCore;
}

// One libmpv player: options, commands with replies, property observation, events and raw
// screenshots. It serves probing, audio and video alike; what it plays and shows is the caller's
// business (video output through the render API is set up by the caller on this handle).
//
// Every player is hardened before the caller's options (hardenedOptions()): it loads no
// configuration, scripts or download helpers, follows no references inside a file (playlists,
// EDL files, external tracks found next to it) and opens local files only, so a received file
// never steers what the application opens. Nor does a received file set what a player spends: a
// video whose frames are larger than 8K UHD (7680 x 4320 pixels, or a side over 16384) is not
// decoded at all; its file plays, and is described, without a picture.
//
// libmpv reports on its own threads; its wakeup callback posts one queued drain to the event loop
// of the thread that made the player, and every signal and reply arrives there. Replies complete
// the tasks of command(), setProperty() and property(). dispose() fails what is still waiting with
// StateError "Media player disposed" and terminates libmpv on a worker (it blocks); a player
// destroyed without dispose() terminates on a worker too.
//
//   MediaPlayer player({{"vo", "null"}, {"ao", "null"}, {"pause", "yes"}});
//   player.observe("duration");
//   connect(&player, &MediaPlayer::propertyChanged, ...);           // ("duration", 3.25)
//   co_await player.command({"loadfile", path});
//   QImage frame = co_await player.screenshotRaw();
//   co_await player.dispose();
//
// A coroutine that awaits a reply must hold the player (or check a guard) before touching it
// again: the player may be disposed while the reply is outstanding.
class MediaPlayer : public QObject {
  Q_OBJECT

 public:
  using Option = std::pair<QString, QString>;

  // Why a file ended (libmpv's end-file reasons).
  enum class EndReason { eof, stop, quit, error, redirect, unknown };
  Q_ENUM(EndReason)

  // The options every player gets, in this order, before the caller's.
  static QList<Option> hardenedOptions();

  // Creates and starts a player with the hardened options, then `options` in order. Throws
  // StateError when the process's LC_NUMERIC locale is not "C" (libmpv refuses to run otherwise;
  // set it after the application object exists), ArgumentError when an option would change a
  // hardened one, PlayerError when libmpv refuses an option or cannot start.
  explicit MediaPlayer(QList<Option> options = {}, QObject* parent = nullptr);
  ~MediaPlayer() override;
  MediaPlayer(const MediaPlayer&) = delete;
  MediaPlayer& operator=(const MediaPlayer&) = delete;

  // Runs a command given as its arguments (strings, numbers, booleans, lists, maps), e.g.
  // {"loadfile", path} or {"seek", 10, "absolute"}. The command's result (QVariant() for none);
  // PlayerError when it fails.
  QCoro::Task<QVariant> command(QVariantList arguments);
  // Sets a property; PlayerError when it fails.
  QCoro::Task<void> setProperty(QString name, QVariant value);
  // Reads a property now; PlayerError when it is unavailable.
  QCoro::Task<QVariant> property(QString name);
  // Reports every change of the property through propertyChanged (the first report comes at once
  // with its current value). Observing a name twice has no further effect.
  void observe(const QString& name);
  // The last reported value of an observed property; QVariant() when it is unavailable or not
  // reported yet.
  QVariant observedValue(const QString& name) const { return _observed.value(name); }

  // Asks libmpv for its log lines of `minimumLevel` ("fatal", "error", "warn", "info", ...) and
  // more severe ones, delivered through logMessage; "no" stops them.
  void requestLogMessages(const QString& minimumLevel);

  // The current video frame as an image ("screenshot-raw" of the video alone), copied out with
  // the frame's stride honoured. PlayerError when there is no frame.
  QCoro::Task<QImage> screenshotRaw();

  // Ends the player (see above). Idempotent: every call awaits the same termination.
  QCoro::Task<void> dispose();
  bool isDisposed() const { return _handle == nullptr; }

  // libmpv's handle for the render API of this unit; null once disposed.
  mpv_handle* handle() const { return _handle; }

 signals:
  // An observed property changed; `value` is QVariant() when it became unavailable.
  void propertyChanged(const QString& name, const QVariant& value);
  void fileLoaded();
  // Playback (re)started after loading or seeking: the first frame of the new position is there.
  void playbackRestarted();
  // The current file ended; `errorText` is libmpv's error text for EndReason::error, else empty.
  void fileEnded(velmo::media::MediaPlayer::EndReason reason, const QString& errorText);
  void seeking();
  void shutdown();
  // One log line: the module that wrote it ("cplayer", "vo/gpu", ...), its level ("fatal",
  // "error", ...) and its text without the trailing newline.
  void logMessage(const QString& prefix, const QString& level, const QString& text);

 private:
  friend struct detail::PlayerCore;
  // Handles every event waiting in libmpv's queue.
  void drainEvents();

  mpv_handle* _handle = nullptr;
  std::shared_ptr<detail::PlayerCore> _core;
  QHash<QString, QVariant> _observed;
};

}  // namespace velmo::media
