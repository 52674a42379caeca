/*
 * Turns dialog picks and clipboard contents into attachment selections. A pick becomes file inputs
 * whose selection also releases the picked files. A paste reads file URLs and an image side by
 * side and prefers the files; the image is first written to a temporary PNG, which its selection
 * deletes on release. Whatever fails on the way, files already held are released or deleted before
 * the error goes on, and a clean-up failure is attached to the main error instead of replacing it.
 */
#include "features/chats/data/media/attachment_sources.h"

#include "core/async/worker.h"
#include "core/crypto/crypto.h"
#include "core/platform/directories.h"
#include "core/platform/temporary_files.h"

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>

namespace velmo::chats {
namespace {

// After capture() exactly one of the two is set, so testing `error` is enough before using
// `value`.
template <typename T>
struct Captured {
  std::optional<T> value;
  std::exception_ptr error;
};

// The outcome of a read, value or failure; never throws.
template <typename T>
QCoro::Task<Captured<T>> capture(QCoro::Task<T> task) {
  Captured<T> captured;
  try {
    captured.value.emplace(co_await std::move(task));
  } catch (...) {
    captured.error = std::current_exception();
  }
  co_return captured;
}

QCoro::Task<void> releasePickedFiles(QList<PickedFile> files) {
  CleanupFailures failures;
  for (const PickedFile& file : files) {
    // Files from pickWithDialog carry no release of their own; they stay where the user keeps
    // them.
    if (!file.release) continue;
    try {
      co_await file.release();
    } catch (...) {
      failures.push_back(std::current_exception());
    }
  }
  if (!failures.empty()) throwCleanupFailures(std::move(failures));
}

QCoro::Task<std::optional<QList<PickedFile>>> pickWithDialog(std::shared_ptr<platform::FileDialogs> dialogs,
                                                              QList<platform::FileTypeGroup> groups) {
  const std::optional<QStringList> paths = co_await dialogs->openFiles(std::move(groups));
  // A dismissed dialog stays distinct from an empty list here; choose() then treats both as
  // nothing chosen.
  if (!paths) co_return std::nullopt;
  QList<PickedFile> files;
  for (const QString& path : *paths) files.append(PickedFile{path, QFileInfo(path).fileName(), {}});
  co_return files;
}

// The import error `error` with a clean-up failure added.
std::exception_ptr withCleanupFailure(const std::exception_ptr& error, const std::exception_ptr& cleanup) {
  // The type behind an exception_ptr shows only when it is rethrown. An import exception keeps its
  // kind and cause; any other error leaves the try block and becomes the cause of a `read`
  // exception.
  try {
    std::rethrow_exception(error);
  } catch (const AttachmentImportException& existing) {
    CleanupFailures failures = existing.cleanupFailure();
    failures.push_back(cleanup);
    return std::make_exception_ptr(AttachmentImportException(
        existing.kind(), existing.cause(), AttachmentImportException::combineCleanupFailures(failures)));
  } catch (...) {
  }
  return std::make_exception_ptr(AttachmentImportException(AttachmentImportFailure::read, error, {cleanup}));
}

// Drops the image read: its selection is released (deleting its file); of its failure only the
// clean-up failures it carries matter.
QCoro::Task<void> discardImage(Captured<AttachmentSelection> image) {
  if (image.value) {
    co_await image.value->release();
    co_return;
  }
  // The image is not wanted any more, so why its read failed is irrelevant, but a clean-up failure
  // can mean that its temporary file was left behind.
  CleanupFailures failures;
  try {
    std::rethrow_exception(image.error);
  } catch (const AttachmentImportException& error) {
    failures = error.cleanupFailures();
  } catch (...) {
  }
  if (!failures.empty()) throwCleanupFailures(std::move(failures));
}

// `snapshots` is taken by value so that the read does not depend on the clipboard object staying
// alive. Without an image, none passes through both steps and gives the empty selection, with
// nothing written.
QCoro::Task<AttachmentSelection> readImageSelection(std::shared_ptr<platform::Clipboard> clipboard,
                                                    ClipboardImageSnapshots snapshots) {
  std::optional<QImage> image = co_await clipboard->image();
  const std::optional<QString> path = co_await snapshots.writeImage(std::move(image));
  co_return co_await snapshots.fromNativeResult(path);
}

// The name of a clipboard image file (any letter case, as a native answer may give it).
bool isClipboardImageName(const QString& name) {
  // Anchored to the whole name: `$` alone would also let a name end in a line feed.
  static const QRegularExpression ownedName(QRegularExpression::anchoredPattern(QStringLiteral("pas[0-9a-f]+\\.tmp")),
                                            QRegularExpression::CaseInsensitiveOption);
  // "pas0a1f.tmp" and "PAS0A1F.TMP" match; "pas.tmp" and "pasxyz.tmp" do not. The same test
  // decides which leftovers writeImage sweeps and which answers fromNativeResult accepts, so it
  // must keep fitting the names writePrivateImageFile makes.
  return ownedName.match(name).hasMatch();
}

QCoro::Task<void> deleteOwnedFile(QString path) {
  // Whatever comes of it, the file is no longer held: a later sweep may take what is left.
  platform::releaseTemporaryFile(path);
  const QFileInfo info(path);
  // A file already gone counts as deleted. exists() follows links and is false for a dangling one,
  // hence the separate link test.
  if (!info.exists() && !info.isSymLink()) co_return;
  // A link or a directory in this place is not the file that was written, so it is reported and
  // left alone.
  if (info.isSymLink() || !info.isFile()) {
    throw FileSystemError(QStringLiteral("Clipboard image changed before cleanup"), path);
  }
  if (!QFile::remove(path)) throw FileSystemError(QStringLiteral("Could not delete file"), path);
}

QString writePrivateImageFile(const QString& directory, const QImage& image) {
  // Encoded in memory first, so an image that cannot be encoded leaves no file behind.
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "PNG")) throw FormatError(QStringLiteral("Clipboard image cannot be encoded"));
  if (!QFileInfo::exists(directory)) platform::createPrivateDirectory(directory);
  for (int attempt = 0;; ++attempt) {
    // Eight random bytes give 16 lowercase hex digits, which isClipboardImageName recognises.
    const QString path = directory + QStringLiteral("/pas") +
                         QString::fromLatin1(crypto::secureRandomBytes(8).toHex()) + QStringLiteral(".tmp");
    std::unique_ptr<QFile> file;
    try {
      file = platform::createExclusivePrivateFile(path);
    } catch (const FileSystemError& error) {
      // Attempts 0 to 2 go on to a new random name, so at most four names are tried. The case is
      // told apart by the message text alone and depends on createExclusivePrivateFile keeping
      // that wording.
      if (attempt < 3 && error.message() == QLatin1String("File already exists")) continue;
      throw;
    }
    // Written bytes may still sit in the buffer; flushing brings out an error such as a full disk
    // while the partial file can still be removed.
    if (file->write(png) != png.size() || !file->flush()) {
      file->close();
      QFile::remove(path);
      throw FileSystemError(QStringLiteral("Could not write file"), path);
    }
    file->close();
    return path;
  }
}

}  // namespace

