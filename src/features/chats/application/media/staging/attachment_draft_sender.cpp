/*
 * Sends a batch of drafts strictly one after another and keeps, per draft object, how far each one
 * got. send checks the batch, settles one album id for it and then awaits sendDraft for each
 * draft, so a failure leaves the later ones untouched. The memo map ties repeated sends together:
 * results are written there as soon as they are known, and a retry resumes from them. The sender
 * must be owned by a shared_ptr, because its coroutines hold shared_from_this while they wait.
 */
#include "features/chats/application/media/staging/attachment_draft_sender.h"

#include "core/errors/errors.h"
#include "core/text/text.h"
#include "features/chats/application/media/staging/attachment_ids.h"
#include "features/chats/application/timeline_sender.h"

namespace velmo::chats {
namespace {

// Both limits are inclusive: a batch of 52,428,800 bytes passes, one byte more is refused. A null
// draft ends the sum at once, as it has no size to read.
void validateBatch(const QList<AttachmentDraftPtr>& drafts, const FormattedMessageText& caption) {
  bool valid = !drafts.isEmpty() && drafts.size() <= AttachmentDraftSender::kMaxDrafts &&
               text::codePointCount(caption.text()) <= kMaxMessageCodePoints;
  qint64 bytes = 0;
  for (const AttachmentDraftPtr& draft : drafts) {
    if (!draft) {
      valid = false;
      break;
    }
    bytes += draft->bytes.size();
  }
  if (!valid || bytes > AttachmentDraftSender::kMaxBatchBytes) {
    throw FormatError(QStringLiteral("Invalid attachment batch"));
  }
}

bool isVisual(const AttachmentDraft& draft) {
  return draft.kind == MessageAttachmentKind::image || draft.kind == MessageAttachmentKind::video;
}

}  // namespace

AttachmentDraftSender::AttachmentDraftSender(std::shared_ptr<AttachmentRepository> attachments,
                                             std::shared_ptr<OutboxRepository> chats, std::function<bool()> isActive,
                                             std::shared_ptr<const Clock> clock)
    : _attachments(std::move(attachments)),
      _chats(std::move(chats)),
      _isActive(std::move(isActive)),
      _clock(std::move(clock)) {}

// The map orders its keys by owner, not by address, so an expired key keeps its place and can
// still be erased.
void AttachmentDraftSender::purge() { std::erase_if(_memos, [](const auto& entry) { return entry.first.expired(); }); }

AttachmentDraftSender::Memo& AttachmentDraftSender::memoOf(const AttachmentDraftPtr& draft) {
  return _memos[std::weak_ptr<const AttachmentDraft>(draft)];
}

// The counter serves albums and messages alike: a new sender given two images numbers the album 1
// and the messages 2 and 3.
QString AttachmentDraftSender::nextId(const QString& prefix) { return microsecondId(prefix, *_clock, ++_counter); }

std::optional<QString> AttachmentDraftSender::albumIdFor(const QList<AttachmentDraftPtr>& drafts) {
  if (drafts.size() < 2) return std::nullopt;
  for (const AttachmentDraftPtr& draft : drafts) {
    if (!isVisual(*draft)) return std::nullopt;
  }
  // The first draft's remembered id wins and is written to every memo, so a retry of the same
  // batch joins the album that its committed messages already carry.
  Memo& first = memoOf(drafts.first());
  const QString albumId = first.albumId ? *first.albumId : nextId(QStringLiteral("album"));
  for (const AttachmentDraftPtr& draft : drafts) memoOf(draft).albumId = albumId;
  return albumId;
}

bool AttachmentDraftSender::hasCommitted(const QList<AttachmentDraftPtr>& drafts) {
  purge();
  for (const AttachmentDraftPtr& draft : drafts) {
    if (!draft) continue;
    // Looked up with find, since memoOf would add an empty entry for a draft that was never sent.
    const auto found = _memos.find(draft);
    if (found != _memos.end() && found->second.committed) return true;
  }
  return false;
}

QCoro::Task<void> AttachmentDraftSender::send(QString chatId, QList<AttachmentDraftPtr> drafts,
                                              FormattedMessageText caption, std::optional<MessageQuote> replyTo) {
  const std::shared_ptr<AttachmentDraftSender> self = shared_from_this();
  purge();
  validateBatch(drafts, caption);
  const std::optional<QString> albumId = albumIdFor(drafts);
  for (int i = 0; i < drafts.size(); ++i) {
    if (!self->_isActive()) co_return;
    QCoro::Task<void> sending =
        self->sendDraft(chatId, drafts[i], albumId, i, i == 0 ? caption : FormattedMessageText::empty(),
                        i == 0 ? replyTo : std::nullopt);
    co_await std::move(sending);
  }
}

QCoro::Task<void> AttachmentDraftSender::sendDraft(QString chatId, AttachmentDraftPtr draft,
                                                   std::optional<QString> albumId, int index,
                                                   FormattedMessageText caption, std::optional<MessageQuote> replyTo) {
  const std::shared_ptr<AttachmentDraftSender> self = shared_from_this();
  // A committed draft is skipped but still counts in send's loop, so the remaining ones keep their
  // album index and the caption does not slide to a later message.
  if (memoOf(draft).committed) co_return;
  MessageAttachmentPtr stored = memoOf(draft).stored;
  if (!stored) {
    const std::shared_ptr<AttachmentRepository> attachments = _attachments;
    QCoro::Task<MessageAttachmentPtr> storing = attachments->store(*draft);
    stored = co_await std::move(storing);
    // Remembered before anything else can fail; the memo keeps the attachment without album
    // changes, which go on a copy below.
    self->memoOf(draft).stored = stored;
  }
  MessageAttachment::Changes changes;
  changes.asFile = false;
  if (albumId) {
    changes.albumId = albumId;
    changes.albumIndex = index;
  }
  const MessageAttachmentPtr attachment = stored->copyWith(changes);
  // Stored but not sent stays an unconfirmed reservation, which the store collects later.
  if (!self->_isActive()) co_return;
  Memo& memo = self->memoOf(draft);
  // Fixed before the send and kept if it fails, so the retry repeats the same client id.
  if (!memo.clientId) memo.clientId = self->nextId(QStringLiteral("media"));
  const QString clientId = *memo.clientId;
  const std::shared_ptr<OutboxRepository> chats = self->_chats;
  QCoro::Task<ChatMessagePtr> sending =
      chats->sendText(chatId, clientId, caption.text(), caption.entities(), attachment, replyTo);
  co_await std::move(sending);
  self->_attachments->confirmStored(stored);
  // Set last: a throwing sendText leaves the draft uncommitted, and a retry sends it again from
  // the stored attachment.
  self->memoOf(draft).committed = true;
}

}  // namespace velmo::chats
