/*
 * Sends attachments by one of two senders and afterwards refreshes the chat if anything was
 * committed. Both send methods follow the same order: run the sender, keep its failure, refresh,
 * then rethrow. A partly failed send therefore still shows what got through, and the caller still
 * gets the error.
 */
#include "features/chats/application/media/staging/attachment_controller.h"

#include "core/errors/errors.h"

namespace velmo::chats {

// `attachments` is copied into the first sender and moved into the second, so the drafts sender
// must stay the first of the two members.
AttachmentController::AttachmentController(std::shared_ptr<AttachmentRepository> attachments,
                                           std::shared_ptr<ChatRepository> chats, Callbacks callbacks,
                                           std::shared_ptr<const Clock> clock)
    : _callbacks(std::move(callbacks)),
      _drafts(std::make_shared<AttachmentDraftSender>(attachments, std::move(chats), _callbacks.isActive,
                                                      std::move(clock))),
      _prepared(std::make_shared<PreparedAttachmentSender>(std::move(attachments), _callbacks.isActive,
                                                           _callbacks.submit, _callbacks.discard)) {}

QCoro::Task<void> AttachmentController::refreshCommittedMessages(QString chatId, bool committed) {
  // Activity is asked after the send, since the account may have been replaced while it ran.
  if (!committed || !_callbacks.isActive() || !_callbacks.refresh) co_return;
  try {
    QCoro::Task<void> refreshing = _callbacks.refresh(chatId);
    co_await std::move(refreshing);
  } catch (...) {
    ErrorReporter::report(std::current_exception(), QStringLiteral("attachment refresh"));
  }
}

QCoro::Task<void> AttachmentController::send(QString chatId, QList<AttachmentDraftPtr> drafts,
                                             FormattedMessageText caption, std::optional<MessageQuote> replyTo) {
  // Keeps the controller alive across the waits, even if its owner lets go of it meanwhile.
  const std::shared_ptr<AttachmentController> self = shared_from_this();
  std::exception_ptr failure;
  try {
    QCoro::Task<void> sending = _drafts->send(chatId, drafts, caption, replyTo);
    co_await std::move(sending);
  } catch (...) {
    failure = std::current_exception();
  }
  co_await self->refreshCommittedMessages(chatId, self->_drafts->hasCommitted(drafts));
  if (failure) std::rethrow_exception(failure);
}

QCoro::Task<void> AttachmentController::sendPrepared(QString chatId, AttachmentSendPlan plan,
                                                     PreparedAttachmentSender::ShouldContinue shouldContinue) {
  const std::shared_ptr<AttachmentController> self = shared_from_this();
  // Shared with the callback, which sets it on a commit. If one message commits and the next one
  // throws, it is true: the chat is refreshed, then the failure rethrown.
  const auto committed = std::make_shared<bool>(false);
  std::exception_ptr failure;
  try {
    QCoro::Task<void> sending =
        _prepared->send(chatId, std::move(plan), std::move(shouldContinue), [committed] { *committed = true; });
    co_await std::move(sending);
  } catch (...) {
    failure = std::current_exception();
  }
  co_await self->refreshCommittedMessages(chatId, *committed);
  if (failure) std::rethrow_exception(failure);
}

void AttachmentController::discardPreparedMessages(const QString& chatId, const QList<QString>& stagedIds) {
  _prepared->discardUncommitted(chatId, stagedIds);
}

}  // namespace velmo::chats
