/*
 * Reads local files as attachment inputs and ties a group of inputs to one shared release. The
 * length and the streams of a file input use the same lazily opened descriptor, so the size
 * reported and the bytes read belong to the same file. A stream passes each chunk from a worker to
 * its caller through a promise that closing may complete first, so a waiting caller need not sit
 * out a slow read. Releasing closes the descriptor for good, so it has to come after the reading.
 */
#include "features/chats/data/media/attachment_inputs.h"

#include "core/async/worker.h"

#include <QFile>
#include <QMutex>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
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
  // Reached only by a value outside the enumerators, which then restricts nothing, like `all`.
  return {};
}

QString attachmentFileName(const QString& path) {
  QString normalized = path;
  normalized.replace(QLatin1Char('\\'), QLatin1Char('/'));
  // Without a separator lastIndexOf gives -1, so mid(0) returns the whole name. "a\b/c.png" gives
  // "c.png"; a trailing separator gives an empty name, which the input factory rejects.
  return normalized.mid(normalized.lastIndexOf(QLatin1Char('/')) + 1);
}

namespace detail {

// The one descriptor of a file input, shared by its length and its streams; they run on workers,
// one use at a time under the mutex.
struct OpenedFile {
  QString path;
  QByteArray localPath;
  QMutex mutex;
  int fd = -1;
  qint64 size = 0;
  // Never reset: it keeps openOnce from opening the path again after release() has put `fd` back
  // to -1.
  bool released = false;

  OpenedFile(QString p, QByteArray local) : path(std::move(p)), localPath(std::move(local)) {}
  OpenedFile(const OpenedFile&) = delete;
  OpenedFile& operator=(const OpenedFile&) = delete;
  // Covers an input that was never released. Streams and worker jobs share ownership, so this
  // cannot run during a read.
  ~OpenedFile() {
    if (fd >= 0) ::close(fd);
  }

  [[noreturn]] void fail() const { throw FileSystemError(QStringLiteral("Could not read file"), path); }

  // Opens the file the first time, as the vault opens its records: without blocking and without
  // becoming the controlling terminal, then only a regular file is taken, sized by its status.
  // Call with the mutex held.
  void openOnce() {
    if (fd >= 0) return;
    if (released) fail();
    int opened;
    do {
      // A signal may interrupt the open, which is then simply repeated. O_CLOEXEC keeps the
      // descriptor out of programs this process starts.
      opened = ::open(localPath.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    } while (opened < 0 && errno == EINTR);
    if (opened < 0) fail();
    struct stat info {};
    // The status is taken from the descriptor, not the path, so the file checked is the one that
    // will be read even if the path is replaced in between.
    if (::fstat(opened, &info) != 0 || !S_ISREG(info.st_mode)) {
      ::close(opened);
      fail();
    }
    // Stored only after the checks, so a failed attempt leaves `fd` at -1 and a later call tries
    // again.
    fd = opened;
    size = info.st_size;
  }

  qint64 length() {
    QMutexLocker lock(&mutex);
    openOnce();
    return size;
  }

  // Up to `wanted` bytes from `offset`; empty at the end. Runs in a worker.
  QByteArray readAt(qint64 offset, qint64 wanted) {
    // Held for the whole read: release() waits for it instead of closing the descriptor under a
    // running pread.
    QMutexLocker lock(&mutex);
    openOnce();
    QByteArray chunk(qsizetype(wanted), Qt::Uninitialized);
    qsizetype filled = 0;
    // pread may return fewer bytes than asked, so it is repeated until the chunk is full or the
    // file ends. Its explicit offset leaves the descriptor's own position alone, so each stream
    // can keep its own.
    while (filled < chunk.size()) {
      const ssize_t n = ::pread(fd, chunk.data() + filled, size_t(chunk.size() - filled), off_t(offset + filled));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) fail();
      if (n == 0) break;
      filled += n;
    }
    chunk.truncate(filled);
    return chunk;
  }

  void release() {
    QMutexLocker lock(&mutex);
    released = true;
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

}  // namespace detail

namespace {

// The read position of one stream over the input's descriptor.
struct FileReadState {
  std::shared_ptr<detail::OpenedFile> file;
  qint64 offset = 0;
  qint64 remaining = 0;  // at most byteLimit + 1 bytes are read

  // The next chunk, or none at the end. Runs in a worker, one job at a time.
  std::optional<QByteArray> readChunk() {
    if (remaining <= 0) return std::nullopt;
    // With a limit of 100000, `remaining` starts at 100001 and the chunks hold 65536 and 34465
    // bytes; the one byte over the limit is what tells the reader that the file is too large.
    QByteArray chunk = file->readAt(offset, std::min(remaining, FileAttachmentInput::kChunkBytes));
    if (chunk.isEmpty()) return std::nullopt;
    offset += chunk.size();
    remaining -= chunk.size();
    return chunk;
  }
};

using Answer = async::SharedPromise<std::optional<QByteArray>>;

// Runs on its own after next() has started it. The parameters are taken by value so that the read
// state and the promise outlive a stream destroyed meanwhile.
QCoro::Task<void> readChunkInto(std::shared_ptr<FileReadState> file, Answer answer) {
  std::optional<QByteArray> chunk;
  std::exception_ptr failure;
  try {
    auto job = [file] { return file->readChunk(); };
    chunk = co_await async::runInWorker(std::move(job));
  } catch (...) {
    failure = std::current_exception();
  }
  // A promise takes one result only. A failure that arrives after closing is dropped as well.
  if (answer.isCompleted()) co_return;  // closed meanwhile: the chunk is dropped
  if (failure) {
    answer.setException(failure);
  } else {
    answer.setValue(std::move(chunk));
  }
}

class FileByteStream final : public AttachmentByteStream {
 public:
  FileByteStream(std::shared_ptr<detail::OpenedFile> file, qint64 byteLimit)
      : _file(std::make_shared<FileReadState>(FileReadState{std::move(file), 0, byteLimit + 1})) {}

