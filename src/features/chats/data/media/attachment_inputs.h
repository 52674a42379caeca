#pragma once

#include "core/async/shared_future.h"
#include "core/platform/file_dialogs.h"
#include "features/chats/data/media/attachment_import_errors.h"
#include "features/chats/domain/chat_message.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace velmo::chats {

// What the open dialog offers: every file, images and videos, or audio.
enum class AttachmentPickFilter { all, visual, audio };
// Where the composer takes attachments from: the dialog with all files, the clipboard, the
// dialog with the visual filter, the dialog with the audio filter. `files` is the default.
enum class AttachmentSource { files, clipboard, visual, music };

// The dialog's type groups of a filter: none for `all`, one unlabelled group otherwise.
QList<platform::FileTypeGroup> attachmentTypeGroups(AttachmentPickFilter filter);

// What an input can tell about itself before it is read; every field optional.
struct AttachmentInputMetadata {
  std::optional<QString> name{};      // overrides the input's own name
  std::optional<QString> path{};      // a local file a player may open directly
  std::optional<MessageAttachmentKind> kind{};  // when no MIME type can be found
  std::optional<QString> mimeType{};  // when none can be detected
};

// A stream of byte chunks. `next` gives the next chunk, or none at the end (also once closed);
// `close` stops the stream, ends a pending `next` at once, and is idempotent.
class AttachmentByteStream {
 public:
  virtual ~AttachmentByteStream() = default;
  virtual QCoro::Task<std::optional<QByteArray>> next() = 0;
  virtual QCoro::Task<void> close() = 0;
};

// One named, sized, readable source of bytes.
class AttachmentInput {
 public:
  virtual ~AttachmentInput() = default;
  virtual QString name() const = 0;
  virtual QCoro::Task<AttachmentInputMetadata> metadata() = 0;
  // The length in bytes, or none when the source cannot tell it in advance.
  virtual QCoro::Task<std::optional<qint64>> length() = 0;
  // The bytes as chunks; the source may stop once more than `byteLimit` bytes were given.
  virtual std::unique_ptr<AttachmentByteStream> openRead(AttachmentImportCancellation cancellation,
                                                         qint64 byteLimit) = 0;
  // Frees what the input holds; called once, when its selection is released.
  virtual QCoro::Task<void> release() = 0;
};
using AttachmentInputPtr = std::shared_ptr<AttachmentInput>;

namespace detail {
struct OpenedFile;
}

// A local file. Its metadata is empty. The file is opened once, without waiting for anything
// (O_NONBLOCK, O_NOCTTY: a FIFO or a terminal put in a file's place never holds a reader), and
// only a regular file is taken; its length is that of the file opened, and its stream reads from
// that very descriptor, from the start, in 64 KiB chunks on a background worker, at most
// byteLimit + 1 bytes, so an oversized file is noticed without being read whole, and a file
// swapped for another after its length was asked is never read. Releasing closes it.
class FileAttachmentInput final : public AttachmentInput {
 public:
  static constexpr qint64 kChunkBytes = 64 * 1024;

  // `path` names the file in errors; `localPath` is its name as the file system holds it, when
  // encoding `path` would not give those bytes back (a name that is not UTF-8: a QString cannot
  // hold it). Empty: the encoded `path`.
  FileAttachmentInput(QString path, QString name, QByteArray localPath = {});
  ~FileAttachmentInput() override;
  const QString& path() const { return _path; }
  // The bytes the file is opened by.
  const QByteArray& localPath() const { return _localPath; }
  QString name() const override { return _name; }
  QCoro::Task<AttachmentInputMetadata> metadata() override;
  // FileSystemError "Could not read file" when the file is not there, cannot be opened, or is not
  // a regular file (a FIFO, a device, a directory, a socket).
  QCoro::Task<std::optional<qint64>> length() override;
  std::unique_ptr<AttachmentByteStream> openRead(AttachmentImportCancellation cancellation, qint64 byteLimit) override;
  QCoro::Task<void> release() override;

 private:
  QString _path;
  QString _name;
  QByteArray _localPath;
  std::shared_ptr<detail::OpenedFile> _file;
};

// The most inputs one pick or one paste yields: one album of the send plan, the import's files
// per batch. What a list holds beyond it is left out (AttachmentSelection::leftOut) and never
// read, however long the list.
inline constexpr qsizetype kMaxSelectionInputs = 10;

// The result of one pick or clipboard read: the inputs in order and the obligation to release
// them (and the selection's own temporary files). Copies share one release.
class AttachmentSelection {
 public:
  using Release = std::function<QCoro::Task<void>()>;

  // The empty selection: nothing chosen.
  AttachmentSelection();
  // `leftOut`: how many more files the pick or the clipboard offered than kMaxSelectionInputs.
  AttachmentSelection(QList<AttachmentInputPtr> inputs, Release onRelease, qsizetype leftOut = 0);

  const QList<AttachmentInputPtr>& inputs() const;
  qsizetype leftOut() const;
  bool hasRelease() const;
  // Releases every input in order, then runs onRelease, collecting failures and going on; fails
  // with AttachmentImportException of kind `cleanup` (the first failure as cause, the others
  // attached). Runs once: later calls await the first call's outcome.
  QCoro::Task<void> release() const;

 private:
  struct State;
  std::shared_ptr<State> _state;
};

// The factory of platform inputs (local files on this desktop build).
class PlatformAttachmentInputs {
 public:
  // FormatError "Invalid attachment name or location" for an empty name or path, or a path with a
  // NUL character.
  AttachmentInputPtr file(const QString& path, const QString& name) const;
  // The same for a file named by its bytes (see FileAttachmentInput): its path for errors is the
  // bytes decoded, with what is not UTF-8 shown as U+FFFD.
  AttachmentInputPtr localFile(const QByteArray& localPath, const QString& name) const;
  // Frees what the factory holds (the phone builds' storage-access reader; nothing here).
  QCoro::Task<void> dispose();
};

// The last component of a path: backslashes count as separators.
QString attachmentFileName(const QString& path);

}  // namespace velmo::chats