FastAttachmentPicker::FastAttachmentPicker(std::shared_ptr<PlatformAttachmentInputs> inputs, PickFiles pickFiles)
    : _inputs(std::move(inputs)), _pickFiles(std::move(pickFiles)) {}

PickFiles FastAttachmentPicker::dialogPicker(std::shared_ptr<platform::FileDialogs> dialogs) {
  return [dialogs](QList<platform::FileTypeGroup> groups) { return pickWithDialog(dialogs, std::move(groups)); };
}

QCoro::Task<AttachmentSelection> FastAttachmentPicker::choose(AttachmentPickFilter filter) {
  // Copied into the coroutine, which may wait on an open dialog for longer than the picker lives.
  const std::shared_ptr<PlatformAttachmentInputs> inputs = _inputs;
  const PickFiles pick = _pickFiles;
  QCoro::Task<std::optional<QList<PickedFile>>> picking = pick(attachmentTypeGroups(filter));
  const std::optional<QList<PickedFile>> picked = co_await std::move(picking);
  if (!picked || picked->isEmpty()) co_return AttachmentSelection();

  // Every picked file is released with the selection, also those left out.
  AttachmentSelection::Release onRelease = [files = *picked] { return releasePickedFiles(files); };
  // Of 13 picked files 10 become inputs and 3 are reported as left out, while `onRelease` still
  // covers all 13.
  const qsizetype taken = std::min(picked->size(), kMaxSelectionInputs);
  QList<AttachmentInputPtr> made;
  std::exception_ptr failure;
  try {
    for (qsizetype i = 0; i < taken; ++i) made.append(inputs->file(picked->at(i).path, picked->at(i).name));
  } catch (...) {
    // Kept for later because co_await is not allowed inside a catch block, and the files have to
    // be released before the error goes on.
    failure = std::current_exception();
  }
  if (!failure) co_return AttachmentSelection(std::move(made), std::move(onRelease), picked->size() - taken);

  // `onRelease` has not been moved yet when making the inputs failed, so this selection releases
  // the inputs made so far and every picked file.
  const AttachmentSelection partial(std::move(made), std::move(onRelease));
  std::exception_ptr releaseFailure;
  try {
    co_await partial.release();
  } catch (...) {
    releaseFailure = std::current_exception();
  }
  // With a successful release the caller sees the original error unchanged; otherwise it becomes
  // the cause and the release failure is attached.
  if (!releaseFailure) std::rethrow_exception(failure);
  throw AttachmentImportException(AttachmentImportFailure::read, failure, {releaseFailure});
}

