#include "core/media/test_media.h"

#include <QBuffer>
#include <QDataStream>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QtEndian>

#include <algorithm>
#include <cmath>

namespace velmo::test {

QByteArray wavBytes(int sampleRate, qint64 frames) {
  const quint32 dataBytes = quint32(frames * 2);
  QByteArray bytes;
  QDataStream out(&bytes, QIODevice::WriteOnly);
  out.setByteOrder(QDataStream::LittleEndian);
  out.writeRawData("RIFF", 4);
  out << quint32(36 + dataBytes);
  out.writeRawData("WAVEfmt ", 8);
  out << quint32(16) << quint16(1) << quint16(1) << quint32(sampleRate) << quint32(sampleRate * 2) << quint16(2)
      << quint16(16);
  out.writeRawData("data", 4);
  out << dataBytes;
  for (qint64 i = 0; i < frames; ++i) {
    out << qint16(std::lround(8000 * std::sin(2 * M_PI * 440 * double(i) / sampleRate)));
  }
  return bytes;
}

QString runFfmpeg(const QStringList& arguments) {
  QProcess process;
  process.start(QStringLiteral("ffmpeg"), QStringList{QStringLiteral("-nostdin"), QStringLiteral("-v"),
                                                      QStringLiteral("error"), QStringLiteral("-y")} +
                                              arguments);
  if (!process.waitForFinished(60'000)) return QStringLiteral("ffmpeg did not finish: ") + process.errorString();
  if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
    return QStringLiteral("ffmpeg failed: ") + QString::fromUtf8(process.readAllStandardError());
  }
  return {};
}

QString writeVideo(const QString& path, int width, int height, double seconds, const QStringList& extra) {
  const QString source = QStringLiteral("testsrc=size=%1x%2:rate=25:duration=%3").arg(width).arg(height).arg(seconds);
  return runFfmpeg(QStringList{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), source,
                               QStringLiteral("-c:v"), QStringLiteral("mpeg4"), QStringLiteral("-pix_fmt"),
                               QStringLiteral("yuv420p")} +
                   extra + QStringList{path});
}

QString writeTwoToneVideo(const QString& path, int width, int height, double seconds, int fps, const QString& top,
                          const QString& bottom) {
  const auto half = [&](const QString& colour) {
    return QStringLiteral("color=c=%1:size=%2x%3:rate=%4:duration=%5")
        .arg(colour)
        .arg(width)
        .arg(height / 2)
        .arg(fps)
        .arg(seconds);
  };
  return runFfmpeg(QStringList{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), half(top),
                               QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), half(bottom),
                               QStringLiteral("-filter_complex"), QStringLiteral("vstack"), QStringLiteral("-c:v"),
                               QStringLiteral("mpeg4"), QStringLiteral("-q:v"), QStringLiteral("2"),
                               QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), path});
}

QByteArray imageBytes(int width, int height, const char* format) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(QColor(40, 120, 200));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return bytes;
}

QByteArray jpegWithOrientation(int width, int height, int orientation) {
  const QByteArray jpeg = imageBytes(width, height, "JPEG");
  // APP1 "Exif": a big-endian TIFF header and one IFD holding only the orientation.
  QByteArray exif("Exif\0\0", 6);
  exif += QByteArray("MM\0*\0\0\0\x08", 8);
  exif += QByteArray("\0\x01", 2);                          // one entry
  exif += QByteArray("\x01\x12\0\x03\0\0\0\x01", 8);          // Orientation, SHORT, count 1
  exif += char(0);
  exif += char(orientation);
  exif += QByteArray("\0\0", 2);
  exif += QByteArray("\0\0\0\0", 4);  // no next IFD
  const int length = int(exif.size()) + 2;
  QByteArray segment("\xff\xe1", 2);
  segment += char(length >> 8);
  segment += char(length & 0xff);
  segment += exif;
  return jpeg.left(2) + segment + jpeg.mid(2);
}

namespace {

// LZW data of `pixels` pixels of colour 0 with a two-bit minimum code size: a clear code before
// every two pixels keeps every code three bits wide.
QByteArray blankLzw(qint64 pixels) {
  QByteArray packed;
  quint32 bits = 0;
  int count = 0;
  const auto put = [&](quint32 code) {
    bits |= code << count;
    count += 3;
    while (count >= 8) {
      packed += char(bits & 0xff);
      bits >>= 8;
      count -= 8;
    }
  };
  for (qint64 i = 0; i < pixels; i += 2) {
    put(4);  // clear
    put(0);
    if (i + 1 < pixels) put(0);
  }
  put(5);  // end
  if (count > 0) packed += char(bits & 0xff);
  QByteArray blocks("\x02", 1);
  for (qsizetype at = 0; at < packed.size(); at += 255) {
    const QByteArray block = packed.mid(at, 255);
    blocks += char(block.size());
    blocks += block;
  }
  blocks += char(0);
  return blocks;
}

}  // namespace

QByteArray animatedGif(int width, int height, int frames) {
  QByteArray gif("GIF89a");
  const auto le16 = [&gif](int value) {
    gif += char(value & 0xff);
    gif += char((value >> 8) & 0xff);
  };
  le16(width);
  le16(height);
  gif += QByteArray("\x80\0\0", 3);  // a global table of two colours
  gif += QByteArray("\0\0\0\xff\xff\xff", 6);
  gif += QByteArray("\x21\xff\x0bNETSCAPE2.0\x03\x01\0\0\0", 19);  // loop for ever
  const int frameWidth = std::max(1, (width + 7) / 8);
  const int frameHeight = std::max(1, (height + 7) / 8);
  const QByteArray pixels = blankLzw(qint64(frameWidth) * frameHeight);
  for (int i = 0; i < frames; ++i) {
    gif += QByteArray("\x21\xf9\x04\0\x0a\0\0\0", 8);  // 100 ms per frame
    gif += char(0x2c);
    le16(0);
    le16(0);
    le16(frameWidth);
    le16(frameHeight);
    gif += char(0);
    gif += pixels;
  }
  gif += char(0x3b);
  return gif;
}

bool turnMp4(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadWrite)) return false;
  QByteArray bytes = file.readAll();
  const qsizetype box = bytes.indexOf("tkhd");
  if (box < 0) return false;
  const int version = quint8(bytes[box + 4]);
  const qsizetype matrix = box + 4 + (version == 1 ? 52 : 40);
  // a = 0, b = 1, u = 0, c = -1, d = 0, v = 0, x = 0, y = 0, w = 1 (16.16 and 2.30 fixed point)
  const quint32 values[9] = {0, 0x00010000, 0, 0xffff0000, 0, 0, 0, 0, 0x40000000};
  for (int i = 0; i < 9; ++i) {
    qToBigEndian(values[i], bytes.data() + matrix + 4 * i);
  }
  file.seek(0);
  return file.write(bytes) == bytes.size();
}

}  // namespace velmo::test
