/*
 * Submits the messages of a plan strictly one after another and remembers which ones were
 * committed. sendMessage notes a key in `_inFlight` while the submission runs and in `_committed`
 * once it has succeeded, and both sets are shared by every send through the same object.
 * discardUncommitted reads `_committed` to spare finished messages. The sender must be owned by a
 * shared_ptr, since its coroutines call shared_from_this to stay alive.
 */
#include "features/chats/application/media/staging/prepared_attachment_sender.h"

#include "core/errors/errors.h"

namespace velmo::chats {

PreparedAttachmentSender::PreparedAttachmentSender(std::shared_ptr<AttachmentRepository> attachments,
                                                   std::function<bool()> isActive, Submit submit, Discard discard)
    : _attachments(std::move(attachments)),
      _isActive(std::move(isActive)),
      _submit(std::move(submit)),
      _discard(std::move(discard)) {}

QString PreparedAttachmentSender::keyOf(const QString& chatId, const QString& stagedId) {
  // Chat "c1" and staged id "s7" give "c1:s7", so the same staged id in another chat counts
  // separately.
  return chatId + QLatin1Char(':') + stagedId;
}

QCoro::Task<void> PreparedAttachmentSender::send(QString chatId, AttachmentSendPlan plan,
                                                 ShouldContinue shouldContinue, std::function<void()> onCommitted) {
  const std::shared_ptr<PreparedAttachmentSender> self = shared_from_this();
  for (const PreparedAttachmentMessage& message : plan.messages()) {
    if (!self->_isActive()) co_return;
    if (shouldContinue && !shouldContinue()) co_return;
    const bool committed = co_await self->sendMessage(chatId, message);
    // Skipped for a message committed by an earlier send: repeating a plan of 5 with 2 committed
    // runs the callback at most 3 times.
    if (committed && onCommitted) onCommitted();
  }
}

QCoro::Task<bool> PreparedAttachmentSender::sendMessage(QString chatId, PreparedAttachmentMessage message) {
  const std::shared_ptr<PreparedAttachmentSender> self = shared_from_this();
  const QString key = keyOf(chatId, message.staged.id);
  if (_committed.contains(key)) co_return false;
  if (_inFlight.contains(key)) throw StateError(QStringLiteral("Attachment is already being sent"));
  // Noted before the first suspension, so an overlapping send of the same message meets the check
  // above.
  _inFlight.insert(key);
  std::exception_ptr failure;
  try {
    QCoro::Task<ChatMessagePtr> submitting = _submit(chatId, message);
    co_await std::move(submitting);
  } catch (...) {
    failure = std::current_exception();
  }
  // Removed before the failure is rethrown; otherwise the message could not be sent again.
  self->_inFlight.remove(key);
  if (failure) std::rethrow_exception(failure);
  // Committed: only the message's reference protects its assets from now on.
  self->_attachments->confirmStored(message.staged.attachment);
  self->_committed.insert(key);
  co_return true;
}

void PreparedAttachmentSender::discardUncommitted(const QString& chatId, const QList<QString>& stagedIds) {
  if (!_isActive()) return;
  QList<QString> uncommitted;
  for (const QString& id : stagedIds) {
    if (!_committed.contains(keyOf(chatId, id))) uncommitted.append(id);
  }
  if (!uncommitted.isEmpty()) _discard(chatId, std::move(uncommitted));
}

}  // namespace velmo::chats
