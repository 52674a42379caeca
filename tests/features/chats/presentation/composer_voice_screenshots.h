#pragma once

// The composer during a voice note, for velmo_chats_screenshots: "holding" (a held press under a
// second, with its hint), "sliding" (a held press half-way to cancelling and to locking),
// "locked", "paused", "review" (a finished recording in the compact player) and "too-short" (the
// notice of a press released too early, above the composer). The recorder is a fake whose input
// level rises and falls as a voice does.

#include "app/shell_harness.h"

#include <QString>
#include <QStringList>
#include <QTextStream>

#include <functional>

namespace velmo::test {

QStringList composerVoiceStates();

// Opens a conversation in a window of `options`, brings its composer into `state`, then runs
// `save` on the window; false when the state was not reached or the picture was not clean.
bool renderComposerVoice(const QString& state, ShellHarness::Options options,
                         const std::function<bool(ShellHarness&)>& save, QTextStream& out);

}  // namespace velmo::test