ClipboardImageSnapshots::ClipboardImageSnapshots(std::function<QString()> temporaryDirectory,
                                                 std::shared_ptr<PlatformAttachmentInputs> inputs)
    : _temporaryDirectory(std::move(temporaryDirectory)), _inputs(std::move(inputs)) {}

QCoro::Task<std::optional<QString>> ClipboardImageSnapshots::writeImage(std::optional<QImage> image) const {
  if (!image || image->isNull()) co_return std::nullopt;
  // Milliseconds are scaled to microseconds to match the unit of the leftover age.
  const qint64 cutoff = QDateTime::currentMSecsSinceEpoch() * 1000 - kLeftoverAgeMicros;
  auto write = [directory = _temporaryDirectory(), cutoff, image = std::move(*image)] {
    // Leftovers are swept before the new file exists. Claiming the new file right after it is
    // written marks it as held, so that later sweeps spare it until deleteOwnedFile gives it up.
    platform::removeExpiredTemporaryFiles(directory, isClipboardImageName, cutoff);
    QString path = writePrivateImageFile(directory, image);
    platform::claimTemporaryFile(path);
    return path;
  };
  co_return co_await async::runInWorker(std::move(write));
}

// The returned selection deletes this path on release, so a path is taken only when its name,
// folder and type fit a file that writeImage makes.
QCoro::Task<AttachmentSelection> ClipboardImageSnapshots::fromNativeResult(std::optional<QString> answer) const {
  if (!answer) co_return AttachmentSelection();
  const QString path = *answer;
  const auto invalid = [] { return FormatError(QStringLiteral("Invalid clipboard image path")); };
  if (path.isEmpty() || !QFileInfo(path).isAbsolute()) throw invalid();
  if (!isClipboardImageName(attachmentFileName(path))) throw invalid();
  // canonicalFilePath resolves links and is empty for a folder that does not exist; without the
  // isEmpty test two missing folders would compare equal. Lowering both sides makes the comparison
  // ignore letter case.
  const QString temporary = QFileInfo(_temporaryDirectory()).canonicalFilePath().toLower();
  const QString parent = QFileInfo(QFileInfo(path).absolutePath()).canonicalFilePath().toLower();
  if (temporary.isEmpty() || temporary != parent) {
    throw FormatError(QStringLiteral("Clipboard image is outside temporary storage"));
  }
  if (!QFileInfo(path).isFile()) throw FileSystemError(QStringLiteral("Clipboard image is unavailable"), path);

  AttachmentInputPtr input;
  std::exception_ptr failure;
  try {
    input = _inputs->file(path, QStringLiteral("clipboard.png"));
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) co_return AttachmentSelection({input}, [path] { return deleteOwnedFile(path); });
  // No selection exists that would delete the file later, so it is deleted here before the error
  // is passed on.
  std::exception_ptr deleteFailure;
  try {
    co_await deleteOwnedFile(path);
  } catch (...) {
    deleteFailure = std::current_exception();
  }
  if (!deleteFailure) std::rethrow_exception(failure);
  throw AttachmentImportException(AttachmentImportFailure::read, failure, {deleteFailure});
}

