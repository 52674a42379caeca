/*
 * Imports selected files one after another: each is checked for length, read within a byte limit,
 * described and stored, and the selection is released whatever happened. A queue on top starts
 * reading a selection at once but lets its import wait for the earlier jobs. Errors are collected
 * on the way and thrown at the end, so one exception can carry the main failure together with the
 * clean-up failures. The coroutines own their state by value or shared pointer, so they do not
 * depend on the object that started them.
 */
#include "features/chats/data/media/attachment_importer.h"

#include <variant>

namespace velmo::chats {
namespace {

std::exception_ptr limitFailure(const char* message) {
  return std::make_exception_ptr(
      AttachmentImportException(AttachmentImportFailure::limit,
                                std::make_exception_ptr(FormatError(QString::fromLatin1(message)))));
}

// Gives null for any other type of error. The error itself must not be null, because rethrowing a
// null pointer is undefined.
const AttachmentImportException* asImportException(const std::exception_ptr& error, std::exception_ptr& holder) {
  holder = error;
  try {
    std::rethrow_exception(error);
  } catch (const AttachmentImportException& import) {
    return &import;  // lives as long as `holder`
  } catch (...) {
  }
  return nullptr;
}

}  // namespace

// ---- AttachmentImportErrors ----------------------------------------------------------------------

void AttachmentImportErrors::recordFailure(std::exception_ptr error) {
  // The first failure wins; later ones are dropped.
  if (!_failure) _failure = std::move(error);
}

void AttachmentImportErrors::recordCleanupFailure(std::exception_ptr error) {
  std::exception_ptr holder;
  const AttachmentImportException* import = asImportException(error, holder);
  const CleanupFailures carried = import ? import->cleanupFailures() : CleanupFailures{};
  // An import exception can carry no clean-up failure, for example kind `read` with nothing
  // attached. It is then recorded itself, so that it is not lost; otherwise its flattened failures
  // take its place.
  if (carried.empty()) {
    _cleanupFailures.push_back(std::move(error));
  } else {
    _cleanupFailures.insert(_cleanupFailures.end(), carried.begin(), carried.end());
  }
}

void AttachmentImportErrors::throwIfFailed(bool cancelled) const {
  std::exception_ptr holder;
  const AttachmentImportException* import = _failure ? asImportException(_failure, holder) : nullptr;
  // After a cancellation the main failure no longer matters and only clean-up failures are thrown,
  // those it carried before those recorded here. With none this returns normally, so a caller that
  // must end with an error has to throw the cancellation itself, as read() does.
  if (cancelled) {
    CleanupFailures failures = import ? import->cleanupFailures() : CleanupFailures{};
    failures.insert(failures.end(), _cleanupFailures.begin(), _cleanupFailures.end());
    if (!failures.empty()) throwCleanupFailures(std::move(failures));
    return;
  }
  if (!_failure) {
    if (!_cleanupFailures.empty()) throwCleanupFailures(_cleanupFailures);
    return;
  }
  // Takes only the attached failures, since the cause is passed on separately and would otherwise
  // appear twice. A `cleanup` failure with cause A and attached B, plus a recorded C, becomes
  // cause A with B and C attached.
  CleanupFailures attached = import ? import->cleanupFailure() : CleanupFailures{};
  attached.insert(attached.end(), _cleanupFailures.begin(), _cleanupFailures.end());
  // An import exception keeps its kind and cause; any other error becomes the cause of a `read`
  // failure.
  throw AttachmentImportException(import ? import->kind() : AttachmentImportFailure::read,
                                  import ? import->cause() : _failure,
                                  AttachmentImportException::combineCleanupFailures(attached));
}

// ---- AttachmentStreamReader ----------------------------------------------------------------------

namespace detail {
// Shared by the reader, its running read and the cancellation callback, so it lives until the last
// of them lets go.
struct StreamReaderState {
  qint64 byteLimit = 0;
  AttachmentImportCancellation cancellation;
  std::unique_ptr<AttachmentByteStream> stream;
  AttachmentImportErrors errors;
  bool reading = false;
  bool done = false;
  bool used = false;
  async::SharedFuture<void> closed;  // valid once closing began
};
}  // namespace detail

namespace {

using StreamState = std::shared_ptr<detail::StreamReaderState>;

// Never fails towards those who await it: a failed close is recorded and comes out later through
// throwIfFailed.
QCoro::Task<void> closeStreamNow(StreamState state) {
  try {
    co_await state->stream->close();
  } catch (...) {
    state->errors.recordCleanupFailure(std::current_exception());
  }
}

// Closes the stream once; later calls await the same close.
QCoro::Task<void> closeStream(StreamState state) {
  if (!state->closed.isValid()) state->closed = async::share(closeStreamNow(state));
  const async::SharedFuture<void> closed = state->closed;
  co_await closed;
}

}  // namespace

AttachmentStreamReader::AttachmentStreamReader(const AttachmentInputPtr& input, qint64 byteLimit,
                                               AttachmentImportCancellation cancellation)
    : _state(std::make_shared<detail::StreamReaderState>()) {
  // The stream is opened on construction, before read() is called. The cancellation is copied into
  // the state first because the open call takes the original by move.
  _state->byteLimit = byteLimit;
  _state->cancellation = cancellation;
  _state->stream = input->openRead(std::move(cancellation), byteLimit);
}

AttachmentStreamReader::~AttachmentStreamReader() = default;

QCoro::Task<QByteArray> AttachmentStreamReader::read() {
  const StreamState state = _state;
  // The flag is set before the first wait, so a second call fails even while the first is still
  // reading.
  if (std::exchange(state->used, true)) throw StateError(QStringLiteral("Attachment stream already read"));
  // Must be set before the callback is registered: if the cancellation is already signalled, the
  // callback runs at once and closes the stream only when this is true.
  state->reading = true;
  // A cancellation while the read waits for a chunk closes the stream, which ends that wait.
  const quint64 watch = state->cancellation.onCancel([state] {
    if (state->reading) closeStream(state);
  });

  QByteArray bytes;
  try {
    qint64 total = 0;
    while (true) {
      std::optional<QByteArray> chunk = co_await state->stream->next();
      if (!chunk) break;
      throwIfAttachmentImportCancelled(state->cancellation);
      total += chunk->size();
      // Checked before appending, so the buffer never grows past the limit. With a limit of 10,
      // chunks of 6 and 5 fail at 11, while 6 and 4 pass.
      if (total > state->byteLimit) std::rethrow_exception(limitFailure("Attachment exceeds its byte limit"));
      bytes.append(*chunk);
    }
    state->done = true;
    // Closing the stream on cancellation may look like a normal end, so the signal is checked
    // again before the bytes are accepted.
    throwIfAttachmentImportCancelled(state->cancellation);
    // The length given beforehand may be unknown, so an empty file can show up only here.
    if (total == 0) std::rethrow_exception(limitFailure("Attachment must not be empty"));
  } catch (...) {
    bytes.clear();
    state->errors.recordFailure(std::current_exception());
  }
  // Lowered before the removal, because cancel() may already have taken the callback out; it then
  // still runs but finds nothing to close.
  state->reading = false;
  // Also breaks a reference cycle: the state holds the cancellation, whose callback holds the
  // state.
  state->cancellation.removeCallback(watch);
  // Closes after an early stop, or waits for a close that a cancellation began, so that a close
  // failure is recorded before the errors are thrown. This stands outside the handler because
  // co_await is not allowed inside one.
  if (!state->done || state->closed.isValid()) co_await closeStream(state);

  try {
    state->errors.throwIfFailed(state->cancellation.isCancelled());
    // Reached on cancellation when there was no clean-up failure to throw instead.
    throwIfAttachmentImportCancelled(state->cancellation);
  } catch (...) {
    bytes.clear();
    throw;
  }
  co_return bytes;
}

// ---- AttachmentImporter --------------------------------------------------------------------------

namespace {

// Passed by value, so each coroutine keeps its own copy across its waits.
struct ImportContext {
  AttachmentImportLimits limits;
  DescribeAttachment describe;
  AttachmentImportCancellation cancellation;
  StoreAttachmentDraft store;
};

QCoro::Task<AttachmentDraft> describeFile(ImportContext context, AttachmentInputPtr input, QByteArray bytes) {
  throwIfAttachmentImportCancelled(context.cancellation);
  AttachmentInputMetadata metadata = co_await input->metadata();
  throwIfAttachmentImportCancelled(context.cancellation);
  // The name is worked out before the metadata is moved into the describe call. The input's own
  // name serves when the metadata has none.
  const QString name = AttachmentImporter::safeAttachmentName(metadata.name.value_or(input->name()));
  QCoro::Task<AttachmentDraft> describing = context.describe(name, std::move(bytes), std::move(metadata));
  AttachmentDraft draft = co_await std::move(describing);
  throwIfAttachmentImportCancelled(context.cancellation);
  co_return draft;
}

QCoro::Task<void> importFile(ImportContext context, AttachmentInputPtr input) {
  throwIfAttachmentImportCancelled(context.cancellation);
  const std::optional<qint64> length = co_await input->length();
  throwIfAttachmentImportCancelled(context.cancellation);
  // Rejects a known bad length before anything is read; exactly the limit is allowed. An unknown
  // length passes, and the reader enforces the same bounds while reading.
  if (length && (*length < 1 || *length > context.limits.bytesPerFile)) {
    std::rethrow_exception(limitFailure("Invalid attachment size"));
  }
  AttachmentStreamReader reader(input, context.limits.bytesPerFile, context.cancellation);
  QByteArray bytes = co_await reader.read();
  QCoro::Task<AttachmentDraft> describing = describeFile(context, input, std::move(bytes));
  AttachmentDraft draft = co_await std::move(describing);
  QCoro::Task<void> storing = context.store(std::move(draft));
  co_await std::move(storing);
  // The draft is already stored at this point; throwing only keeps the next input from starting.
  throwIfAttachmentImportCancelled(context.cancellation);
}

// The first failing input ends the loop, and drafts stored before it are not taken back here. A
// cancellation without clean-up failures completes normally instead of throwing.
QCoro::Task<void> importSelection(ImportContext context, AttachmentSelection selection) {
  AttachmentImportErrors errors;
  try {
    for (const AttachmentInputPtr& input : selection.inputs()) {
      QCoro::Task<void> importing = importFile(context, input);
      co_await std::move(importing);
    }
  } catch (...) {
    errors.recordFailure(std::current_exception());
  }
  try {
    // Stands after the loop's handler, so it runs on success, failure and cancellation alike.
    co_await selection.release();
  } catch (...) {
    errors.recordCleanupFailure(std::current_exception());
  }
  errors.throwIfFailed(context.cancellation.isCancelled());
}

}  // namespace

AttachmentImporter::AttachmentImporter(AttachmentImportLimits limits, DescribeAttachment describe)
    : _limits(limits), _describe(std::move(describe)) {}

QString AttachmentImporter::safeAttachmentName(const QString& name) {
  QString safe = name;
  // Replaces path separators and control characters one for one: "a/b\c.png" becomes "a_b_c.png".
  // Only an empty name gets the fallback.
  for (QChar& c : safe) {
    if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20) c = QLatin1Char('_');
  }
  return safe.isEmpty() ? QStringLiteral("attachment") : safe;
}

