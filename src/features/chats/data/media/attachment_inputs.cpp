#include "features/chats/data/media/attachment_inputs.h"

#include "core/async/worker.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace velmo::chats {

QList<platform::FileTypeGroup> attachmentTypeGroups(AttachmentPickFilter filter) {
  switch (filter) {
    case AttachmentPickFilter::all:
      return {};
    case AttachmentPickFilter::visual:
      return {platform::FileTypeGroup{
          {},
          {QStringLiteral("image/*"), QStringLiteral("video/*")},
          {QStringLiteral("public.image"), QStringLiteral("public.movie")},
          {QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("webp"),
           QStringLiteral("gif"), QStringLiteral("mp4"), QStringLiteral("mov"), QStringLiteral("mkv"),
           QStringLiteral("webm")}}};
    case AttachmentPickFilter::audio:
      return {platform::FileTypeGroup{{},
                                      {QStringLiteral("audio/*")},
                                      {QStringLiteral("public.audio")},
                                      {QStringLiteral("mp3"), QStringLiteral("m4a"), QStringLiteral("aac"),
                                       QStringLiteral("wav"), QStringLiteral("ogg"), QStringLiteral("flac")}}};
  }
  return {};
}

QString attachmentFileName(const QString& path) {
  QString normalized = path;
  normalized.replace(QLatin1Char('\\'), QLatin1Char('/'));
  return normalized.mid(normalized.lastIndexOf(QLatin1Char('/')) + 1);
}

namespace {

// The open file of one stream, used by one worker job at a time.
struct FileReadState {
  QString path;
  qint64 remaining = 0;  // at most byteLimit + 1 bytes are read
  int fd = -1;

  FileReadState(QString p, qint64 limit) : path(std::move(p)), remaining(limit) {}
  FileReadState(const FileReadState&) = delete;
  FileReadState& operator=(const FileReadState&) = delete;
  ~FileReadState() {
    if (fd >= 0) ::close(fd);
  }

  // The next chunk, or none at the end. Runs in a worker.
  std::optional<QByteArray> readChunk() {
    if (fd < 0) {
      fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) throw FileSystemError(QStringLiteral("Could not read file"), path);
    }
    if (remaining <= 0) return std::nullopt;
    QByteArray chunk(qsizetype(std::min(remaining, FileAttachmentInput::kChunkBytes)), Qt::Uninitialized);
    qsizetype filled = 0;
    while (filled < chunk.size()) {
      const ssize_t n = ::read(fd, chunk.data() + filled, size_t(chunk.size() - filled));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) throw FileSystemError(QStringLiteral("Could not read file"), path);
      if (n == 0) break;
      filled += n;
    }
    if (filled == 0) return std::nullopt;
    chunk.truncate(filled);
    remaining -= filled;
    return chunk;
  }
};

using Answer = async::SharedPromise<std::optional<QByteArray>>;

QCoro::Task<void> readChunkInto(std::shared_ptr<FileReadState> file, Answer answer) {
  std::optional<QByteArray> chunk;
  std::exception_ptr failure;
  try {
    auto job = [file] { return file->readChunk(); };
    chunk = co_await async::runInWorker(std::move(job));
  } catch (...) {
    failure = std::current_exception();
  }
  if (answer.isCompleted()) co_return;  // closed meanwhile: the chunk is dropped
  if (failure) {
    answer.setException(failure);
  } else {
    answer.setValue(std::move(chunk));
  }
}

class FileByteStream final : public AttachmentByteStream {
 public:
  FileByteStream(QString path, qint64 byteLimit)
      : _file(std::make_shared<FileReadState>(std::move(path), byteLimit + 1)) {}

  QCoro::Task<std::optional<QByteArray>> next() override {
    if (_closed) co_return std::nullopt;
    const std::shared_ptr<Answer> answer = std::make_shared<Answer>();
    _pending = answer;
    readChunkInto(_file, *answer);
    const async::SharedFuture<std::optional<QByteArray>> chunk = answer->future();
    co_return co_await chunk;
  }

  QCoro::Task<void> close() override {
    _closed = true;
    if (const std::shared_ptr<Answer> pending = _pending.lock(); pending && !pending->isCompleted()) {
      pending->setValue(std::nullopt);
    }
    co_return;
  }

 private:
  std::shared_ptr<FileReadState> _file;
  std::weak_ptr<Answer> _pending;
  bool _closed = false;
};

}  // namespace

QCoro::Task<AttachmentInputMetadata> FileAttachmentInput::metadata() { co_return AttachmentInputMetadata{}; }

QCoro::Task<std::optional<qint64>> FileAttachmentInput::length() {
  const QFileInfo info(_path);
  if (!info.exists()) throw FileSystemError(QStringLiteral("Could not read file"), _path);
  co_return info.size();
}

std::unique_ptr<AttachmentByteStream> FileAttachmentInput::openRead(AttachmentImportCancellation, qint64 byteLimit) {
  // The cancellation is not watched here: the reader closes the stream itself.
  return std::make_unique<FileByteStream>(_path, byteLimit);
}

QCoro::Task<void> FileAttachmentInput::release() { co_return; }

struct AttachmentSelection::State {
  QList<AttachmentInputPtr> inputs;
  Release onRelease;
  async::SharedFuture<void> released;  // valid once release() was first called
};

namespace {

QCoro::Task<void> releaseSelection(QList<AttachmentInputPtr> inputs, AttachmentSelection::Release onRelease) {
  CleanupFailures failures;
  for (const AttachmentInputPtr& input : inputs) {
    try {
      co_await input->release();
    } catch (...) {
      failures.push_back(std::current_exception());
    }
  }
  if (onRelease) {
    try {
      co_await onRelease();
    } catch (...) {
      failures.push_back(std::current_exception());
    }
  }
  if (!failures.empty()) throwCleanupFailures(std::move(failures));
}

}  // namespace

AttachmentSelection::AttachmentSelection() : _state(std::make_shared<State>()) {}

AttachmentSelection::AttachmentSelection(QList<AttachmentInputPtr> inputs, Release onRelease)
    : _state(std::make_shared<State>()) {
  _state->inputs = std::move(inputs);
  _state->onRelease = std::move(onRelease);
}

const QList<AttachmentInputPtr>& AttachmentSelection::inputs() const { return _state->inputs; }

bool AttachmentSelection::hasRelease() const { return bool(_state->onRelease); }

QCoro::Task<void> AttachmentSelection::release() const {
  const std::shared_ptr<State> state = _state;
  if (!state->released.isValid()) state->released = async::share(releaseSelection(state->inputs, state->onRelease));
  const async::SharedFuture<void> released = state->released;
  co_await released;
}

AttachmentInputPtr PlatformAttachmentInputs::file(const QString& path, const QString& name) const {
  if (name.isEmpty() || path.isEmpty() || path.contains(QChar(u'\0'))) {
    throw FormatError(QStringLiteral("Invalid attachment name or location"));
  }
  return std::make_shared<FileAttachmentInput>(path, name);
}

QCoro::Task<void> PlatformAttachmentInputs::dispose() { co_return; }

}  // namespace velmo::chats
