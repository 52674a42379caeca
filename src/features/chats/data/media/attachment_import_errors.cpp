/*
 * Packs import failures into exceptions, unpacks them again, and holds the cancellation signal
 * that import steps check. Clean-up failures can sit nested inside import exceptions, so combining
 * and listing them share one recursive flattening that keeps their order. Copies of a cancellation
 * point to one state, in which the flag is raised before the future completes and the callbacks
 * run.
 */
#include "features/chats/data/media/attachment_import_errors.h"

#include <map>

namespace velmo::chats {
namespace {

QString messageOf(const std::exception_ptr& error) { return errorMessageOf(error); }

// Walks depth first, cause before attached failures, whatever the kind. Cause A with attached B
// and a nested exception (cause C, attached D) gives A, B, C, D; a null error adds nothing.
void flattenInto(const std::exception_ptr& error, CleanupFailures& out) {
  if (!error) return;
  try {
    std::rethrow_exception(error);
  } catch (const AttachmentImportException& nested) {
    flattenInto(nested.cause(), out);
    for (const std::exception_ptr& failure : nested.cleanupFailure()) flattenInto(failure, out);
  } catch (...) {
    out.push_back(error);
  }
}

}  // namespace

void throwCleanupFailures(CleanupFailures failures) {
  // Taking the front of an empty vector is undefined, so callers check that there is a failure
  // first.
  const std::exception_ptr first = failures.front();
  failures.erase(failures.begin());
  throw AttachmentImportException(AttachmentImportFailure::cleanup, first,
                                  AttachmentImportException::combineCleanupFailures(failures));
}

const char* attachmentImportFailureName(AttachmentImportFailure kind) {
  switch (kind) {
    case AttachmentImportFailure::limit:
      return "limit";
    case AttachmentImportFailure::read:
      return "read";
    case AttachmentImportFailure::cleanup:
      return "cleanup";
  }
  return "read";
}

QString errorMessageOf(const std::exception_ptr& error) {
  if (!error) return {};
  try {
    std::rethrow_exception(error);
  } catch (const VelmoError& known) {
    return known.message();
  } catch (const std::exception& other) {
    return QString::fromUtf8(other.what());
  } catch (...) {
  }
  return QStringLiteral("Unknown error");
}

// The base class is initialised before the members, so the message is built from the cause before
// the cause is moved away.
AttachmentImportException::AttachmentImportException(AttachmentImportFailure kind, std::exception_ptr cause,
                                                     CleanupFailures cleanupFailure)
    : VelmoError(QStringLiteral("Attachment import AttachmentImportFailure.") +
                 QString::fromLatin1(attachmentImportFailureName(kind)) + QStringLiteral(": ") + messageOf(cause)),
      _kind(kind),
      _cause(std::move(cause)),
      _cleanupFailure(std::move(cleanupFailure)) {}

CleanupFailures AttachmentImportException::cleanupFailures() const {
  CleanupFailures out;
  // The cause counts only for kind `cleanup`: with cause A and attached B, a `read` error gives B
  // alone, a `cleanup` error A and B.
  if (_kind == AttachmentImportFailure::cleanup) flattenInto(_cause, out);
  for (const std::exception_ptr& failure : _cleanupFailure) flattenInto(failure, out);
  return out;
}

CleanupFailures AttachmentImportException::combineCleanupFailures(const CleanupFailures& failures) {
  CleanupFailures out;
  for (const std::exception_ptr& failure : failures) flattenInto(failure, out);
  return out;
}

struct AttachmentImportCancellation::State {
  bool cancelled = false;
  async::SharedPromise<void> signal;
  async::SharedFuture<void> future = signal.future();
  // Ids start at 1, so the 0 returned by a late onCancel matches no entry and removing it does
  // nothing.
  quint64 nextCallback = 1;
  std::map<quint64, std::function<void()>> callbacks;
};

AttachmentImportCancellation::AttachmentImportCancellation() : _state(std::make_shared<State>()) {}

void AttachmentImportCancellation::cancel() const {
  if (_state->cancelled) return;
  _state->cancelled = true;
  _state->signal.setValue();
  // Taken out of the state first, so a callback may add or remove callbacks without disturbing
  // this loop. Removing one that has been taken out no longer stops it.
  auto callbacks = std::exchange(_state->callbacks, {});
  for (auto& [id, callback] : callbacks) callback();
}

bool AttachmentImportCancellation::isCancelled() const { return _state->cancelled; }

async::SharedFuture<void> AttachmentImportCancellation::whenCancelled() const { return _state->future; }

quint64 AttachmentImportCancellation::onCancel(std::function<void()> callback) const {
  if (_state->cancelled) {
    callback();
    return 0;
  }
  const quint64 id = _state->nextCallback++;
  _state->callbacks.emplace(id, std::move(callback));
  return id;
}

void AttachmentImportCancellation::removeCallback(quint64 id) const { _state->callbacks.erase(id); }

void throwIfAttachmentImportCancelled(const AttachmentImportCancellation& cancellation) {
  if (cancellation.isCancelled()) throw AttachmentImportCancelled();
}

void reportAttachmentCleanupFailure(const std::exception_ptr& error) {
  ErrorReporter::report(error, QStringLiteral("attachment clean-up"));
}

}  // namespace velmo::chats