QCoro::Task<void> AttachmentImporter::importPreparedSelection(AttachmentSelection selection,
                                                              AttachmentImportCancellation cancellation,
                                                              StoreAttachmentDraft store) const {
  // Not a coroutine itself: it copies what it needs from the importer, so the returned task does
  // not refer to it.
  ImportContext context{_limits, _describe, std::move(cancellation), std::move(store)};
  return importSelection(std::move(context), std::move(selection));
}

// ---- AttachmentPreparationImporter ---------------------------------------------------------------

namespace detail {
struct PreparationQueueState {
  std::shared_ptr<const AttachmentImporter> importer;
  std::function<void()> onChange;
  StoreAttachmentDraft store;
  AttachmentImportCancellation cancellation;
  // Completes when the job queued last has ended; it starts completed so that the first job need
  // not wait.
  async::SharedFuture<void> tail = async::SharedFuture<void>::ready();
  int pending = 0;
  qsizetype leftOut = 0;

  void changed() const {
    if (onChange) onChange();
  }
};
}  // namespace detail

namespace {

using CapturedSelection = std::variant<AttachmentSelection, std::exception_ptr>;

// Turns a failed read into a value, so that its error is dealt with when the job's turn comes.
// Taking the function by value keeps its captures alive until the read ends.
QCoro::Task<CapturedSelection> captureRead(ReadAttachmentSelection read) {
  std::exception_ptr failure;
  try {
    QCoro::Task<AttachmentSelection> reading = read();  // a read that throws at once is captured too
    AttachmentSelection selection = co_await std::move(reading);
    co_return CapturedSelection(std::move(selection));
  } catch (...) {
    failure = std::current_exception();
  }
  co_return CapturedSelection(failure);
}

QCoro::Task<bool> importCapture(std::shared_ptr<detail::PreparationQueueState> state,
                                async::SharedFuture<CapturedSelection> captured) {
  const CapturedSelection outcome = co_await captured;
  if (const auto* selection = std::get_if<AttachmentSelection>(&outcome)) {
    // True means the selection held at least one input, even if a cancellation then cut the import
    // short.
    const bool hadInputs = !selection->inputs().isEmpty();
    state->leftOut = selection->leftOut();  // told with the change that ends this job
    // Started even after a cancellation: no file is imported then, but the selection is still
    // released.
    QCoro::Task<void> importing =
        state->importer->importPreparedSelection(*selection, state->cancellation, state->store);
    co_await std::move(importing);
    co_return hadInputs;
  }
  const std::exception_ptr error = std::get<std::exception_ptr>(outcome);
  // A failed read is passed on as it is, unless the session was cancelled; then only the clean-up
  // failures it carries are thrown, and without any the result is false.
  if (!state->cancellation.isCancelled()) std::rethrow_exception(error);
  std::exception_ptr holder;
  const AttachmentImportException* import = asImportException(error, holder);
  CleanupFailures failures = import ? import->cleanupFailures() : CleanupFailures{};
  if (!failures.empty()) throwCleanupFailures(std::move(failures));
  co_return false;
}

}  // namespace