  QCoro::Task<std::optional<QByteArray>> next() override {
    if (_closed) co_return std::nullopt;
    const std::shared_ptr<Answer> answer = std::make_shared<Answer>();
    // Held weakly: once next() and its answer are gone, close() finds nothing to complete.
    _pending = answer;
    // Deliberately not awaited: next() waits for the answer, not for the worker, which is what
    // lets close() end it early.
    readChunkInto(_file, *answer);
    const async::SharedFuture<std::optional<QByteArray>> chunk = answer->future();
    co_return co_await chunk;
  }

  QCoro::Task<void> close() override {
    // Set before the pending answer is completed, so a caller that resumes and asks again gets
    // none instead of starting another read.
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

// Depends on the declaration order of the members: `path` has been moved from, so the encoding
// uses `_path`, and `_file` copies both finished members.
FileAttachmentInput::FileAttachmentInput(QString path, QString name, QByteArray localPath)
    : _path(std::move(path)),
      _name(std::move(name)),
      _localPath(localPath.isEmpty() ? QFile::encodeName(_path) : std::move(localPath)),
      _file(std::make_shared<detail::OpenedFile>(_path, _localPath)) {}

FileAttachmentInput::~FileAttachmentInput() = default;

QCoro::Task<AttachmentInputMetadata> FileAttachmentInput::metadata() { co_return AttachmentInputMetadata{}; }

QCoro::Task<std::optional<qint64>> FileAttachmentInput::length() {
  // Asking for the length opens the file, so a missing or unsuitable one already fails here,
  // before any chunk is read. The job shares `_file` and does not need the input to stay alive.
  auto open = [file = _file] { return file->length(); };
  co_return co_await async::runInWorker(std::move(open));
}

std::unique_ptr<AttachmentByteStream> FileAttachmentInput::openRead(AttachmentImportCancellation, qint64 byteLimit) {
  // The cancellation is not watched here: the reader closes the stream itself.
  return std::make_unique<FileByteStream>(_file, byteLimit);
}

QCoro::Task<void> FileAttachmentInput::release() {
  // May wait for a chunk being read. Afterwards both length() and a further chunk read fail.
  _file->release();
  co_return;
}

struct AttachmentSelection::State {
  QList<AttachmentInputPtr> inputs;
  Release onRelease;
  qsizetype leftOut = 0;
  async::SharedFuture<void> released;  // valid once release() was first called
};

namespace {

// Inputs go first, so their descriptors are closed before `onRelease` deletes any files. One
// failure does not keep the rest from being released.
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

AttachmentSelection::AttachmentSelection(QList<AttachmentInputPtr> inputs, Release onRelease, qsizetype leftOut)
    : _state(std::make_shared<State>()) {
  _state->inputs = std::move(inputs);
  _state->onRelease = std::move(onRelease);
  _state->leftOut = leftOut;
}

const QList<AttachmentInputPtr>& AttachmentSelection::inputs() const { return _state->inputs; }

qsizetype AttachmentSelection::leftOut() const { return _state->leftOut; }

bool AttachmentSelection::hasRelease() const { return bool(_state->onRelease); }

QCoro::Task<void> AttachmentSelection::release() const {
  // The local copy keeps the state alive if the selection is destroyed while this waits.
  const std::shared_ptr<State> state = _state;
  // The future is stored when the release starts, not when it ends, so a second call during a
  // running release joins it.
  if (!state->released.isValid()) state->released = async::share(releaseSelection(state->inputs, state->onRelease));
  const async::SharedFuture<void> released = state->released;
  co_await released;
}

AttachmentInputPtr PlatformAttachmentInputs::file(const QString& path, const QString& name) const {
  // The path is later opened as a C string, which ends at the first NUL and would name a different
  // file. Nothing touches the disk here.
  if (name.isEmpty() || path.isEmpty() || path.contains(QChar(u'\0'))) {
    throw FormatError(QStringLiteral("Invalid attachment name or location"));
  }
  return std::make_shared<FileAttachmentInput>(path, name);
}

AttachmentInputPtr PlatformAttachmentInputs::localFile(const QByteArray& localPath, const QString& name) const {
  if (name.isEmpty() || localPath.isEmpty() || localPath.contains('\0')) {
    throw FormatError(QStringLiteral("Invalid attachment name or location"));
  }
  return std::make_shared<FileAttachmentInput>(QString::fromUtf8(localPath), name, localPath);
}

QCoro::Task<void> PlatformAttachmentInputs::dispose() { co_return; }

}  // namespace velmo::chats
