#pragma once

#include "core/time/date_time.h"
#include "features/chats/domain/chat_message.h"
#include "features/chats/domain/formatted_message_text.h"
#include "features/chats/domain/prepared_attachment.h"

#include <QList>

#include <optional>

namespace velmo::chats {

// One album, one run of like files sent together, or one single message: its messages in album
// order.
class AttachmentSendGroup {
 public:
  explicit AttachmentSendGroup(QList<PreparedAttachmentMessage> messages) : _messages(std::move(messages)) {}
  const QList<PreparedAttachmentMessage>& messages() const { return _messages; }

 private:
  QList<PreparedAttachmentMessage> _messages;
};

// Staged items arranged into messages, validated, in send order. With grouping on, consecutive
// items of one kind (images and videos; audio; files; an item sent as a file counts as a file)
// form groups of at most 10, each of two or more sharing an album id; a voice note always stands
// alone; with grouping off every item is its own message. The caption goes on one message of the
// last group (its first item when that group is visual, else its last); the reply quote goes on
// the first message of every group. Each message's id is its staged item's id.
class AttachmentSendPlan {
 public:
  static constexpr int kMaxGroupSize = 10;
  static constexpr qint64 kMaxAttachmentBytes = 26'214'400;  // 25 MiB

  // FormatError "Invalid attachment send plan" for no items, an empty or repeated staged id or a
  // caption over 4000 code points; "Invalid prepared attachment" for an item without a stored
  // attachment, a local id or a size of 1 byte to 25 MiB. Album ids come from the clock.
  static AttachmentSendPlan create(const FormattedMessageText& caption, bool grouping,
                                   const QList<StagedAttachment>& items, const std::optional<MessageQuote>& replyTo,
                                   const Clock& clock);

  const QList<AttachmentSendGroup>& groups() const { return _groups; }
  // Every message of every group, group after group.
  QList<PreparedAttachmentMessage> messages() const;

 private:
  explicit AttachmentSendPlan(QList<AttachmentSendGroup> groups) : _groups(std::move(groups)) {}
  QList<AttachmentSendGroup> _groups;
};

}  // namespace velmo::chats
