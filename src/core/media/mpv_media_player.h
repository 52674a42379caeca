#pragma once

#include "core/media/media_player.h"

#include <QHash>

#include <memory>

// libmpv's handle, opaque here: its headers stay inside this unit's .cpp files.
struct mpv_handle;

namespace velmo::media {

namespace detail {
struct PlayerCore;
}

// The media player over libmpv.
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
//   MpvMediaPlayer player({{"vo", "null"}, {"ao", "null"}, {"pause", "yes"}});
//   player.observe("duration");
//   connect(&player, &MediaPlayer::propertyChanged, ...);           // ("duration", 3.25)
//   co_await player.command({"loadfile", path});
//   QImage frame = co_await player.screenshotRaw();
//   co_await player.dispose();
class MpvMediaPlayer final : public MediaPlayer {
  Q_OBJECT

 public:
  // The options every player gets, in this order, before the caller's.
  static QList<Option> hardenedOptions();

  // Creates and starts a player with the hardened options, then `options` in order. Throws
  // StateError when the process's LC_NUMERIC locale is not "C" (libmpv refuses to run otherwise;
  // set it after the application object exists), ArgumentError when an option would change a
  // hardened one, PlayerError when libmpv refuses an option or cannot start.
  explicit MpvMediaPlayer(QList<Option> options = {}, QObject* parent = nullptr);
  ~MpvMediaPlayer() override;
  MpvMediaPlayer(const MpvMediaPlayer&) = delete;
  MpvMediaPlayer& operator=(const MpvMediaPlayer&) = delete;

  QCoro::Task<QVariant> command(QVariantList arguments) override;
  QCoro::Task<void> setProperty(QString name, QVariant value) override;
  QCoro::Task<QVariant> property(QString name) override;
  void observe(const QString& name) override;
  QVariant observedValue(const QString& name) const override { return _observed.value(name); }
  void requestLogMessages(const QString& minimumLevel) override;
  QCoro::Task<QImage> screenshotRaw() override;
  QCoro::Task<void> dispose() override;
  bool isDisposed() const override { return _handle == nullptr; }

  // libmpv's handle for the render API of this unit; null once disposed.
  mpv_handle* handle() const { return _handle; }

 private:
  friend struct detail::PlayerCore;
  // Handles every event waiting in libmpv's queue.
  void drainEvents();

  mpv_handle* _handle = nullptr;
  std::shared_ptr<detail::PlayerCore> _core;
  QHash<QString, QVariant> _observed;
};

}  // namespace velmo::media
