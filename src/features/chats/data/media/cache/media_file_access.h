#pragma once

#include "features/chats/data/media/cache/media_file_lease.h"
#include "features/chats/domain/chat_message.h"

#include <QCoroTask>

namespace velmo::chats {

// Attachments as ordinary local files, for players, viewers and other applications.
class MediaFileAccess {
 public:
  virtual ~MediaFileAccess() = default;
  // A lease on a local file holding the attachment's bytes. The file stays as it is until the
  // lease is released or destroyed.
  virtual QCoro::Task<MediaFileLeasePtr> acquire(MessageAttachmentPtr attachment) = 0;
  // Shows the attachment's file in the system's default application.
  virtual QCoro::Task<void> open(MessageAttachmentPtr attachment) = 0;
};

}  // namespace velmo::chats
