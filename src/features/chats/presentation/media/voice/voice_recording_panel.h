#pragma once

#include "features/chats/application/media/voice/voice_recording_controller.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <qqmlregistration.h>

namespace velmo::chats {

// What the composer's voice panel shows of a recording controller: which of its four forms, and
// the values of the recording form. The panel rebuilds from `changed`, which follows the
// controller (every level and clock tick) and the review flag.
class VoiceRecordingPanel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QObject* controller READ controllerObject WRITE setControllerObject NOTIFY changed)
  Q_PROPERTY(bool hasDraft READ hasDraft WRITE setHasDraft NOTIFY changed)
  Q_PROPERTY(Form form READ form NOTIFY changed)
  Q_PROPERTY(bool finalizing READ finalizing NOTIFY changed)
  Q_PROPERTY(Problem failure READ failure NOTIFY changed)
  Q_PROPERTY(bool paused READ paused NOTIFY changed)
  Q_PROPERTY(double level READ level NOTIFY changed)
  Q_PROPERTY(QList<double> levels READ levels NOTIFY changed)
  Q_PROPERTY(QString elapsedLabel READ elapsedLabel NOTIFY changed)
  Q_PROPERTY(bool canFinish READ canFinish NOTIFY changed)
  Q_PROPERTY(bool canTogglePause READ canTogglePause NOTIFY changed)

 public:
  enum class Form { Review, Pending, Failed, Recording };
  Q_ENUM(Form)
  enum class Problem { Permission, Start, Finish, Device };
  Q_ENUM(Problem)

  explicit VoiceRecordingPanel(QObject* parent = nullptr);

  QObject* controllerObject() const { return _controller; }
  void setControllerObject(QObject* controller);
  bool hasDraft() const { return _hasDraft; }
  void setHasDraft(bool hasDraft);

  Form form() const;
  bool finalizing() const;
  // The failure to tell; `Device` also when none was recorded.
  Problem failure() const;
  bool paused() const;
  double level() const;
  // The waveform of the recording so far (the same list until a new level arrives).
  QList<double> levels() const;
  // Minutes and seconds of the recorded time, "0:07".
  QString elapsedLabel() const;
  bool canFinish() const;
  bool canTogglePause() const;

  Q_INVOKABLE void togglePause();

  // The lock indicator's value: the rounded percentage of `progress` (0..1) and "%".
  Q_INVOKABLE QString lockPercentOf(double progress) const { return lockPercent(progress); }
  static QString lockPercent(double progress);

 signals:
  void changed();

 private:
  QPointer<VoiceRecordingController> _controller;
  bool _hasDraft = false;
};

}  // namespace velmo::chats
