#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace velmo::platform {

// Opens the desktop's own notification settings in the desktop's settings application.
class SystemNotificationSettings {
 public:
  virtual ~SystemNotificationSettings() = default;
  // True when the settings application was started; false when this desktop has none we know.
  virtual QCoro::Task<bool> open() = 0;
};

// Chooses the settings application from a fixed table by the desktops named in
// XDG_CURRENT_DESKTOP, takes the first program of the table that is on PATH and starts it
// detached with fixed arguments; no shell ever sees anything.
class DesktopNotificationSettings final : public SystemNotificationSettings {
 public:
  struct Command {
    QString program;  // looked up on PATH
    QStringList arguments;
    friend bool operator==(const Command&, const Command&) = default;
  };
  // The full path of a program found on PATH, or empty.
  using FindProgram = std::function<QString(const QString& program)>;
  // Starts a program detached; true when it started.
  using StartDetached = std::function<bool(const QString& path, const QStringList& arguments)>;

  // The commands to try, in order, for a value of XDG_CURRENT_DESKTOP (a colon-separated list of
  // desktop names, compared without regard to case); empty for desktops we do not know.
  static QList<Command> commandsFor(const QString& currentDesktops);

  // The running desktop, PATH and QProcess::startDetached.
  DesktopNotificationSettings();
  DesktopNotificationSettings(QString currentDesktops, FindProgram findProgram, StartDetached startDetached);

  QCoro::Task<bool> open() override;

 private:
  QString _currentDesktops;
  FindProgram _findProgram;
  StartDetached _startDetached;
};

// Records how often it was asked; answers as told.
class FakeSystemNotificationSettings final : public SystemNotificationSettings {
 public:
  QCoro::Task<bool> open() override;

  void setAvailable(bool available) { _available = available; }
  int openCount() const { return _openCount; }

 private:
  bool _available = true;
  int _openCount = 0;
};

}  // namespace velmo::platform
