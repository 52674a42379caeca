#pragma once

#include "core/async/shared_future.h"
#include "core/time/date_time.h"

#include <QByteArray>
#include <QCoroTask>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>

namespace velmo::chats {

// A private temporary file that a player can open; `release` deletes it (once; every later call
// awaits the same deletion).
class MediaPreviewFile {
 public:
  virtual ~MediaPreviewFile() = default;
  virtual QString path() const = 0;
  virtual QCoro::Task<void> release() = 0;
};
using MediaPreviewFilePtr = std::shared_ptr<MediaPreviewFile>;

// Writes media held only in memory to files a player can open.
class MediaPreviewFiles {
 public:
  virtual ~MediaPreviewFiles() = default;
  virtual QCoro::Task<MediaPreviewFilePtr> prepare(QByteArray bytes) = 0;
};

// Preview files in private directories "velmo-preview-<random>" (0700) directly under the
// temporary directory, each holding one file "preview.media" (exclusive, 0600; no extension: a
// player detects the format from the content). Before making one, directories of earlier runs or
// failed releases whose modification time is `lifetime` or more in the past are swept, unless a
// holder in this process still uses them; a directory another process keeps in use is left for
// the next sweep. Listing, status and writing run on background workers.
class TemporaryMediaPreviewFiles final : public MediaPreviewFiles {
 public:
  static constexpr qint64 kLifetimeMicroseconds = qint64(86'400) * 1'000'000;  // 24 h
  static inline const QString kDirectoryPrefix = QStringLiteral("velmo-preview-");
  static inline const QString kFileName = QStringLiteral("preview.media");

  TemporaryMediaPreviewFiles(std::function<QString()> temporaryDirectory, std::shared_ptr<const Clock> clock,
                             qint64 lifetimeMicroseconds = kLifetimeMicroseconds);

  // A failed write removes its directory and passes the write's error on; when the directory
  // cannot be removed either, AttachmentImportException of kind `read` carries both.
  QCoro::Task<MediaPreviewFilePtr> prepare(QByteArray bytes) override;

  // The directories in use in this process (made and not yet released), shared by every instance.
  static QSet<QString> activeDirectories();

 private:
  std::function<QString()> _temporaryDirectory;
  std::shared_ptr<const Clock> _clock;
  qint64 _lifetime;
};

}  // namespace velmo::chats
