#include "media_test_images.h"

#include "core/async/shared_future.h"
#include "core/errors/errors.h"

#include <QBuffer>
#include <QSemaphore>
#include <QThreadPool>

#include <utility>
#include <QCryptographicHash>
#include <QImageWriter>
#include <QPainter>

namespace velmo::chats::media::test {

namespace {

// The GIF palette: the 6 × 6 × 6 colour cube, then greys.
QList<QRgb> gifPalette() {
  // The loop order fixes the index of a cube colour as r * 36 + g * 6 + b, which paletteIndex()
  // relies on.
  QList<QRgb> palette;
  for (int r = 0; r < 6; ++r) {
    for (int g = 0; g < 6; ++g) {
      for (int b = 0; b < 6; ++b) palette.push_back(qRgb(r * 51, g * 51, b * 51));
    }
  }
  while (palette.size() < 256) palette.push_back(qRgb(palette.size() - 216, palette.size() - 216, palette.size() - 216));
  // The cube takes 216 entries; the other 40 are the greys 0 to 39.
  return palette;
}

int paletteIndex(QRgb pixel) {
  // Rounds a channel to the nearest of the six levels: 200 gives 225 / 51 = 4, which stands for
  // 204. The highest step is 280 / 51 = 5, so the index never passes 215 and the greys are not
  // used.
  const auto step = [](int value) { return (value + 25) / 51; };
  return step(qRed(pixel)) * 36 + step(qGreen(pixel)) * 6 + step(qBlue(pixel));
}

void putShort(QByteArray& out, int value) {
  // GIF stores 16-bit numbers with the low byte first.
  out.append(char(value & 0xff));
  out.append(char((value >> 8) & 0xff));
}

// LZW without compression: every pixel is a literal of 9 bits, and a clear code comes often
// enough that the code width never grows.
QByteArray lzwLiterals(const QImage& frame) {
  constexpr int kClear = 256;
  constexpr int kEnd = 257;
  // After a clear, new table entries start at 258. The 200 literals add at most 199 of them, up to
  // 456, which stays below 512, where codes would need 10 bits.
  constexpr int kLiteralsPerClear = 200;
  QByteArray packed;
  quint32 bits = 0;
  int bitCount = 0;
  const auto write = [&](int code) {
    // Codes are packed from the lowest bit up. At most 7 bits are left over from the previous
    // code, so 7 + 9 = 16 bits fit easily. Writing 256 first gives a zero byte and leaves one set
    // bit for the next byte.
    bits |= quint32(code) << bitCount;
    bitCount += 9;
    while (bitCount >= 8) {
      packed.append(char(bits & 0xff));
      bits >>= 8;
      bitCount -= 8;
    }
  };
  const QImage image = frame.convertToFormat(QImage::Format_RGB32);
  // Starting at the limit makes the very first code a clear code.
  int sinceClear = kLiteralsPerClear;
  for (int y = 0; y < image.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      if (sinceClear == kLiteralsPerClear) {
        write(kClear);
        sinceClear = 0;
      }
      write(paletteIndex(line[x]));
      ++sinceClear;
    }
  }
  write(kEnd);
  // The last bits go out in a byte padded with zeros. A single pixel takes three codes, 27 bits,
  // and so 4 bytes.
  if (bitCount > 0) packed.append(char(bits & 0xff));
  QByteArray blocks;
  // GIF image data comes in blocks of at most 255 bytes, each led by its length; the empty block
  // after the loop ends them.
  for (qsizetype at = 0; at < packed.size(); at += 255) {
    const QByteArray block = packed.mid(at, 255);
    blocks.append(char(block.size()));
    blocks.append(block);
  }
  blocks.append('\0');
  return blocks;
}

}  // namespace

