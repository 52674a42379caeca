#pragma once

#include "core/state/subscription.h"
#include "features/chats/application/media/playback/audio_playback_controller.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace velmo::chats::media {

// What one audio row reads of the shared audio player: whether the player holds the row's
// attachment and, only then, its loading, playing and failed flags, position, duration and speed.
struct AudioRowStatus {
  bool owns = false;
  qint64 durationMs = 0;
  bool failed = false;
  bool loading = false;
  bool playing = false;
  qint64 positionMs = 0;
  double rate = 1.0;

  static AudioRowStatus of(const AudioPlaybackController& controller, const MessageAttachment& attachment);
  bool operator==(const AudioRowStatus&) const = default;
};

// "1×", "1.5×", "2×" in a row; "1.0×", "1.5×", "2.0×" in the mini player.
QString audioSpeedLabel(double speed, bool mini);

// Decides for one InlineAudio: follows the shared audio player (`audioPlaybackProvider`, moving to
// the provider's next player) and tells its row only when the row's own status changed, so the
// other rows of a long history stay untouched while one plays. With `followsCurrent` (the mini
// player) the attachment is the player's current one, followed on every notification.
class AudioPlaybackStatus : public QObject, public QQmlParserStatus {
  Q_OBJECT
  Q_INTERFACES(QQmlParserStatus)
  QML_ELEMENT
  Q_PROPERTY(QVariant attachment READ attachment WRITE setAttachment NOTIFY attachmentChanged)
  Q_PROPERTY(bool followsCurrent READ followsCurrent WRITE setFollowsCurrent NOTIFY attachmentChanged)
  Q_PROPERTY(bool active READ active NOTIFY attachmentChanged)
  Q_PROPERTY(bool voice READ voice NOTIFY attachmentChanged)
  Q_PROPERTY(QString name READ name NOTIFY attachmentChanged)
  Q_PROPERTY(QList<double> waveform READ waveform NOTIFY attachmentChanged)
  Q_PROPERTY(bool owned READ owned NOTIFY statusChanged)
  Q_PROPERTY(bool loading READ loading NOTIFY statusChanged)
  Q_PROPERTY(bool playing READ playing NOTIFY statusChanged)
  Q_PROPERTY(bool failed READ failed NOTIFY statusChanged)
  // Position over duration, 0..1 (0 without a duration).
  Q_PROPERTY(double progress READ progress NOTIFY statusChanged)
  // Seeking is possible: held, with a duration.
  Q_PROPERTY(bool seekable READ seekable NOTIFY statusChanged)
  // "position / duration"; from zero to the attachment's own duration while not held.
  Q_PROPERTY(QString timeText READ timeText NOTIFY statusChanged)
  Q_PROPERTY(QString speedLabel READ speedLabel NOTIFY statusChanged)
  Q_PROPERTY(QString miniSpeedLabel READ miniSpeedLabel NOTIFY statusChanged)

 public:
  explicit AudioPlaybackStatus(QObject* parent = nullptr);
  ~AudioPlaybackStatus() override;

  void classBegin() override {}
  void componentComplete() override;

  QVariant attachment() const;
  void setAttachment(const QVariant& attachment);
  bool followsCurrent() const { return _followsCurrent; }
  void setFollowsCurrent(bool follows);

  bool active() const { return _attachment != nullptr; }
  bool voice() const;
  QString name() const;
  QList<double> waveform() const;
  bool owned() const { return _status.owns; }
  bool loading() const { return _status.loading; }
  bool playing() const { return _status.playing; }
  bool failed() const { return _status.failed; }
  double progress() const;
  bool seekable() const { return _status.owns && _status.durationMs > 0; }
  QString timeText() const;
  QString speedLabel() const { return audioSpeedLabel(_status.rate, false); }
  QString miniSpeedLabel() const { return audioSpeedLabel(_status.rate, true); }

  // Starts this attachment, restarts it after a failure, or pauses and resumes it; nothing while
  // it loads.
  Q_INVOKABLE void toggle();
  Q_INVOKABLE void seekTo(double fraction);
  Q_INVOKABLE void cycleSpeed();
  Q_INVOKABLE void stop();

  // The player this row follows (from the provider; tests give their own).
  void setController(std::shared_ptr<AudioPlaybackController> controller);

 signals:
  void attachmentChanged();
  void statusChanged();

 private:
  void refresh();
  qint64 durationMs() const;

  MessageAttachmentPtr _attachment;
  bool _followsCurrent = false;
  AudioRowStatus _status;
  std::shared_ptr<AudioPlaybackController> _controller;
  QMetaObject::Connection _listening;
  state::Subscription<std::shared_ptr<AudioPlaybackController>> _subscription;
};

}  // namespace velmo::chats::media
