#pragma once

#include "features/chats/application/media/staging/attachment_send_plan.h"
#include "features/chats/domain/attachment_repository.h"
#include "features/chats/domain/chat_message.h"

#include <QCoroTask>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>

namespace velmo::chats {

// Hands the messages of a send plan one by one to the chat's timeline, which shows each at once
// and commits it; confirms each committed message's assets in the store. A message committed
// through this sender is never submitted again, so a plan sent again after a failure resumes with
// its first uncommitted message.
class PreparedAttachmentSender : public std::enable_shared_from_this<PreparedAttachmentSender> {
 public:
  // The committed message, or a failure (ChatFailureError from the timeline).
  using Submit = std::function<QCoro::Task<ChatMessagePtr>(QString chatId, PreparedAttachmentMessage message)>;
  using Discard = std::function<void(QString chatId, QList<QString> stagedIds)>;
  // Asked before each message: false stops the send (an empty function never does).
  using ShouldContinue = std::function<bool()>;

  PreparedAttachmentSender(std::shared_ptr<AttachmentRepository> attachments, std::function<bool()> isActive,
                           Submit submit, Discard discard);

  // Completes when the loop ends: after the last message, when the sender is no longer active or
  // the caller says stop. The first failure ends it and is rethrown; `onCommitted` runs after
  // each new commit. StateError "Attachment is already being sent" for a message of this chat
  // whose submission is still running.
  QCoro::Task<void> send(QString chatId, AttachmentSendPlan plan, ShouldContinue shouldContinue,
                         std::function<void()> onCommitted);
  // While active: asks the timeline to drop the optimistic messages of those ids not committed
  // through this sender.
  void discardUncommitted(const QString& chatId, const QList<QString>& stagedIds);

 private:
  static QString keyOf(const QString& chatId, const QString& stagedId);
  // True when the message was committed now; false when it had been before.
  QCoro::Task<bool> sendMessage(QString chatId, PreparedAttachmentMessage message);

  std::shared_ptr<AttachmentRepository> _attachments;
  std::function<bool()> _isActive;
  Submit _submit;
  Discard _discard;
  QSet<QString> _committed;
  QSet<QString> _inFlight;
};

}  // namespace velmo::chats
