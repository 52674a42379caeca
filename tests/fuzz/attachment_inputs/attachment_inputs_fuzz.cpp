// Outside bytes where attachments come in. The first byte picks what the rest is:
//
//   'L'  a clipboard file list (text/uri-list, read as the platform clipboard reads it): a paste
//        either fails with the one invalid-location error or takes at most kMaxSelectionInputs
//        local files (no host, or "localhost"), each an absolute path without NUL, and counts
//        the rest as left out;
//   'F'  a hostile file opened by the import: the next byte picks what stands at the path (a
//        regular file with the rest as its bytes, an empty one, a FIFO with or without a writer,
//        a directory, links to those, a link loop, devices, a /proc file, a sparse file of 2 GiB)
//        and the one after it the byte limit. Nothing waits: only a regular file is taken, its
//        length is that of the file opened, and at most the limit + 1 of its bytes are read.

#include "core/errors/errors.h"
#include "core/platform/clipboard.h"
#include "features/chats/data/media/attachment_importer.h"
#include "features/chats/data/media/attachment_sources.h"
#include "fuzz/replay/fuzz_check.h"
#include "support/test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>

#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace velmo;
using namespace velmo::chats;

const QString kInvalidLocation = QStringLiteral("Invalid attachment name or location");

// The file list on a clipboard, as QMimeData reads it and the platform clipboard filters it.
class ListedClipboard final : public platform::Clipboard {
 public:
  explicit ListedClipboard(QList<QUrl> files) : _files(std::move(files)) {}
  QCoro::Task<std::optional<QString>> text() override { co_return std::nullopt; }
  QCoro::Task<void> setText(QString) override { co_return; }
  QCoro::Task<QList<QUrl>> fileUrls() override { co_return _files; }
  QCoro::Task<void> setFileUrls(QList<QUrl>) override { co_return; }
  QCoro::Task<std::optional<QImage>> image() override { co_return std::nullopt; }
  QCoro::Task<void> setImage(QImage) override { co_return; }
  QCoro::Task<QStringList> formats() override { co_return QStringList{}; }
  QCoro::Task<std::optional<QByteArray>> data(QString) override { co_return std::nullopt; }
  QCoro::Task<void> setData(QList<platform::ClipboardEntry>) override { co_return; }

 private:
  QList<QUrl> _files;
};

void checkFileList(const QByteArray& list) {
  QMimeData mime;
  mime.setData(QStringLiteral("text/uri-list"), list);
  QList<QUrl> files;
  for (const QUrl& url : mime.urls()) {
    if (url.isLocalFile()) files.append(url);
  }
  static QTemporaryDir temporary;
  PlatformAttachmentClipboard clipboard(std::make_shared<PlatformAttachmentInputs>(),
                                        std::make_shared<ListedClipboard>(files),
                                        [] { return temporary.path(); });
  AttachmentSelection selection;
  try {
    selection = test::await(clipboard.read());
  } catch (const FormatError& error) {
    VELMO_FUZZ_CHECK(error.message() == kInvalidLocation);
    return;
  }
  const qsizetype taken = selection.inputs().size();
  VELMO_FUZZ_CHECK(taken <= kMaxSelectionInputs);
  VELMO_FUZZ_CHECK(taken + selection.leftOut() == files.size());
  for (qsizetype i = 0; i < taken; ++i) {
    const QUrl& url = files[i];
    VELMO_FUZZ_CHECK(url.host().isEmpty() || url.host() == QLatin1String("localhost"));
    const auto input = std::dynamic_pointer_cast<FileAttachmentInput>(selection.inputs()[i]);
    VELMO_FUZZ_CHECK(input != nullptr);
    VELMO_FUZZ_CHECK(input->localPath().startsWith('/') && !input->localPath().contains('\0'));
    VELMO_FUZZ_CHECK(input->localPath() == localPathOfFileUrl(url));
    VELMO_FUZZ_CHECK(!input->name().isEmpty());
  }
}

enum class Kind { regular, empty, fifo, fifoWithWriter, directory, linkToFifo, linkLoop, devNull, devZero, proc, sparse };
constexpr int kKinds = 11;

