#pragma once

// The one report of failed attachment picking, pasting, importing, staging or sending. Only an
// import error that left something behind which could not be cleaned up reaches the error
// reporter; cancelled runs and plain read or size failures are the user's notice alone, which
// each caller shows itself.

#include <exception>

namespace velmo::chats {

// Reports `error` once when it is an attachment import error with clean-up failures; otherwise
// nothing. The reporter receives no stack trace: this toolchain has no portable one.
void reportAttachmentImportCleanup(const std::exception_ptr& error);

// True when `error` (or the import error it caused) says there is no clipboard service: no
// failure, the editor pastes text instead.
bool isMissingClipboardError(const std::exception_ptr& error);

// True when `error` is an import that broke a size limit (a file over 25 MiB, or an empty one),
// however the import met it: the notice then names the limit rather than the access.
bool isAttachmentSizeError(const std::exception_ptr& error);

}  // namespace velmo::chats
