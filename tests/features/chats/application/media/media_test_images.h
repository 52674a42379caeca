#pragma once

// Images made by the tests themselves (nothing binary is committed): encoded stills through
// QImageWriter, animated GIFs through a small encoder of our own (Qt writes no GIF), and an
// attachment store in memory that serves them.

#include "features/chats/domain/attachment_repository.h"

#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QImage>
#include <QImageIOHandler>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace velmo::chats::media::test {

// A picture that shows where it is cut or scaled: a diagonal gradient with a grid and a dot in
// each corner, or a flat colour.
QImage patternImage(QSize size, QColor tint = QColor(70, 120, 200));
QImage flatImage(QSize size, QColor color);

// `image` encoded as "png", "jpeg", "webp", "bmp", "tiff", ... (JPEG at quality 90); a
// transformation is written into the file as its orientation, where the format has one.
QByteArray encodeImage(const QImage& image, const char* format,
                       QImageIOHandler::Transformations orientation = QImageIOHandler::TransformationNone);

struct GifFrame {
  QImage image;     // all frames of one size
  int delayMs = 100;  // written in hundredths of a second
};
// An animated GIF of `frames` (colours reduced to a 256-colour palette). `loopCount` none writes
// no loop extension (the file plays once), 0 loops for ever, n repeats n times.
QByteArray encodeGif(const QList<GifFrame>& frames, std::optional<int> loopCount = 0);

// Keeps every thread of Qt's global pool busy while it lives, so that work handed to a worker
// waits until release() (or the end of the block): a test can then act while a decode is
// certainly under way.
class WorkerPoolBlock {
 public:
  WorkerPoolBlock();
  ~WorkerPoolBlock() { release(); }
  WorkerPoolBlock(const WorkerPoolBlock&) = delete;
  WorkerPoolBlock& operator=(const WorkerPoolBlock&) = delete;
  void release();

 private:
  struct Gate;
  std::shared_ptr<Gate> _gate;
};

// An attachment whose asset id is derived from `key` (24 lower-case hexadecimal digits).
MessageAttachmentPtr imageAttachment(const QString& key, std::optional<QSize> size = std::nullopt,
                                     const QString& name = QStringLiteral("photo.jpg"),
                                     std::optional<QString> thumbnailKey = std::nullopt,
                                     std::optional<QString> mimeType = std::nullopt);
QString assetId(const QString& key);

// Attachment bytes in memory. Reads count per asset id; a held id answers only when released.
class MemoryAttachmentRepository final : public AttachmentRepository {
 public:
  void put(const QString& key, QByteArray bytes);
  // Reads of that asset wait until release(key) (or fail with `error` given there).
  void hold(const QString& key);
  void release(const QString& key);
  void fail(const QString& key, std::exception_ptr error);
  int reads(const QString& key) const { return _reads.value(assetId(key)); }
  int totalReads() const;
  // Copies the bytes on every read, as a store that decrypts them would.
  void setCopyOnRead(bool copy) { _copyOnRead = copy; }
  // The names of the attachments exported so far. While held, exports wait until released (and
  // fail with `error` given there).
  QStringList exported() const { return _exported; }
  void holdExports();
  void releaseExports(std::exception_ptr error = nullptr);

  QCoro::Task<MessageAttachmentPtr> store(AttachmentDraft draft) override;
  QCoro::Task<QByteArray> read(MessageAttachmentPtr attachment) override;
  QCoro::Task<void> exportAttachment(MessageAttachmentPtr attachment, AttachmentExportOrigin origin) override;
  void confirmStored(const MessageAttachmentPtr& attachment) override;
  QCoro::Task<void> releaseUnsent(MessageAttachmentPtr attachment) override;
  QCoro::Task<void> collectUnused(QSet<QString> referencedAssetIds) override;

 private:
  struct Gate;
  QHash<QString, QByteArray> _bytes;
  QHash<QString, int> _reads;
  QHash<QString, std::shared_ptr<Gate>> _gates;
  bool _copyOnRead = false;
  QStringList _exported;
  std::shared_ptr<Gate> _exportGate;
};

}  // namespace velmo::chats::media::test
