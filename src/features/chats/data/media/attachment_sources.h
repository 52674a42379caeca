#pragma once

#include "core/platform/clipboard.h"
#include "core/platform/file_dialogs.h"
#include "features/chats/data/media/attachment_inputs.h"

#include <QImage>
#include <QUrl>

#include <functional>
#include <memory>

namespace velmo::chats {

// Lets the user pick files for an import.
class AttachmentPicker {
 public:
  virtual ~AttachmentPicker() = default;
  // The chosen files as a selection; the empty selection when nothing was chosen.
  virtual QCoro::Task<AttachmentSelection> choose(AttachmentPickFilter filter) = 0;
};

// Reads what the clipboard offers for an import: its files, else its image.
class AttachmentClipboard {
 public:
  virtual ~AttachmentClipboard() = default;
  virtual QCoro::Task<AttachmentSelection> read() = 0;
};

// One file a pick returned, with its own release (dialogs that hand out temporary copies).
struct PickedFile {
  QString path;
  QString name;
  std::function<QCoro::Task<void>()> release{};
};
using PickFiles = std::function<QCoro::Task<std::optional<QList<PickedFile>>>(QList<platform::FileTypeGroup>)>;

// The picker of this build: the platform's open dialog for several files.
class FastAttachmentPicker final : public AttachmentPicker {
 public:
  FastAttachmentPicker(std::shared_ptr<PlatformAttachmentInputs> inputs, PickFiles pickFiles);
  // The open-several-files dialog as a pick function; each file is named by its last component.
  static PickFiles dialogPicker(std::shared_ptr<platform::FileDialogs> dialogs);

  // A selection of the first kMaxSelectionInputs picked files (the rest counted as left out) whose
  // release releases every picked file in order (AttachmentImportException of kind `cleanup` when
  // any failed). An input that cannot be made releases what was made and
  // passes its error on (kind `read` with the release failure attached when that failed too).
  QCoro::Task<AttachmentSelection> choose(AttachmentPickFilter filter) override;

 private:
  std::shared_ptr<PlatformAttachmentInputs> _inputs;
  PickFiles _pickFiles;
};

// The clipboard image as a private temporary file that the selection owns. This desktop has no
// native image-file answer, so the image is written here as a PNG named "pas<hex>.tmp" directly
// in the temporary directory (exclusive, 0600); the answer then passes the same ownership checks
// any native answer would. Image files that a run which ended early left behind (of this user,
// modified 24 hours or more ago, held by no selection) go when the next image is written.
class ClipboardImageSnapshots {
 public:
  static constexpr qint64 kLeftoverAgeMicros = 24LL * 60 * 60 * 1'000'000;

  // `temporaryDirectory` is asked on each use.
  ClipboardImageSnapshots(std::function<QString()> temporaryDirectory, std::shared_ptr<PlatformAttachmentInputs> inputs);

  // Writes the image (none: nothing) and gives the path of its file.
  QCoro::Task<std::optional<QString>> writeImage(std::optional<QImage> image) const;
  // Checks the answer and makes it a selection of one input "clipboard.png" whose release
  // deletes the file. FormatError "Invalid clipboard image path" for an empty or relative path or
  // a name not matching pas<hex>.tmp (any case); FormatError "Clipboard image is outside temporary
  // storage" when the file is not directly in the temporary directory; FileSystemError "Clipboard
  // image is unavailable" when it is not a regular file.
  QCoro::Task<AttachmentSelection> fromNativeResult(std::optional<QString> answer) const;

  QString temporaryDirectory() const { return _temporaryDirectory(); }

 private:
  std::function<QString()> _temporaryDirectory;
  std::shared_ptr<PlatformAttachmentInputs> _inputs;
};

// The local file a clipboard's file URL names, as the bytes of its path: percent-decoded exactly
// as the URL spells it, so a name that is not UTF-8 keeps its bytes. A file URL is local only with
// an empty host or "localhost". FormatError "Invalid attachment name or location" for another host
// or scheme, a path that is not absolute, or a NUL in it.
QByteArray localPathOfFileUrl(const QUrl& url);

// The clipboard of this build: its file list wins over its image.
class PlatformAttachmentClipboard final : public AttachmentClipboard {
 public:
  PlatformAttachmentClipboard(std::shared_ptr<PlatformAttachmentInputs> inputs,
                              std::shared_ptr<platform::Clipboard> clipboard,
                              std::function<QString()> temporaryDirectory);

  // Reads the file list and the image at the same time. A non-empty file list gives its first
  // kMaxSelectionInputs files (the image file is deleted first; the rest is counted as left out);
  // otherwise the image decides (none: the empty selection). A failing file-list read is passed on
  // unchanged once the image is discarded.
  QCoro::Task<AttachmentSelection> read() override;

 private:
  std::shared_ptr<PlatformAttachmentInputs> _inputs;
  std::shared_ptr<platform::Clipboard> _clipboard;
  ClipboardImageSnapshots _snapshots;
};

}  // namespace velmo::chats
