#pragma once

class QGuiApplication;

namespace velmo::app {

// Prepares the process-wide settings that must be in place before any window or media player
// exists. Call right after the application object is created.
void prepareProcess(QGuiApplication& app);

// Runs the main window until it closes; returns the exit code.
int runMainWindow(QGuiApplication& app);

}  // namespace velmo::app
