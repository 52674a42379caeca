#include "core/media/test_media.h"

#include <QDataStream>
#include <QProcess>
#include <QtEndian>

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

}  // namespace velmo::test
