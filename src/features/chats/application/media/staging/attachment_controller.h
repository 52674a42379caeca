#pragma once

#include "features/chats/application/media/staging/attachment_draft_sender.h"
#include "features/chats/application/media/staging/attachment_send_plan.h"
#include "features/chats/application/media/staging/prepared_attachment_sender.h"
#include "features/chats/domain/attachment_repository.h"
#include "features/chats/domain/chat_repository.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace velmo::chats {

// The senders of attachments for the signed-in account: staged items through the chat timeline
// (the preview's road) and drafts straight through the chat repository (the voice note's road).
// After anything was committed it refreshes the chat's timeline, its shared media where open and
// the chat list; a failing refresh is reported, never the send's failure.
class AttachmentController : public std::enable_shared_from_this<AttachmentController> {
 public:
  struct Callbacks {
    // False once the account (and with it this controller) was replaced.
    std::function<bool()> isActive;
    PreparedAttachmentSender::Submit submit;
    PreparedAttachmentSender::Discard discard;
    std::function<QCoro::Task<void>(QString chatId)> refresh;
  };

  AttachmentController(std::shared_ptr<AttachmentRepository> attachments, std::shared_ptr<ChatRepository> chats,
                       Callbacks callbacks, std::shared_ptr<const Clock> clock);

  // The draft road, then the refresh when something was committed (also after a failure, which
  // is rethrown).
  QCoro::Task<void> send(QString chatId, QList<AttachmentDraftPtr> drafts, FormattedMessageText caption,
                         std::optional<MessageQuote> replyTo = std::nullopt);
  // The plan's messages in order while active and `shouldContinue` agrees, then the refresh when
  // something was committed (also after a failure, which is rethrown).
  QCoro::Task<void> sendPrepared(QString chatId, AttachmentSendPlan plan,
                                 PreparedAttachmentSender::ShouldContinue shouldContinue = nullptr);
  // Drops the optimistic messages of an abandoned preview that were never committed.
  void discardPreparedMessages(const QString& chatId, const QList<QString>& stagedIds);

  const std::shared_ptr<AttachmentDraftSender>& drafts() const { return _drafts; }
  const std::shared_ptr<PreparedAttachmentSender>& prepared() const { return _prepared; }

 private:
  QCoro::Task<void> refreshCommittedMessages(QString chatId, bool committed);

  Callbacks _callbacks;
  std::shared_ptr<AttachmentDraftSender> _drafts;
  std::shared_ptr<PreparedAttachmentSender> _prepared;
};

}  // namespace velmo::chats
