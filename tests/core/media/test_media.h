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

// A video of `seconds` at `width` x `height` and `fps` frames per second whose upper half is
// `top` and lower half `bottom` (colours as ffmpeg names them: "red", "0x2040c0"), MPEG-4 part 2
// in the container of `path`'s extension; no sound. The error text, empty on success.
QString writeTwoToneVideo(const QString& path, int width, int height, double seconds, int fps, const QString& top,
                          const QString& bottom);

// Marks the video track of an MP4 file as turned by 90° (the track header's matrix, as a phone
// writes it), in place. False when the file has no track header.
bool turnMp4(const QString& path);

// The encoded bytes of an image `width` x `height` in a format QImageWriter writes ("PNG", "JPEG").
QByteArray imageBytes(int width, int height, const char* format);

// A JPEG of `width` x `height` whose EXIF orientation is `orientation` (6: shown turned by 90°).
QByteArray jpegWithOrientation(int width, int height, int orientation);

// An animated GIF of `width` x `height` with `frames` frames, each an eighth of the screen on a
// side (QImageWriter writes no GIF; frames far smaller than the screen make Qt doubt its size).
QByteArray animatedGif(int width, int height, int frames);

}  // namespace velmo::test
