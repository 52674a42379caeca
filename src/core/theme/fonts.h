#pragma once

#include <QString>
#include <QStringList>

// The fonts bundled into the resources at build time from the system's font packages.
namespace velmo::theme {

// Resource path of the Inter licence text (SIL Open Font License 1.1).
inline constexpr const char* kInterLicenceResource = ":/velmo/fonts/OFL.txt";
// Resource path of the Roboto Mono licence text (SIL Open Font License 1.1).
inline constexpr const char* kRobotoMonoLicenceResource = ":/velmo/fonts/RobotoMono-OFL.txt";
// The family of the code font (inline code, code blocks, the editor's code).
inline constexpr const char* kCodeFontFamily = "Roboto Mono";

// Registers the bundled Inter and Roboto Mono faces with the application font database (those the system
// lacks) and makes Inter the application's default family. Runs once per process (fonts are
// process-wide); later calls return the same families. Needs a QGuiApplication.
QStringList registerBundledFonts();

}  // namespace velmo::theme
