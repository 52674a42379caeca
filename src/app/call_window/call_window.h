#pragma once

// A call window is its own process of the application's executable. The entry point asks
// runCallWindowIfRequested first: a process started as a call window runs it and nothing else
// (no provider scope, router, session, vault or media player); every other process is the main
// window, whose root scope takes mainWindowCallLauncherOverride().

#include "core/state/override.h"

#include <QStringList>

#include <optional>

class QGuiApplication;

namespace velmo::app {

// Decides this process's role from its command line (QCoreApplication::arguments()). For a call
// window it runs the window until it closes and returns the exit code; for the main window it
// returns none. Malformed call window arguments end start-up: the format error goes to the error
// reporter and the exit code is 1.
std::optional<int> runCallWindowIfRequested(QGuiApplication& app, const QStringList& arguments);

// The desktop call launcher for the main window's root scope: call windows as child processes of
// this executable. None where the platform is not a desktop one (the default launcher stays).
std::optional<state::Override> mainWindowCallLauncherOverride();

}  // namespace velmo::app
