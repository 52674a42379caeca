#pragma once

// The window of one picture of velmo_chats_screenshots: its options (theme, language, size),
// opening a chat in it, waiting until its stored images have decoded, and grabbing it into the
// output folder.

#include "app/shell_harness.h"

#include <QDir>
#include <QSize>
#include <QString>
#include <QTextStream>

class QQuickItem;

namespace velmo::test {

// The window options of one picture: its theme, language and size, no window manager.
ShellHarness::Options pictureOptions(QSize size, bool dark, bool russian);

// Waits (up to two seconds) until no shown stored image is still loading, so that pictures show
// their decoded frames.
void waitForStoredImages(QQuickItem* root);

// Signs the demonstration account in and opens `chat`, waiting until its history has loaded.
void openLoadedChat(ShellHarness& harness, const QString& chat);

// Grabs the window into folder/file; true when it was written and nothing warned.
bool savePicture(ShellHarness& harness, const QDir& folder, const QString& file, QTextStream& out);

}  // namespace velmo::test
