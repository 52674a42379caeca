#pragma once

#include "core/platform/app_lifecycle.h"
#include "core/state/providers.h"
#include "features/chats/application/media/playback/media_playback_coordinator.h"
#include "features/chats/application/media/playback/media_playback_handle.h"
#include "features/chats/application/media/playback/media_playback_lifecycle.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace velmo::chats::media {

// The state of one MediaPlayback control: it creates the item's MediaPlaybackLifecycle when the
// control is complete (never again: a new item is a new control), passes the application's
// foreground and the control's visibility on to it, attaches it to the owner's handle, closes it
// when another account brings another coordinator, and exposes what the player and its controls
// show: the phase, the engine's playing flag, position, duration, rate, volume and picture.
//
// Inputs are read once, at completion: `path` (wins) or `bytes`, `isVideo`, `lease` (a
// MediaLeaseBox from CachedVideoSource, taken over), `handle`, `initialSnapshot`, `autoplay`.
// Actions (toggle, seek, speed, volume, mute) go through the lifecycle's run(), so a failing
// action fails the playback.
class MediaPlaybackController : public QObject, public QQmlParserStatus {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus)
  Q_PROPERTY(QString path MEMBER _path NOTIFY inputsChanged)
  Q_PROPERTY(QByteArray bytes MEMBER _bytes NOTIFY inputsChanged)
  Q_PROPERTY(bool isVideo MEMBER _video NOTIFY inputsChanged)
  Q_PROPERTY(QVariant lease MEMBER _lease NOTIFY inputsChanged)
  Q_PROPERTY(QVariant initialSnapshot MEMBER _initialSnapshot NOTIFY inputsChanged)
  Q_PROPERTY(bool autoplay MEMBER _autoplay NOTIFY inputsChanged)
  Q_PROPERTY(velmo::chats::media::MediaPlaybackHandle* handle READ handle WRITE setHandle NOTIFY handleChanged)
  // Whether the control's part of the screen is shown; false pauses, true resumes nothing.
  Q_PROPERTY(bool sectionActive READ sectionActive WRITE setSectionActive NOTIFY sectionActiveChanged)

  Q_PROPERTY(Phase phase READ phase NOTIFY stateChanged)
  Q_PROPERTY(bool ready READ isReady NOTIFY stateChanged)
  Q_PROPERTY(bool hasPicture READ hasPicture NOTIFY stateChanged)
  Q_PROPERTY(QObject* videoOutput READ videoOutput NOTIFY stateChanged)
  Q_PROPERTY(double aspectRatio READ aspectRatio NOTIFY aspectRatioChanged)
  Q_PROPERTY(bool playing READ isPlaying NOTIFY playbackChanged)
  Q_PROPERTY(qint64 position READ position NOTIFY playbackChanged)
  Q_PROPERTY(qint64 duration READ duration NOTIFY playbackChanged)
  Q_PROPERTY(double progress READ progress NOTIFY playbackChanged)
  Q_PROPERTY(bool seekable READ isSeekable NOTIFY playbackChanged)
  Q_PROPERTY(QString timeLabel READ timeLabel NOTIFY playbackChanged)
  Q_PROPERTY(double rate READ rate NOTIFY settingsChanged)
  Q_PROPERTY(QString speedLabel READ speedLabel NOTIFY settingsChanged)
  Q_PROPERTY(double volume READ volume NOTIFY settingsChanged)
  // The player reported an error since the controls exist (shown for the rest of their life).
  Q_PROPERTY(bool errorReported READ errorReported NOTIFY errorReportedChanged)

 public:
  // What the control shows: the loading panel, the player, the failure panel, or nothing (closed).
  enum Phase { Loading, Player, Failed, Closed };
  Q_ENUM(Phase)

  explicit MediaPlaybackController(QObject* parent = nullptr);
  ~MediaPlaybackController() override;

  void classBegin() override {}
  void componentComplete() override;

  MediaPlaybackHandle* handle() const { return _handle; }
  void setHandle(MediaPlaybackHandle* handle);
  bool sectionActive() const { return _sectionActive; }
  void setSectionActive(bool active);

  Phase phase() const;
  bool isReady() const { return _initialized; }
  bool hasPicture() const;
  QObject* videoOutput() const;
  double aspectRatio() const { return _aspectRatio; }
  bool isPlaying() const { return _playing; }
  qint64 position() const { return _position; }
  qint64 duration() const { return _duration; }
  double progress() const;
  bool isSeekable() const;
  QString timeLabel() const;
  double rate() const { return _rate; }
  QString speedLabel() const;
  double volume() const { return _volume; }
  bool errorReported() const { return _errorReported; }

  Q_INVOKABLE void toggle();
  // Seeks to `fraction` of the duration.
  Q_INVOKABLE void seekTo(double fraction);
  // 1 → 1.5 → 2 → 1.
  Q_INVOKABLE void cycleSpeed();
  // Sets the volume to `fraction` × 100.
  Q_INVOKABLE void setVolumeFraction(double fraction);
  // Mutes, remembering the volume, or restores the remembered one (100 when none was).
  Q_INVOKABLE void toggleMute();
  // How the action row fits `width` (a PlaybackActionsLayout::Mode as an int).
  Q_INVOKABLE int actionsMode(double width, double timeLabelWidth, double speedLabelWidth, double actionTarget,
                              bool immersive, bool desktop, bool fullscreenButton) const;
  Q_INVOKABLE bool volumeShown(double width, bool immersive, bool desktop) const;

  // Creates the lifecycle with the providers of `scope` (componentComplete does this with the
  // scope of its QML engine; tests call it directly).
  void start(state::ProviderScope& scope);
  // For tests.
  MediaPlaybackLifecycle* lifecycle() const { return _lifecycle.get(); }

 Q_SIGNALS:
  void inputsChanged();
  void handleChanged();
  void sectionActiveChanged();
  void stateChanged();
  void aspectRatioChanged();
  void playbackChanged();
  void settingsChanged();
  void errorReportedChanged();

 private:
  void attachHandle();
  void detachHandle();
  void lifecycleChanged();
  void connectEngine();
  void readSettings();
  void runAction(MediaPlaybackLifecycle::Action action, bool readBack);
  void followInitialization();

  QString _path;
  QByteArray _bytes;
  bool _video = false;
  QVariant _lease;
  QVariant _initialSnapshot;
  bool _autoplay = false;
  QPointer<MediaPlaybackHandle> _handle;
  bool _sectionActive = true;

  std::unique_ptr<MediaPlaybackLifecycle> _lifecycle;
  std::shared_ptr<platform::AppLifecycle> _appLifecycle;
  state::Subscription<std::shared_ptr<MediaPlaybackCoordinator>> _coordinator;
  QPointer<MediaPlaybackEngine> _connectedEngine;
  bool _initialized = false;
  bool _initializationFailed = false;

  bool _playing = false;
  qint64 _position = 0;
  qint64 _duration = 0;
  double _rate = 1.0;
  double _volume = 100.0;
  double _rememberedVolume = 100.0;
  double _aspectRatio = MediaPlaybackEngine::kDefaultAspectRatio;
  bool _errorReported = false;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace velmo::chats::media
