/*
 * Turns staged items into groups of ready messages without sending anything. Validation runs first
 * and throws before any album id is drawn; the items are then split into runs of one category, and
 * each run becomes a group with its own album id, caption place and reply. Item order is kept from
 * the input through to the flat message list.
 */
#include "features/chats/application/media/staging/attachment_send_plan.h"

#include "core/errors/errors.h"
#include "core/text/text.h"
#include "features/chats/application/media/staging/attachment_ids.h"
#include "features/chats/application/timeline_sender.h"

#include <QSet>

namespace velmo::chats {
namespace {

enum class GroupCategory { visual, audio, file, single };

// The file flag outranks the kind, so an image sent as a file groups with documents and not with
// photos. Voice notes get a category that is never grouped.
GroupCategory categoryOf(const StagedAttachment& item) {
  if (item.asFile) return GroupCategory::file;
  switch (item.attachment->kind()) {
    case MessageAttachmentKind::image:
    case MessageAttachmentKind::video:
      return GroupCategory::visual;
    case MessageAttachmentKind::audio:
      return GroupCategory::audio;
    case MessageAttachmentKind::file:
      return GroupCategory::file;
    case MessageAttachmentKind::voice:
      return GroupCategory::single;
  }
  return GroupCategory::single;
}

[[noreturn]] void refusePlan() { throw FormatError(QStringLiteral("Invalid attachment send plan")); }

// The optional id and size are tested before they are read. Sizes count from 1 byte up to and
// including the maximum.
void validateStoredSource(const MessageAttachmentPtr& attachment) {
  const bool valid = attachment && attachment->localId() && !attachment->localId()->isEmpty() &&
                     attachment->sizeBytes() && *attachment->sizeBytes() >= 1 &&
                     *attachment->sizeBytes() <= AttachmentSendPlan::kMaxAttachmentBytes;
  if (!valid) throw FormatError(QStringLiteral("Invalid prepared attachment"));
}

// Ids must be present and unique. They are checked for the whole list before any attachment is
// looked at, so a duplicate id is reported ahead of a bad source.
void validateItems(const FormattedMessageText& caption, const QList<StagedAttachment>& items) {
  if (items.isEmpty() || text::codePointCount(caption.text()) > kMaxMessageCodePoints) refusePlan();
  QSet<QString> ids;
  for (const StagedAttachment& item : items) {
    if (item.id.isEmpty() || ids.contains(item.id)) refusePlan();
    ids.insert(item.id);
  }
  for (const StagedAttachment& item : items) validateStoredSource(item.attachment);
}

// Compares each item with the last group only, so equal categories that are not adjacent stay
// apart: image, image, audio, image gives groups of 2, 1 and 1. Without grouping, each item stands
// alone.
QList<QList<StagedAttachment>> partitionItems(const QList<StagedAttachment>& items, bool grouping) {
  QList<QList<StagedAttachment>> groups;
  for (const StagedAttachment& item : items) {
    const GroupCategory category = categoryOf(item);
    const bool opensGroup = !grouping || groups.isEmpty() || groups.last().size() >= AttachmentSendPlan::kMaxGroupSize ||
                            category != categoryOf(groups.last().first()) || category == GroupCategory::single;
    if (opensGroup) {
      groups.append({item});
    } else {
      groups.last().append(item);
    }
  }
  return groups;
}

AttachmentSendGroup createGroup(const QList<StagedAttachment>& items, const FormattedMessageText& caption,
                                const std::optional<MessageQuote>& replyTo, const Clock& clock) {
  // A single message gets no album id, and the loop below clears any it had from before.
  const std::optional<QString> albumId = items.size() >= 2 ? std::optional<QString>(nextAlbumId(clock)) : std::nullopt;
  // Visual groups carry the caption on their first message, others on their last: index 0 for
  // three images, index 2 for three audio files. The list must not be empty.
  const qsizetype captionAt = categoryOf(items.first()) == GroupCategory::visual ? 0 : items.size() - 1;
  QList<PreparedAttachmentMessage> messages;
  for (qsizetype i = 0; i < items.size(); ++i) {
    const StagedAttachment& item = items[i];
    // Any earlier album goes: replaced by the group's, or cleared.
    MessageAttachment::Changes changes;
    changes.asFile = item.asFile;
    if (albumId) {
      changes.albumId = albumId;
      changes.albumIndex = int(i);
    } else {
      changes.clearAlbum = true;
    }
    PreparedAttachmentMessage message;
    message.staged = item;
    // The changes go on a copy; the staged item in the message keeps its attachment as it was.
    message.attachment = item.attachment->copyWith(changes);
    message.caption = i == captionAt ? caption : FormattedMessageText::empty();
    if (i == 0) message.replyTo = replyTo;
    messages.append(std::move(message));
  }
  return AttachmentSendGroup(std::move(messages));
}

}  // namespace

AttachmentSendPlan AttachmentSendPlan::create(const FormattedMessageText& caption, bool grouping,
                                              const QList<StagedAttachment>& items,
                                              const std::optional<MessageQuote>& replyTo, const Clock& clock) {
  validateItems(caption, items);
  const QList<QList<StagedAttachment>> partition = partitionItems(items, grouping);
  QList<AttachmentSendGroup> groups;
  for (qsizetype g = 0; g < partition.size(); ++g) {
    const bool last = g == partition.size() - 1;
    // The caption goes to the last group only, but the reply quote to each. Two images and an
    // audio file with grouping on give a captionless album and a captioned audio message, and both
    // groups quote the reply on their first message.
    groups.append(createGroup(partition[g], last ? caption : FormattedMessageText::empty(), replyTo, clock));
  }
  return AttachmentSendPlan(std::move(groups));
}

QList<PreparedAttachmentMessage> AttachmentSendPlan::messages() const {
  QList<PreparedAttachmentMessage> all;
  for (const AttachmentSendGroup& group : _groups) all.append(group.messages());
  return all;
}

}  // namespace velmo::chats
