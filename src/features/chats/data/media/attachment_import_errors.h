#pragma once

#include "core/async/shared_future.h"
#include "core/errors/errors.h"

#include <exception>
#include <functional>
#include <memory>
#include <vector>

namespace velmo::chats {

enum class AttachmentImportFailure {
  limit,    // a size limit was broken
  read,     // reading or preparing an input failed
  cleanup,  // only the freeing of resources failed
};

// Clean-up failures that travel with an import error: none, one, or several, in the order they
// happened.
using CleanupFailures = std::vector<std::exception_ptr>;

// The error of an attachment import: what kind of failure, its cause, and the clean-up failures
// met on the way besides it. Its message is "Attachment import AttachmentImportFailure.<kind>: "
// followed by the cause's message.
class AttachmentImportException : public VelmoError {
 public:
  AttachmentImportException(AttachmentImportFailure kind, std::exception_ptr cause, CleanupFailures cleanupFailure = {});

  AttachmentImportFailure kind() const noexcept { return _kind; }
  const std::exception_ptr& cause() const noexcept { return _cause; }
  // The clean-up failures attached besides the cause, as given.
  const CleanupFailures& cleanupFailure() const noexcept { return _cleanupFailure; }
  // Every clean-up failure the error carries, flattened: the cause itself when the kind is
  // `cleanup`, then the attached ones.
  CleanupFailures cleanupFailures() const;

  // Flattens failures: an import exception gives its cause's failures, then its attached ones;
  // any other error gives itself. An empty result stands for none.
  static CleanupFailures combineCleanupFailures(const CleanupFailures& failures);

 private:
  AttachmentImportFailure _kind;
  std::exception_ptr _cause;
  CleanupFailures _cleanupFailure;
};

// AttachmentImportException of kind `cleanup` for clean-up failures (at least one): the first is
// the cause, the others (flattened) go with it.
[[noreturn]] void throwCleanupFailures(CleanupFailures failures);

// "limit", "read" or "cleanup".
const char* attachmentImportFailureName(AttachmentImportFailure kind);
// The message of any error object ("Unknown error" for one that is not a std::exception).
QString errorMessageOf(const std::exception_ptr& error);

// A one-shot cancellation shared by every import of one preparation session. Copies share one
// signal.
class AttachmentImportCancellation {
 public:
  AttachmentImportCancellation();
  // Signals the cancellation unless it is signalled already; runs the registered callbacks once.
  void cancel() const;
  bool isCancelled() const;
  // Completes once cancelled (for waits that must end at once).
  async::SharedFuture<void> whenCancelled() const;
  // Calls `callback` on cancellation (at once when already cancelled). The returned id removes it.
  quint64 onCancel(std::function<void()> callback) const;
  void removeCallback(quint64 id) const;

 private:
  struct State;
  std::shared_ptr<State> _state;
};

// The private error of an import step that found its cancellation signalled.
class AttachmentImportCancelled : public VelmoError {
 public:
  AttachmentImportCancelled() : VelmoError(QStringLiteral("Attachment import cancelled")) {}
};

// Throws AttachmentImportCancelled when the cancellation is signalled.
void throwIfAttachmentImportCancelled(const AttachmentImportCancellation& cancellation);

// Hands a clean-up failure that nobody awaits to the error reporter.
void reportAttachmentCleanupFailure(const std::exception_ptr& error);

}  // namespace velmo::chats