void checkHostileFile(Kind kind, qint64 limit, const QByteArray& content) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("attachment.mp4"));
  const QByteArray encoded = QFile::encodeName(path);
  int writer = -1;
  qint64 expectedLength = -1;  // a regular file's length, or -1: refused
  switch (kind) {
    case Kind::regular:
    case Kind::empty: {
      const QByteArray bytes = kind == Kind::regular ? content : QByteArray();
      QFile file(path);
      VELMO_FUZZ_CHECK(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
      expectedLength = bytes.size();
      break;
    }
    case Kind::fifo:
    case Kind::fifoWithWriter:
      VELMO_FUZZ_CHECK(::mkfifo(encoded.constData(), 0600) == 0);
      if (kind == Kind::fifoWithWriter) writer = ::open(encoded.constData(), O_RDWR | O_NONBLOCK);
      break;
    case Kind::directory:
      VELMO_FUZZ_CHECK(QDir().mkdir(path));
      break;
    case Kind::linkToFifo:
      VELMO_FUZZ_CHECK(::mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("pipe"))).constData(), 0600) == 0);
      VELMO_FUZZ_CHECK(QFile::link(dir.filePath(QStringLiteral("pipe")), path));
      break;
    case Kind::linkLoop:
      VELMO_FUZZ_CHECK(::symlink(encoded.constData(), encoded.constData()) == 0);
      break;
    case Kind::devNull:
      VELMO_FUZZ_CHECK(QFile::link(QStringLiteral("/dev/null"), path));
      break;
    case Kind::devZero:
      VELMO_FUZZ_CHECK(QFile::link(QStringLiteral("/dev/zero"), path));
      break;
    case Kind::proc:
      VELMO_FUZZ_CHECK(QFile::link(QStringLiteral("/proc/self/status"), path));
      expectedLength = 0;  // a regular file that tells no size
      break;
    case Kind::sparse: {
      const int fd = ::open(encoded.constData(), O_WRONLY | O_CREAT, 0600);
      VELMO_FUZZ_CHECK(fd >= 0 && ::ftruncate(fd, qint64(2) << 30) == 0);
      ::close(fd);
      expectedLength = qint64(2) << 30;
      break;
    }
  }

  const auto input = std::make_shared<FileAttachmentInput>(path, QStringLiteral("attachment.mp4"));
  std::optional<qint64> length;
  try {
    length = test::await(input->length());
  } catch (const FileSystemError& error) {
    VELMO_FUZZ_CHECK(error.message() == QLatin1String("Could not read file"));
  }
  VELMO_FUZZ_CHECK(length.value_or(-1) == expectedLength);

  // Read as the import reads it.
  AttachmentStreamReader reader(input, limit, AttachmentImportCancellation());
  try {
    const QByteArray bytes = test::await(reader.read());
    VELMO_FUZZ_CHECK(length.has_value());
    VELMO_FUZZ_CHECK(bytes.size() <= limit && !bytes.isEmpty());
    if (kind == Kind::regular) VELMO_FUZZ_CHECK(bytes == content);
  } catch (const AttachmentImportException& error) {
    // Refused: too long, nothing in it, or not a regular file at all.
    const bool limitKind = error.kind() == AttachmentImportFailure::limit;
    VELMO_FUZZ_CHECK(limitKind == length.has_value());
    if (kind == Kind::regular && limitKind) VELMO_FUZZ_CHECK(content.size() > limit || content.isEmpty());
  }
  test::await(input->release());
  if (writer >= 0) ::close(writer);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  // Inputs are read on background workers: an application object and its event loop.
  static QCoreApplication application(*argc, *argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const QByteArray rest(reinterpret_cast<const char*>(data) + 1, qsizetype(size) - 1);
  if (data[0] == 'L') {
    checkFileList(rest);
  } else if (data[0] == 'F' && rest.size() >= 2) {
    const Kind kind = Kind(quint8(rest[0]) % kKinds);
    const qint64 limit = 1 + quint8(rest[1]) * 16;
    checkHostileFile(kind, limit, rest.mid(2));
  }
  return 0;
}
