/*
 * Finds and starts the notification settings of the running desktop. commandsFor turns the desktop
 * names into an ordered list of candidate commands; open walks that list, resolves each program
 * through _findProgram and hands the first one found to _startDetached. The desktop string and
 * both functions are given at construction, so the same path runs against the real system or
 * against substitutes. The fake at the end only counts calls and returns a preset answer.
 */
#include "core/platform/notification_settings.h"

#include <QProcess>
#include <QStandardPaths>

namespace velmo::platform {

namespace {

struct DesktopEntry {
  const char* desktop;  // as named in XDG_CURRENT_DESKTOP, in lower case
  QList<DesktopNotificationSettings::Command> commands;
};

const QList<DesktopEntry>& desktopTable() {
  using Command = DesktopNotificationSettings::Command;
  // Commands within a row are in order of trial: for "kde", systemsettings5 is reached only when
  // systemsettings is not found.
  static const QList<DesktopEntry> table{
      {"gnome", {Command{QStringLiteral("gnome-control-center"), {QStringLiteral("notifications")}}}},
      {"unity", {Command{QStringLiteral("gnome-control-center"), {QStringLiteral("notifications")}}}},
      {"kde",
       {Command{QStringLiteral("systemsettings"), {QStringLiteral("kcm_notifications")}},
        Command{QStringLiteral("systemsettings5"), {QStringLiteral("kcm_notifications")}}}},
      {"xfce", {Command{QStringLiteral("xfce4-notifyd-config"), {}}}},
      {"x-cinnamon", {Command{QStringLiteral("cinnamon-settings"), {QStringLiteral("notifications")}}}},
      {"cinnamon", {Command{QStringLiteral("cinnamon-settings"), {QStringLiteral("notifications")}}}},
      {"mate", {Command{QStringLiteral("mate-notification-properties"), {}}}},
      {"budgie", {Command{QStringLiteral("budgie-control-center"), {QStringLiteral("notifications")}}}},
      {"lxqt", {Command{QStringLiteral("lxqt-config-notificationd"), {}}}},
  };
  return table;
}

}  // namespace

QList<DesktopNotificationSettings::Command> DesktopNotificationSettings::commandsFor(const QString& currentDesktops) {
  QList<Command> commands;
  // The order of the names decides the order of the commands. "ubuntu:GNOME" finds no row for
  // "ubuntu" and then yields gnome-control-center; an empty value yields an empty list.
  for (const QString& name : currentDesktops.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
    const QString desktop = name.trimmed().toLower();
    for (const DesktopEntry& entry : desktopTable()) {
      if (desktop != QLatin1String(entry.desktop)) continue;
      for (const Command& command : entry.commands) {
        // "X-Cinnamon:Cinnamon" matches two rows with the same command, which must be tried only
        // once.
        if (!commands.contains(command)) commands.append(command);
      }
    }
  }
  return commands;
}

DesktopNotificationSettings::DesktopNotificationSettings()
    : DesktopNotificationSettings(
          qEnvironmentVariable("XDG_CURRENT_DESKTOP"),
          [](const QString& program) { return QStandardPaths::findExecutable(program); },
          [](const QString& path, const QStringList& arguments) { return QProcess::startDetached(path, arguments); }) {}

DesktopNotificationSettings::DesktopNotificationSettings(QString currentDesktops, FindProgram findProgram,
                                                         StartDetached startDetached)
    : _currentDesktops(std::move(currentDesktops)),
      _findProgram(std::move(findProgram)),
      _startDetached(std::move(startDetached)) {}

QCoro::Task<bool> DesktopNotificationSettings::open() {
  for (const Command& command : commandsFor(_currentDesktops)) {
    const QString path = _findProgram(command.program);
    if (path.isEmpty()) continue;
    // The first program found settles the answer: if it does not start, the result is false and no
    // later command is tried.
    co_return _startDetached(path, command.arguments);
  }
  co_return false;
}

QCoro::Task<bool> FakeSystemNotificationSettings::open() {
  ++_openCount;
  co_return _available;
}

}  // namespace velmo::platform
