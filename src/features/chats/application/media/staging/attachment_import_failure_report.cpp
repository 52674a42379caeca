/*
 * Classifies a caught error by rethrowing it and matching its type; a null error is never a match.
 * The two predicates also follow the causes of import errors, while the report looks at the outer
 * error alone.
 */
#include "features/chats/application/media/staging/attachment_import_failure_report.h"

#include "core/errors/errors.h"
#include "features/chats/data/media/attachment_import_errors.h"

#include <QString>

namespace velmo::chats {

void reportAttachmentImportCleanup(const std::exception_ptr& error) {
  if (!error) return;
  try {
    std::rethrow_exception(error);
  } catch (const AttachmentImportException& failure) {
    if (!failure.cleanupFailures().empty()) ErrorReporter::report(error, QStringLiteral("attachment import"));
  } catch (...) {
    // Not an import error with leftovers: the caller's notice is all the user needs.
  }
}

bool isMissingClipboardError(const std::exception_ptr& error) {
  if (!error) return false;
  try {
    std::rethrow_exception(error);
  } catch (const UnsupportedError&) {
    return true;
  } catch (const AttachmentImportException& import) {
    // Recurses through nested import errors, so the missing service is found at whatever depth it
    // was wrapped.
    return import.cause() && isMissingClipboardError(import.cause());
  } catch (...) {
    return false;
  }
}

// The store's size refusal is recognised by its exact message, so that wording must change in both
// places together. A null cause ends the recursion with false.
bool isAttachmentSizeError(const std::exception_ptr& error) {
  if (!error) return false;
  try {
    std::rethrow_exception(error);
  } catch (const AttachmentImportException& import) {
    return import.kind() == AttachmentImportFailure::limit || isAttachmentSizeError(import.cause());
  } catch (const FormatError& format) {
    // The store's own check of the same range.
    return format.message() == QStringLiteral("Attachment must be between 1 byte and 25 MiB");
  } catch (...) {
    return false;
  }
}

}  // namespace velmo::chats
