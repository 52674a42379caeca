#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QImage>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace velmo::platform {

// One format of rich clipboard content: a MIME type and its bytes.
struct ClipboardEntry {
  QString format;
  QByteArray bytes;
  friend bool operator==(const ClipboardEntry&, const ClipboardEntry&) = default;
};

// The system clipboard: plain text, lists of local files, images and rich content in several MIME
// formats at once. Like the real clipboard it holds one item: setting any kind replaces whatever
// was there.
class Clipboard {
 public:
  virtual ~Clipboard() = default;

  // The clipboard's plain text, or none when it holds no text.
  virtual QCoro::Task<std::optional<QString>> text() = 0;
  virtual QCoro::Task<void> setText(QString text) = 0;

  // The local files on the clipboard (file URLs), empty when there are none. Other URLs are left
  // out.
  virtual QCoro::Task<QList<QUrl>> fileUrls() = 0;
  // Puts local files on the clipboard; each entry must be a local file URL.
  virtual QCoro::Task<void> setFileUrls(QList<QUrl> files) = 0;

  // The clipboard's image, or none when it holds no image.
  virtual QCoro::Task<std::optional<QImage>> image() = 0;
  virtual QCoro::Task<void> setImage(QImage image) = 0;

  // The MIME formats on the clipboard, in the order the owner offered them.
  virtual QCoro::Task<QStringList> formats() = 0;
  // The bytes of one format, or none when the clipboard does not hold it.
  virtual QCoro::Task<std::optional<QByteArray>> data(QString format) = 0;
  // Puts one item in several formats (for example plain text beside a private format); the
  // formats must be non-empty and distinct. A "text/plain" entry is read back by text().
  virtual QCoro::Task<void> setData(QList<ClipboardEntry> entries) = 0;
};

// The toolkit's clipboard (QGuiApplication::clipboard()).
class PlatformClipboard final : public Clipboard {
 public:
  QCoro::Task<std::optional<QString>> text() override;
  QCoro::Task<void> setText(QString text) override;
  QCoro::Task<QList<QUrl>> fileUrls() override;
  QCoro::Task<void> setFileUrls(QList<QUrl> files) override;
  QCoro::Task<std::optional<QImage>> image() override;
  QCoro::Task<void> setImage(QImage image) override;
  QCoro::Task<QStringList> formats() override;
  QCoro::Task<std::optional<QByteArray>> data(QString format) override;
  QCoro::Task<void> setData(QList<ClipboardEntry> entries) override;
};

// An in-memory clipboard for tests.
class FakeClipboard final : public Clipboard {
 public:
  QCoro::Task<std::optional<QString>> text() override;
  QCoro::Task<void> setText(QString text) override;
  QCoro::Task<QList<QUrl>> fileUrls() override;
  QCoro::Task<void> setFileUrls(QList<QUrl> files) override;
  QCoro::Task<std::optional<QImage>> image() override;
  QCoro::Task<void> setImage(QImage image) override;
  QCoro::Task<QStringList> formats() override;
  QCoro::Task<std::optional<QByteArray>> data(QString format) override;
  QCoro::Task<void> setData(QList<ClipboardEntry> entries) override;

 private:
  std::optional<QString> _text;
  QList<QUrl> _files;
  std::optional<QImage> _image;
  QList<ClipboardEntry> _entries;
};

}  // namespace velmo::platform
