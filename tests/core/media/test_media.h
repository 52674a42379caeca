#pragma once

// Media files for tests, made by the tests themselves: images with QImage, audio as WAV written
// directly, video through the ffmpeg command.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace velmo::test {

// A mono 16-bit PCM WAV of `frames` samples at `sampleRate` (a 440 Hz tone).
QByteArray wavBytes(int sampleRate, qint64 frames);

// Runs `ffmpeg -v error -y <arguments>`; the error text, empty on success.
QString runFfmpeg(const QStringList& arguments);

// A test-pattern video of `seconds` at `width` x `height` and 25 frames per second in the
// container that `path`'s extension names (mp4, mkv, ...), MPEG-4 part 2 video; `extra` goes
// before the output path (stream metadata, other codecs). The error text, empty on success.
QString writeVideo(const QString& path, int width, int height, double seconds, const QStringList& extra = {});

}  // namespace velmo::test
