#pragma once

#include "core/time/date_time.h"
#include "features/chats/domain/attachment_repository.h"
#include "features/chats/domain/chat_repository.h"
#include "features/chats/domain/formatted_message_text.h"
#include "features/chats/domain/prepared_attachment.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace velmo::chats {

// A draft is sent by identity: the same object sent again is the same message.
using AttachmentDraftPtr = std::shared_ptr<const AttachmentDraft>;

// Stores attachments that are not stored yet (the composer's voice note) and sends them straight
// through the chat repository, without optimistic messages. What it learns about a draft object
// (its stored attachment, client message id, album id, whether it was committed) is remembered
// while that object lives, so sending the same objects again after a failure stores nothing twice,
// skips what was committed and gives the repository the same ids: its send is idempotent then.
class AttachmentDraftSender : public std::enable_shared_from_this<AttachmentDraftSender> {
 public:
  static constexpr int kMaxDrafts = 10;
  static constexpr qint64 kMaxBatchBytes = 52'428'800;  // 50 MiB

  AttachmentDraftSender(std::shared_ptr<AttachmentRepository> attachments, std::shared_ptr<OutboxRepository> chats,
                        std::function<bool()> isActive, std::shared_ptr<const Clock> clock);

  // One message per draft, in order; two or more images and videos form an album. The caption
  // and the reply quote go on the first message. FormatError "Invalid attachment batch" before
  // anything happens for no drafts or more than 10, more than 50 MiB in all or a caption over
  // 4000 code points. The first failure ends the batch and is rethrown; an inactive sender stops
  // before the next draft, and between storing a draft and sending it.
  QCoro::Task<void> send(QString chatId, QList<AttachmentDraftPtr> drafts, FormattedMessageText caption,
                         std::optional<MessageQuote> replyTo);
  // Whether any of the draft objects has been committed.
  bool hasCommitted(const QList<AttachmentDraftPtr>& drafts);

 private:
  struct Memo {
    std::optional<QString> clientId;
    bool committed = false;
    MessageAttachmentPtr stored;
    std::optional<QString> albumId;
  };
  using Memos = std::map<std::weak_ptr<const AttachmentDraft>, Memo, std::owner_less<>>;

  // Forgets the drafts that are gone.
  void purge();
  Memo& memoOf(const AttachmentDraftPtr& draft);
  QString nextId(const QString& prefix);
  std::optional<QString> albumIdFor(const QList<AttachmentDraftPtr>& drafts);
  QCoro::Task<void> sendDraft(QString chatId, AttachmentDraftPtr draft, std::optional<QString> albumId, int index,
                              FormattedMessageText caption, std::optional<MessageQuote> replyTo);

  std::shared_ptr<AttachmentRepository> _attachments;
  std::shared_ptr<OutboxRepository> _chats;
  std::function<bool()> _isActive;
  std::shared_ptr<const Clock> _clock;
  Memos _memos;
  quint64 _counter = 0;
};

}  // namespace velmo::chats
