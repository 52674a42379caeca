/*
 * Derives new chat list entries from existing ones, orders them and refreshes them from a chat's
 * messages. A summary is not modified in place: projectChatSummary collects its findings in a
 * Changes value, and copyWith applies that to a copy of the fields. The copy goes back through the
 * constructor, which converts the activity time to UTC again, so compareByActivity works on times
 * in one zone.
 */
#include "features/chats/domain/chat_summary.h"

#include "core/text/text.h"

#include <algorithm>

namespace velmo::chats {

ChatSummary::ChatSummary(Fields fields) : _fields(std::move(fields)) { _fields.updatedAt = _fields.updatedAt.toUtc(); }

ChatSummaryPtr ChatSummary::create(Fields fields) { return std::make_shared<const ChatSummary>(std::move(fields)); }

ChatSummaryPtr ChatSummary::copyWith(const Changes& changes) const {
  Fields f = _fields;
  // These tests ask whether a value is present, not whether it is truthy, so an unread count of 0,
  // a pinned flag of false or an empty preview is applied.
  if (changes.name) f.name = *changes.name;
  if (changes.initials) f.initials = *changes.initials;
  if (changes.preview) f.preview = *changes.preview;
  if (changes.clearPreviewAttachment) {
    f.previewAttachment = nullptr;
    f.previewAttachments.clear();
  } else {
    if (changes.previewAttachment) f.previewAttachment = changes.previewAttachment;
    if (changes.previewAttachments) f.previewAttachments = *changes.previewAttachments;
  }
  if (changes.clearLatestMessage) {
    f.latestMessageId.reset();
    f.latestMessageOutgoing.reset();
    f.latestMessageStatus.reset();
  } else {
    // An absent optional means "keep", so none of these three can be emptied on its own;
    // clearLatestMessage resets them together.
    if (changes.latestMessageId) f.latestMessageId = changes.latestMessageId;
    if (changes.latestMessageOutgoing) f.latestMessageOutgoing = changes.latestMessageOutgoing;
    if (changes.latestMessageStatus) f.latestMessageStatus = changes.latestMessageStatus;
  }
  if (changes.updatedAt) f.updatedAt = *changes.updatedAt;
  if (changes.unread) f.unread = *changes.unread;
  if (changes.markedUnread) f.markedUnread = *changes.markedUnread;
  if (changes.pinned) f.pinned = *changes.pinned;
  if (changes.muted) f.muted = *changes.muted;
  if (changes.archived) f.archived = *changes.archived;
  return create(std::move(f));
}

qsizetype ChatSummary::previewAttachmentCount() const {
  if (!_fields.previewAttachments.isEmpty()) return _fields.previewAttachments.size();
  return _fields.previewAttachment ? 1 : 0;
}

int ChatSummary::compareByActivity(const ChatSummary& a, const ChatSummary& b) {
  if (a.pinned() != b.pinned()) return a.pinned() ? -1 : 1;
  if (a.updatedAt() != b.updatedAt()) return a.updatedAt() > b.updatedAt() ? -1 : 1;
  // The id settles equal times, so chats with the same activity time keep a fixed order from one
  // sort to the next.
  const int byId = a.id().compare(b.id());
  return byId < 0 ? -1 : (byId > 0 ? 1 : 0);
}

ChatSummaryPtr projectChatSummary(const ChatSummary& summary, const QList<ChatMessagePtr>& messages,
                                  bool updatePreview, bool updateActivity) {
  ChatSummary::Changes changes;
  // Without messages there is no time to take, so the activity time stays as it was even when
  // updateActivity is set.
  if (messages.isEmpty()) {
    if (updatePreview) changes.preview = QString();
    changes.clearPreviewAttachment = true;
    changes.clearLatestMessage = true;
    return summary.copyWith(changes);
  }

  // With newerThan as the ordering, the minimum is the newest message. The list must not be empty
  // here, since the iterator is dereferenced at once.
  const ChatMessagePtr latest = *std::min_element(messages.cbegin(), messages.cend(), newerThan);
  const MessageAttachmentPtr& latestAttachment = latest->attachment();
  const QString* albumId = latestAttachment && latestAttachment->albumId() ? &*latestAttachment->albumId() : nullptr;

  QList<ChatMessagePtr> group;
  if (albumId) {
    for (const ChatMessagePtr& message : messages) {
      if (message->attachment() && message->attachment()->albumId() == *albumId) group.append(message);
    }
    std::stable_sort(group.begin(), group.end(), newerThan);
  } else {
    group.append(latest);
  }

  QList<ChatMessagePtr> captions;
  for (const ChatMessagePtr& message : std::as_const(group)) {
    if (!message->text().isEmpty()) captions.append(message);
  }
  // With no caption or several, the latest message's own text is used, which may be empty: texts
  // on two of three items give no single caption.
  const ChatMessagePtr& caption = captions.size() == 1 ? captions.front() : latest;
  // An album whose caption sits on another item than the latest still shows that caption when the
  // chat has no preview yet.
  const bool forcePreview = text::isBlank(summary.preview()) && albumId != nullptr && captions.size() == 1;

  QList<MessageAttachmentPtr> attachments;
  for (const ChatMessagePtr& message : std::as_const(group)) {
    if (message->attachment()) attachments.append(message->attachment());
  }
  // A missing index counts as 0, and the stable sort keeps ties newest first: indexes 2, none, 1
  // become none, 1, 2.
  std::stable_sort(attachments.begin(), attachments.end(), [](const auto& a, const auto& b) {
    return a->albumIndex().value_or(0) < b->albumIndex().value_or(0);
  });

  if (updatePreview || forcePreview) changes.preview = maskSpoilers(caption->formattedText());
  if (latest->attachment()) {
    changes.previewAttachment = latest->attachment();
    changes.previewAttachments = attachments;
  } else {
    changes.clearPreviewAttachment = true;
  }
  changes.latestMessageId = latest->id();
  changes.latestMessageOutgoing = latest->outgoing();
  changes.latestMessageStatus = aggregateMessageStatus(group);
  if (updateActivity) changes.updatedAt = latest->createdAt();
  return summary.copyWith(changes);
}

}  // namespace velmo::chats