QImage patternImage(QSize size, QColor tint) {
  QImage image(size, QImage::Format_RGB32);
  QPainter painter(&image);
  QLinearGradient gradient(0, 0, size.width(), size.height());
  gradient.setColorAt(0, tint.lighter(160));
  gradient.setColorAt(1, tint.darker(180));
  painter.fillRect(image.rect(), gradient);
  painter.setPen(QPen(QColor(255, 255, 255, 90), std::max(1, size.width() / 200)));
  // The lower bounds keep the pattern visible in small images: at 40 × 40 the step is 8 instead of
  // 6, and the dots are 4 wide.
  const int step = std::max(8, std::min(size.width(), size.height()) / 6);
  for (int x = step; x < size.width(); x += step) painter.drawLine(x, 0, x, size.height());
  for (int y = step; y < size.height(); y += step) painter.drawLine(0, y, size.width(), y);
  const int dot = std::max(2, std::min(size.width(), size.height()) / 10);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(250, 200, 60));
  for (const QPoint corner : {QPoint(0, 0), QPoint(size.width() - dot, 0), QPoint(0, size.height() - dot),
                              QPoint(size.width() - dot, size.height() - dot)}) {
    painter.drawEllipse(QRect(corner, QSize(dot, dot)));
  }
  return image;
}

QImage flatImage(QSize size, QColor color) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(color);
  return image;
}

QByteArray encodeImage(const QImage& image, const char* format, QImageIOHandler::Transformations orientation) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format);
  if (qstrcmp(format, "jpeg") == 0 || qstrcmp(format, "jpg") == 0 || qstrcmp(format, "webp") == 0) {
    writer.setQuality(90);
  }
  writer.setTransformation(orientation);
  // Throwing here stops a test from going on with empty or partial bytes.
  if (!writer.write(image)) throw StateError(QStringLiteral("The test image could not be written"));
  return bytes;
}

QByteArray encodeGif(const QList<GifFrame>& frames, std::optional<int> loopCount) {
  // The first frame sets the canvas size; without frames it is 1 × 1 and no image data follows.
  const QSize size = frames.isEmpty() ? QSize(1, 1) : frames.first().image.size();
  QByteArray out("GIF89a");
  putShort(out, size.width());
  putShort(out, size.height());
  out.append(char(0xF7));  // a global table of 256 colours
  out.append('\0');
  out.append('\0');
  for (QRgb colour : gifPalette()) {
    out.append(char(qRed(colour)));
    out.append(char(qGreen(colour)));
    out.append(char(qBlue(colour)));
  }
  if (loopCount) {
    // The length is given explicitly: 3 bytes, the 11 letters of the name and 2 more make 16.
    // Without a loop count the whole block is left out.
    out.append("\x21\xFF\x0BNETSCAPE2.0\x03\x01", 16);
    putShort(out, *loopCount);
    out.append('\0');
  }
  for (const GifFrame& frame : frames) {
    out.append("\x21\xF9\x04\x04", 4);  // graphic control: keep the frame, no transparency
    // GIF delays are hundredths of a second, and the division drops the rest: 45 ms becomes 4, and
    // anything under 10 ms becomes 0.
    putShort(out, frame.delayMs / 10);
    out.append('\0');
    out.append('\0');
    out.append(char(0x2C));
    putShort(out, 0);
    putShort(out, 0);
    putShort(out, frame.image.width());
    putShort(out, frame.image.height());
    out.append('\0');
    out.append(char(8));  // LZW minimum code size
    out.append(lzwLiterals(frame.image));
  }
  out.append(char(0x3B));
  return out;
}

QString assetId(const QString& key) {
  // The id depends on the key alone, so no table of ids is needed. It is the first 24 of the 32
  // hex digits.
  return QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Md5).toHex().left(24));
}

MessageAttachmentPtr imageAttachment(const QString& key, std::optional<QSize> size, const QString& name,
                                     std::optional<QString> thumbnailKey, std::optional<QString> mimeType) {
  MessageAttachment::Fields fields;
  fields.kind = MessageAttachmentKind::image;
  fields.name = name;
  fields.localId = assetId(key);
  fields.mimeType = std::move(mimeType);
  if (size) {
    fields.width = size->width();
    fields.height = size->height();
  }
  // The thumbnail's id is made the same way, so its bytes can be put under its own plain key.
  if (thumbnailKey) fields.thumbnailId = assetId(*thumbnailKey);
  return MessageAttachment::create(std::move(fields));
}

struct WorkerPoolBlock::Gate {
  // Each pool job holds a share of this gate, so the semaphores outlive release(), which drops the
  // block's own share.
  QSemaphore started;
  QSemaphore open;
  int threads = 0;
};