PlatformAttachmentClipboard::PlatformAttachmentClipboard(std::shared_ptr<PlatformAttachmentInputs> inputs,
                                                         std::shared_ptr<platform::Clipboard> clipboard,
                                                         std::function<QString()> temporaryDirectory)
    : _inputs(inputs), _clipboard(std::move(clipboard)), _snapshots(std::move(temporaryDirectory), inputs) {}

QCoro::Task<AttachmentSelection> PlatformAttachmentClipboard::read() {
  const std::shared_ptr<PlatformAttachmentInputs> inputs = _inputs;
  const std::shared_ptr<platform::Clipboard> clipboard = _clipboard;
  // Both reads run at the same time; the outcome is decided once both have finished, so the
  // image file is always either handed on or deleted.
  QCoro::Task<AttachmentSelection> imageRead = readImageSelection(clipboard, _snapshots);
  QCoro::Task<QList<QUrl>> filesRead = clipboard->fileUrls();
  Captured<QList<QUrl>> files = co_await capture(std::move(filesRead));
  // Reached even when the file read failed, since that error is only held in `files`. Leaving
  // earlier would abandon an image read that may still write its file.
  Captured<AttachmentSelection> image = co_await capture(std::move(imageRead));

  if (files.error) {
    std::exception_ptr discardFailure;
    try {
      co_await discardImage(std::move(image));
    } catch (...) {
      discardFailure = std::current_exception();
    }
    if (!discardFailure) std::rethrow_exception(files.error);
    std::rethrow_exception(withCleanupFailure(files.error, discardFailure));
  }
  // Without files the image read decides alone: its error, its selection, or the empty selection
  // when the clipboard held neither.
  if (files.value->isEmpty()) {
    if (image.error) std::rethrow_exception(image.error);
    co_return std::move(*image.value);
  }
  // Files win over the image. If the unused image cannot be cleaned up, the paste fails here,
  // before any input is made.
  co_await discardImage(std::move(image));
  // Only as many as one pick takes are looked at; the rest is counted, never read.
  const qsizetype taken = std::min(files.value->size(), kMaxSelectionInputs);
  QList<AttachmentInputPtr> made;
  for (qsizetype i = 0; i < taken; ++i) {
    // A bad URL among those taken fails the whole read. The inputs made before it need no release,
    // because a file input opens nothing until its length or bytes are asked for.
    const QByteArray path = localPathOfFileUrl(files.value->at(i));
    made.append(inputs->localFile(path, attachmentFileName(QString::fromUtf8(path))));
  }
  // There is no release callback because these files belong to the user; releasing only closes
  // them. Twelve URLs give 10 inputs and 2 left out.
  co_return AttachmentSelection(std::move(made), {}, files.value->size() - taken);
}

QByteArray localPathOfFileUrl(const QUrl& url) {
  const auto invalid = [] { return FormatError(QStringLiteral("Invalid attachment name or location")); };
  // A host other than this machine's is another machine's file, whatever Linux makes of "//host/x".
  if (url.scheme() != QLatin1String("file") || !url.isValid()) throw invalid();
  const QString host = url.host();
  if (!host.isEmpty() && host != QLatin1String("localhost")) throw invalid();
  // The bytes as the URL spells them: a name that is not UTF-8 stays the name it is.
  const QByteArray path = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
  // Tested after decoding, because "%00" turns into a NUL only then.
  if (!path.startsWith('/') || path.contains('\0')) throw invalid();
  return path;
}

}  // namespace velmo::chats
