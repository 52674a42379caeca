#pragma once

#include "features/chats/domain/attachment_repository.h"

#include <QCoroTask>

#include <memory>

namespace velmo::chats {

namespace detail {
struct RunningExports;
}

// Saves copies of stored attachments where the user chooses, one export per asset at a time: a
// second request for an asset whose export is still running shares that export instead of opening
// another dialog.
class AttachmentExportController {
 public:
  explicit AttachmentExportController(std::shared_ptr<AttachmentRepository> repository);
  AttachmentExportController(const AttachmentExportController&) = delete;
  AttachmentExportController& operator=(const AttachmentExportController&) = delete;

  // StateError "Attachment is unavailable" for an attachment without localId; otherwise the
  // repository's export (a cancelled dialog is success), whose failure reaches every caller.
  QCoro::Task<void> exportAttachment(MessageAttachmentPtr attachment, AttachmentExportOrigin origin);

 private:
  std::shared_ptr<AttachmentRepository> _repository;
  std::shared_ptr<detail::RunningExports> _running;
};

}  // namespace velmo::chats