AttachmentPreparationImporter::AttachmentPreparationImporter(std::shared_ptr<const AttachmentImporter> importer,
                                                             std::function<void()> onChange, StoreAttachmentDraft store)
    : _state(std::make_shared<detail::PreparationQueueState>()) {
  _state->importer = std::move(importer);
  _state->onChange = std::move(onChange);
  _state->store = std::move(store);
}

QCoro::Task<bool> AttachmentPreparationImporter::capture(ReadAttachmentSelection read) {
  const std::shared_ptr<detail::PreparationQueueState> state = _state;
  // The read starts now; only its import waits for the jobs before it.
  const async::SharedFuture<CapturedSelection> captured = async::share(captureRead(std::move(read)));
  // The count and the tail change before the first wait, so jobs are imported in the order of the
  // calls.
  ++state->pending;
  state->changed();
  async::SharedPromise<void> done;
  // Each job waits for the tail it finds and leaves its own: the first takes the completed one,
  // the second takes the first job's.
  const async::SharedFuture<void> previous = std::exchange(state->tail, done.future());

  std::exception_ptr failure;
  bool result = false;
  try {
    co_await previous;
  } catch (...) {
  }
  try {
    result = co_await importCapture(state, captured);
  } catch (...) {
    failure = std::current_exception();
  }
  --state->pending;
  state->changed();
  // Completed even when this job failed, so the next one can start; the error goes only to this
  // job's caller.
  done.setValue();
  if (failure) std::rethrow_exception(failure);
  co_return result;
}

// The signal is never reset, so jobs captured later end as cancelled too.
void AttachmentPreparationImporter::cancel() { _state->cancellation.cancel(); }

const AttachmentImportCancellation& AttachmentPreparationImporter::cancellation() const {
  return _state->cancellation;
}

int AttachmentPreparationImporter::pending() const { return _state->pending; }

qsizetype AttachmentPreparationImporter::leftOut() const { return _state->leftOut; }

// Covers the jobs queued up to this call; a later capture replaces the tail.
async::SharedFuture<void> AttachmentPreparationImporter::tail() const { return _state->tail; }

}  // namespace velmo::chats