WorkerPoolBlock::WorkerPoolBlock() : _gate(std::make_shared<Gate>()) {
  QThreadPool* pool = QThreadPool::globalInstance();
  _gate->threads = pool->maxThreadCount();
  for (int i = 0; i < _gate->threads; ++i) {
    pool->start([gate = _gate] {
      gate->started.release();
      gate->open.acquire();
    });
  }
  // Returns only once every job has started, so from here on no thread of the pool is free. With 4
  // threads it waits for 4 starts.
  _gate->started.acquire(_gate->threads);
}

void WorkerPoolBlock::release() {
  // The gate is gone after the first release, so a second call does nothing.
  if (!_gate) return;
  _gate->open.release(_gate->threads);
  _gate.reset();
}

struct MemoryAttachmentRepository::Gate {
  async::SharedPromise<void> open;
};

void MemoryAttachmentRepository::put(const QString& key, QByteArray bytes) { _bytes.insert(assetId(key), std::move(bytes)); }

void MemoryAttachmentRepository::hold(const QString& key) {
  // The gate has to be in place before the read starts, because read() looks for it only once.
  _gates.insert(assetId(key), std::make_shared<Gate>());
}

void MemoryAttachmentRepository::release(const QString& key) {
  // Taking the gate out of the map lets later reads pass at once; for a key that is not held
  // nothing happens.
  if (const auto gate = _gates.take(assetId(key))) gate->open.setValue();
}

void MemoryAttachmentRepository::fail(const QString& key, std::exception_ptr error) {
  // The error reaches the reads waiting at this gate. Later ones find no gate and go on to the
  // stored bytes.
  if (const auto gate = _gates.take(assetId(key))) gate->open.setException(std::move(error));
}

int MemoryAttachmentRepository::totalReads() const {
  int total = 0;
  for (int count : _reads) total += count;
  return total;
}

QCoro::Task<QByteArray> MemoryAttachmentRepository::read(MessageAttachmentPtr attachment) {
  const QString id = attachment->localId().value_or(QString());
  // Counted before the gate, so held and failing reads are included.
  ++_reads[id];
  if (const auto gate = _gates.value(id)) {
    const async::SharedFuture<void> opened = gate->open.future();
    co_await opened;
  }
  // The bytes are looked up after the wait, so a put() made while the read was held is seen.
  if (!_bytes.contains(id)) throw FileSystemError(QStringLiteral("Attachment is unavailable"));
  QByteArray bytes = _bytes.value(id);
  // QByteArray shares its buffer between copies; detaching gives this reader a buffer of its own.
  if (_copyOnRead) bytes.detach();
  co_return bytes;
}

QCoro::Task<MessageAttachmentPtr> MemoryAttachmentRepository::store(AttachmentDraft) {
  // The co_return below is never reached but makes this a coroutine, so the error travels in the
  // task instead of being thrown at the caller.
  throw StateError(QStringLiteral("Not stored here"));
  co_return MessageAttachmentPtr();
}
void MemoryAttachmentRepository::holdExports() { _exportGate = std::make_shared<Gate>(); }

void MemoryAttachmentRepository::releaseExports(std::exception_ptr error) {
  // The member is emptied before the gate opens, so exports begun from then on do not wait. A null
  // error means success.
  const std::shared_ptr<Gate> gate = std::exchange(_exportGate, nullptr);
  if (!gate) return;
  if (error) {
    gate->open.setException(std::move(error));
  } else {
    gate->open.setValue();
  }
}

QCoro::Task<void> MemoryAttachmentRepository::exportAttachment(MessageAttachmentPtr attachment, AttachmentExportOrigin) {
  // The name is recorded before the wait, so a held export is already visible; a null attachment
  // is listed with an empty name.
  _exported << (attachment ? attachment->name() : QString());
  if (const std::shared_ptr<Gate> gate = _exportGate) {
    const async::SharedFuture<void> opened = gate->open.future();
    co_await opened;
  }
}
void MemoryAttachmentRepository::confirmStored(const MessageAttachmentPtr&) {}
QCoro::Task<void> MemoryAttachmentRepository::releaseUnsent(MessageAttachmentPtr) { co_return; }
QCoro::Task<void> MemoryAttachmentRepository::collectUnused(QSet<QString>) { co_return; }

}  // namespace velmo::chats::media::test
