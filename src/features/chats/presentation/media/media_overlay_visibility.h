#pragma once

#include "core/async/timers.h"

#include <QObject>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace velmo::chats::media {

// MediaOverlayVisibility: whether the controls over a video show. They show on any interaction
// and hide 3 s after the last one, but only while the video plays and is ready, nothing inside the
// overlay has keyboard focus, no pointer is held down and `keepControlsVisible` is false. A
// stopped video shows them. The 3 s run on the timer service of the provider scope.
class MediaOverlayVisibility : public QObject, public QQmlParserStatus {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus)
  Q_PROPERTY(bool playing READ playing WRITE setPlaying NOTIFY playingChanged)
  Q_PROPERTY(bool ready READ ready WRITE setReady NOTIFY readyChanged)
  Q_PROPERTY(bool keepControlsVisible READ keepControlsVisible WRITE setKeepControlsVisible NOTIFY
                 keepControlsVisibleChanged)
  Q_PROPERTY(bool focused READ focused WRITE setFocused NOTIFY focusedChanged)
  Q_PROPERTY(bool visible READ isVisible NOTIFY visibleChanged)

 public:
  static constexpr qint64 kHideDelayMs = 3000;

  explicit MediaOverlayVisibility(QObject* parent = nullptr);
  // Tests give the timers directly.
  explicit MediaOverlayVisibility(std::shared_ptr<async::TimerService> timers, QObject* parent = nullptr);

  void classBegin() override {}
  void componentComplete() override;

  bool playing() const { return _playing; }
  void setPlaying(bool playing);
  bool ready() const { return _ready; }
  void setReady(bool ready);
  bool keepControlsVisible() const { return _keep; }
  void setKeepControlsVisible(bool keep);
  bool focused() const { return _focused; }
  void setFocused(bool focused);
  bool isVisible() const { return _visible; }
  bool hidePending() const { return _hide.isActive(); }

  // Shows the controls and starts the countdown again (pointer movement, focus, release).
  Q_INVOKABLE void show();
  // A tap on the picture: while playing, flips the controls; while paused, shows them.
  Q_INVOKABLE void tap();
  // A pointer went down (true) or up or was cancelled (false) on the surface or its controls.
  Q_INVOKABLE void hold(bool held);

 signals:
  void playingChanged();
  void readyChanged();
  void keepControlsVisibleChanged();
  void focusedChanged();
  void visibleChanged();

 private:
  void scheduleHide();
  void setVisible(bool visible);

  std::shared_ptr<async::TimerService> _timers;
  async::TimerHandle _hide;
  bool _playing = false;
  bool _ready = false;
  bool _keep = false;
  bool _focused = false;
  bool _held = false;
  bool _visible = true;
};

}  // namespace velmo::chats::media
