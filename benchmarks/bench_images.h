#pragma once

// The anchor of the image benchmarks: a bare QImageReader decode of encoded bytes, scaled while
// decoding to `size`.
#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QSize>

namespace velmo::bench {

inline QImage bareScaledDecode(const QByteArray& bytes, QSize size) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setScaledSize(size);
  return reader.read();
}

}  // namespace velmo::bench
