/*
 * Implements the clipboard twice: over Qt's system clipboard and in memory. Both run the same
 * checks on files, images and formats before they touch any content, so refused input leaves the
 * previous item in place. The methods are coroutines that finish without suspending; an exception
 * thrown in one is kept in its task and reaches the caller at co_await. In the fake, each setter
 * fills one field and clears the other three, which keeps it to a single item.
 */
#include "core/platform/clipboard.h"

#include "core/errors/errors.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace velmo::platform {
namespace {

// Turns a missing clipboard into an UnsupportedError, so the methods can use the reference without
// a null check.
QClipboard& systemClipboard() {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard) throw UnsupportedError(QStringLiteral("The clipboard is unavailable"));
  return *clipboard;
}

// One URL that is not a local file refuses the whole list; an empty list passes.
void requireLocalFiles(const QList<QUrl>& files) {
  for (const QUrl& url : files) {
    if (!url.isLocalFile()) {
      throw ArgumentError(QStringLiteral("Only local files can be put on the clipboard"), QStringLiteral("files"));
    }
  }
}

QList<QUrl> localFilesOnly(const QList<QUrl>& urls) {
  QList<QUrl> files;
  for (const QUrl& url : urls) {
    if (url.isLocalFile()) files.append(url);
  }
  return files;
}

// Compares each format with those before it, so a second "text/plain" is refused. The comparison
// is case-sensitive, and an empty list passes.
void requireEntries(const QList<ClipboardEntry>& entries) {
  QStringList seen;
  for (const ClipboardEntry& entry : entries) {
    if (entry.format.isEmpty() || seen.contains(entry.format)) {
      throw ArgumentError(QStringLiteral("Clipboard formats must be named and distinct"), QStringLiteral("entries"));
    }
    seen << entry.format;
  }
}

const QString kPlainText = QStringLiteral("text/plain");

}  // namespace

// ---- PlatformClipboard ------------------------------------------------------------------------

QCoro::Task<std::optional<QString>> PlatformClipboard::text() {
  // The clipboard keeps ownership of the mime data, so it is read at once and the pointer is not
  // kept.
  const QMimeData* data = systemClipboard().mimeData();
  if (!data || !data->hasText()) co_return std::nullopt;
  co_return data->text();
}

QCoro::Task<void> PlatformClipboard::setText(QString text) {
  systemClipboard().setText(text);
  co_return;
}

QCoro::Task<QList<QUrl>> PlatformClipboard::fileUrls() {
  const QMimeData* data = systemClipboard().mimeData();
  if (!data || !data->hasUrls()) co_return QList<QUrl>{};
  // hasUrls() is also true for web links, so a clipboard that holds only those gives an empty list
  // here.
  co_return localFilesOnly(data->urls());
}

QCoro::Task<void> PlatformClipboard::setFileUrls(QList<QUrl> files) {
  requireLocalFiles(files);
  auto* data = new QMimeData;
  data->setUrls(files);
  systemClipboard().setMimeData(data);  // the clipboard owns the data
  co_return;
}

QCoro::Task<std::optional<QImage>> PlatformClipboard::image() {
  const QMimeData* data = systemClipboard().mimeData();
  if (!data || !data->hasImage()) co_return std::nullopt;
  QImage image = qvariant_cast<QImage>(data->imageData());
  // The cast yields a null image when the data cannot be converted, and that is reported as no
  // image.
  if (image.isNull()) co_return std::nullopt;
  co_return image;
}

QCoro::Task<void> PlatformClipboard::setImage(QImage image) {
  if (image.isNull()) throw ArgumentError(QStringLiteral("The image is empty"), QStringLiteral("image"));
  systemClipboard().setImage(image);
  co_return;
}

QCoro::Task<QStringList> PlatformClipboard::formats() {
  const QMimeData* data = systemClipboard().mimeData();
  co_return data ? data->formats() : QStringList{};
}

QCoro::Task<std::optional<QByteArray>> PlatformClipboard::data(QString format) {
  const QMimeData* data = systemClipboard().mimeData();
  if (!data || !data->hasFormat(format)) co_return std::nullopt;
  co_return data->data(format);
}

QCoro::Task<void> PlatformClipboard::setData(QList<ClipboardEntry> entries) {
  requireEntries(entries);
  auto* data = new QMimeData;
  // All entries go into one QMimeData, because a second setMimeData() call would replace the first
  // format.
  for (const ClipboardEntry& entry : entries) data->setData(entry.format, entry.bytes);
  systemClipboard().setMimeData(data);  // the clipboard owns the data
  co_return;
}

// ---- FakeClipboard ----------------------------------------------------------------------------

QCoro::Task<std::optional<QString>> FakeClipboard::text() {
  // After setData() the text can only come from a "text/plain" entry, as _text was cleared; after
  // setText() there are no entries and _text answers.
  for (const ClipboardEntry& entry : _entries) {
    if (entry.format == kPlainText) co_return QString::fromUtf8(entry.bytes);
  }
  co_return _text;
}

QCoro::Task<void> FakeClipboard::setText(QString text) {
  _text = std::move(text);
  _files.clear();
  _image.reset();
  _entries.clear();
  co_return;
}

QCoro::Task<QList<QUrl>> FakeClipboard::fileUrls() { co_return _files; }

QCoro::Task<void> FakeClipboard::setFileUrls(QList<QUrl> files) {
  requireLocalFiles(files);
  _text.reset();
  _files = std::move(files);
  _image.reset();
  _entries.clear();
  co_return;
}

QCoro::Task<std::optional<QImage>> FakeClipboard::image() { co_return _image; }

QCoro::Task<void> FakeClipboard::setImage(QImage image) {
  if (image.isNull()) throw ArgumentError(QStringLiteral("The image is empty"), QStringLiteral("image"));
  _text.reset();
  _files.clear();
  _image = std::move(image);
  _entries.clear();
  co_return;
}

QCoro::Task<QStringList> FakeClipboard::formats() {
  QStringList out;
  for (const ClipboardEntry& entry : _entries) out << entry.format;
  // Text from setText() has no entry of its own, so its format is added here: after setText("hi")
  // the list is just "text/plain".
  if (out.isEmpty() && _text) out << kPlainText;
  co_return out;
}

QCoro::Task<std::optional<QByteArray>> FakeClipboard::data(QString format) {
  for (const ClipboardEntry& entry : _entries) {
    if (entry.format == format) co_return entry.bytes;
  }
  // Serves the format that formats() reports for text from setText(), as UTF-8: "é" comes back as
  // the two bytes C3 A9.
  if (_entries.isEmpty() && _text && format == kPlainText) co_return _text->toUtf8();
  co_return std::nullopt;
}

QCoro::Task<void> FakeClipboard::setData(QList<ClipboardEntry> entries) {
  requireEntries(entries);
  _text.reset();
  _files.clear();
  _image.reset();
  _entries = std::move(entries);
  co_return;
}

}  // namespace velmo::platform
