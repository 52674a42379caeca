#pragma once

#include "core/time/date_time.h"
#include "features/chats/domain/chat_message.h"
#include "features/chats/domain/enum_names.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace velmo::chats {

enum class ChatKind { direct, group, saved };

template <>
struct EnumNames<ChatKind> {
  static constexpr std::array<const char*, 3> names = {"direct", "group", "saved"};
};

class ChatSummary;
using ChatSummaryPtr = std::shared_ptr<const ChatSummary>;

// One chat as the chat list sees it. Compared by identity (hold it as ChatSummaryPtr); the
// activity time is converted to UTC.
class ChatSummary {
 public:
  struct Fields {
    QString id{};
    QString name{};
    QString initials{};
    QString preview{};  // plain text, spoilers masked
    MessageAttachmentPtr previewAttachment{};
    QList<MessageAttachmentPtr> previewAttachments{};  // the latest album's attachments
    std::optional<QString> latestMessageId{};
    std::optional<bool> latestMessageOutgoing{};
    std::optional<ChatMessageStatus> latestMessageStatus{};
    DateTime updatedAt{};
    ChatKind kind = ChatKind::direct;
    int unread = 0;
    bool markedUnread = false;  // the user's manual unread mark
    bool pinned = false;
    bool muted = false;
    bool work = false;
    bool archived = false;
    std::optional<QString> username{};
    std::optional<QString> imageAsset{};
    std::optional<QString> pinnedMessage{};
  };
  // Absent values (and a null previewAttachment) keep the current ones. `id`, `kind`, `work`,
  // `username`, `imageAsset` and `pinnedMessage` never change.
  struct Changes {
    std::optional<QString> name{};
    std::optional<QString> initials{};
    std::optional<QString> preview{};
    MessageAttachmentPtr previewAttachment{};
    std::optional<QList<MessageAttachmentPtr>> previewAttachments{};
    std::optional<QString> latestMessageId{};
    std::optional<bool> latestMessageOutgoing{};
    std::optional<ChatMessageStatus> latestMessageStatus{};
    std::optional<DateTime> updatedAt{};
    std::optional<int> unread{};
    std::optional<bool> markedUnread{};
    std::optional<bool> pinned{};
    std::optional<bool> muted{};
    std::optional<bool> archived{};
    // Removes the preview attachment and empties the preview attachments (given values ignored).
    bool clearPreviewAttachment = false;
    // Removes the three latest-message fields (given values ignored).
    bool clearLatestMessage = false;
  };

  explicit ChatSummary(Fields fields);
  static ChatSummaryPtr create(Fields fields);
  ChatSummaryPtr copyWith(const Changes& changes) const;

  const QString& id() const { return _fields.id; }
  const QString& name() const { return _fields.name; }
  const QString& initials() const { return _fields.initials; }
  const QString& preview() const { return _fields.preview; }
  const MessageAttachmentPtr& previewAttachment() const { return _fields.previewAttachment; }
  const QList<MessageAttachmentPtr>& previewAttachments() const { return _fields.previewAttachments; }
  const std::optional<QString>& latestMessageId() const { return _fields.latestMessageId; }
  const std::optional<bool>& latestMessageOutgoing() const { return _fields.latestMessageOutgoing; }
  const std::optional<ChatMessageStatus>& latestMessageStatus() const { return _fields.latestMessageStatus; }
  DateTime updatedAt() const { return _fields.updatedAt; }
  ChatKind kind() const { return _fields.kind; }
  int unread() const { return _fields.unread; }
  bool markedUnread() const { return _fields.markedUnread; }
  bool pinned() const { return _fields.pinned; }
  bool muted() const { return _fields.muted; }
  bool work() const { return _fields.work; }
  bool archived() const { return _fields.archived; }
  const std::optional<QString>& username() const { return _fields.username; }
  const std::optional<QString>& imageAsset() const { return _fields.imageAsset; }
  const std::optional<QString>& pinnedMessage() const { return _fields.pinnedMessage; }
  const Fields& fields() const { return _fields; }

  // The number of attachments the preview shows: the album's when there is one, else 1 for a
  // single preview attachment, else 0.
  qsizetype previewAttachmentCount() const;

  // Negative when a comes first in the chat list: pinned chats first, then the later activity,
  // then the id ascending (UTF-16 code units).
  static int compareByActivity(const ChatSummary& a, const ChatSummary& b);

 private:
  Fields _fields;
};

// The summary of a chat refreshed from its messages (any order): preview text and attachments,
// latest-message fields and the aggregated album status; the activity time only with
// `updateActivity`. A chat whose latest message belongs to an album previews the album's single
// caption and lists the album's attachments in album order.
ChatSummaryPtr projectChatSummary(const ChatSummary& summary, const QList<ChatMessagePtr>& messages,
                                  bool updatePreview = true, bool updateActivity = true);

}  // namespace velmo::chats
