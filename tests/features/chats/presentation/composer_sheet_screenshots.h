#pragma once

// The phones' attachment sheet over a conversation, for velmo_chats_screenshots: "empty" (this
// build's library, which grants no access: the access hint under the sources) and "library" (a
// library of photos and videos with their thumbnails, three of them selected). The window runs
// under the mobile platform override.

#include "app/shell_harness.h"

#include <QString>
#include <QStringList>
#include <QTextStream>

#include <functional>

namespace velmo::test {

QStringList composerSheetStates();

// Opens a conversation in a window of `options`, opens the sheet in `state`, then runs `save` on
// the window; false when the state was not reached or the picture was not clean.
bool renderComposerSheet(const QString& state, ShellHarness::Options options,
                         const std::function<bool(ShellHarness&)>& save, QTextStream& out);

}  // namespace velmo::test
