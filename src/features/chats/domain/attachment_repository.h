#pragma once

#include "features/chats/domain/chat_message.h"
#include "features/chats/domain/prepared_attachment.h"

#include <QByteArray>
#include <QCoroTask>
#include <QSet>
#include <QString>

namespace velmo::chats {

// Where an export was asked for: the global rectangle of the control, in logical pixels. Share
// sheets anchor to it; the desktop save dialog does not read it.
struct AttachmentExportOrigin {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;

  friend bool operator==(const AttachmentExportOrigin&, const AttachmentExportOrigin&) = default;
};

// The bytes of the account's attachments, kept as records of its vault, and when they may go.
// Ownership is by identity: the very attachment object that `store` returned owns its assets
// until they are confirmed or released.
class AttachmentRepository {
 public:
  virtual ~AttachmentRepository() = default;
  // Stores the draft's bytes (and thumbnail) and returns the attachment that refers to them.
  virtual QCoro::Task<MessageAttachmentPtr> store(AttachmentDraft draft) = 0;
  // The bytes of the asset named by the attachment's `localId` (pass an attachment whose localId
  // is a thumbnail id to read a thumbnail).
  virtual QCoro::Task<QByteArray> read(MessageAttachmentPtr attachment) = 0;
  // Saves a copy where the user chooses; a cancelled dialog is success.
  virtual QCoro::Task<void> exportAttachment(MessageAttachmentPtr attachment, AttachmentExportOrigin origin) = 0;
  // Marks the attachment's assets committed: only message references protect them from now on.
  virtual void confirmStored(const MessageAttachmentPtr& attachment) = 0;
  // Deletes the attachment's assets if this very object still owns them.
  virtual QCoro::Task<void> releaseUnsent(MessageAttachmentPtr attachment) = 0;
  // Deletes assets reserved more than 24 h ago that are neither referenced nor staged.
  virtual QCoro::Task<void> collectUnused(QSet<QString> referencedAssetIds) = 0;
};

}  // namespace velmo::chats
