#pragma once

#include "core/time/date_time.h"
#include "features/chats/application/media/staging/attachment_preparation_session.h"
#include "features/chats/data/media/attachment_importer.h"
#include "features/chats/data/media/attachment_sources.h"
#include "features/chats/domain/attachment_repository.h"

#include <QCoroTask>

#include <map>
#include <memory>

namespace velmo::chats {

// Makes the preparation sessions of the signed-in account and keeps each until its close has
// finished. Closing and disposing a session is the job of whoever created it; the controller
// closes what is still open when it goes (a change of account, or the end of the application).
class AttachmentImportController {
 public:
  AttachmentImportController(std::shared_ptr<AttachmentPicker> picker, std::shared_ptr<AttachmentClipboard> clipboard,
                             std::shared_ptr<const AttachmentImporter> importer, std::shared_ptr<const Clock> clock);
  AttachmentImportController(const AttachmentImportController&) = delete;
  AttachmentImportController& operator=(const AttachmentImportController&) = delete;

  // A new session over the given store, with this controller's picker, clipboard and importer.
  std::shared_ptr<AttachmentPreparationSession> createSession(std::shared_ptr<AttachmentRepository> repository);
  // Closes every open session and waits for all of them; fails with the first failure once all
  // have finished.
  QCoro::Task<void> closePreparedSessions();
  // Sessions created and not yet closed.
  int openSessionCount() const;

 private:
  struct Sessions;
  std::shared_ptr<AttachmentPicker> _picker;
  std::shared_ptr<AttachmentClipboard> _clipboard;
  std::shared_ptr<const AttachmentImporter> _importer;
  std::shared_ptr<const Clock> _clock;
  std::shared_ptr<Sessions> _sessions;
};

}  // namespace velmo::chats
