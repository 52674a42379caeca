#pragma once

#include "core/media/playback_snapshot.h"
#include "core/time/date_time.h"
#include "features/chats/domain/chat_message.h"

#include <QList>
#include <QMetaType>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>

namespace velmo::chats::media {

// What the gallery shows about the message behind an attachment: its caption (spoilers masked),
// its author, when it was sent, and how to show it in its conversation (none where the opening
// view offers no such action). Immutable.
struct MediaGalleryContext {
  QString caption;
  std::optional<QString> authorName;
  std::optional<DateTime> sentAt;
  std::function<void()> openInConversation;

  // A caption of blanks only counts as none.
  bool hasCaption() const { return !caption.trimmed().isEmpty(); }
};
using MediaGalleryContextPtr = std::shared_ptr<const MediaGalleryContext>;

// A media item's identity everywhere in the gallery and in the hand-over of playback positions:
// its stored asset id (may be none) and its file name.
using MediaGalleryKey = std::pair<std::optional<QString>, QString>;
MediaGalleryKey mediaGalleryKey(const MessageAttachment& attachment);

using MediaGallerySnapshots = std::map<MediaGalleryKey, velmo::media::MediaPlaybackSnapshot>;
using MediaGalleryContexts = std::map<MediaGalleryKey, MediaGalleryContextPtr>;

// Shows a message in its conversation: (chat id, message id).
using MediaGalleryOpenSource = std::function<void(const QString& chatId, const QString& messageId)>;

// The context of one message: its formatted text with spoilers masked, its sender and creation
// time, and, when `openSource` is given, an action that calls it with the message's ids.
MediaGalleryContextPtr mediaGalleryContextFor(const ChatMessage& message, const MediaGalleryOpenSource& openSource);

// Everything the gallery opens with: the pages in order, the first one shown, the playback
// positions handed over by the inline players, the context of attachments without their own and
// the per-attachment contexts.
struct MediaGalleryOpening {
  QList<MessageAttachmentPtr> attachments;
  int initialIndex = 0;
  MediaGallerySnapshots snapshots;
  MediaGalleryContextPtr defaultContext;
  MediaGalleryContexts contexts;

  // The context of `attachment`: its own, else the default one (may be null).
  MediaGalleryContextPtr contextOf(const MessageAttachment& attachment) const;
};
using MediaGalleryOpeningPtr = std::shared_ptr<const MediaGalleryOpening>;

// Whether the gallery shows an attachment as a page: images and videos not sent as files.
bool isGalleryMedia(const MessageAttachment& attachment);

// The gallery over the pictures and videos among `messages` (a conversation's loaded messages, in
// order), opened on the attachment of `startMessageId` (the first page when it has none shown),
// each page with its message's context. Empty attachments when none qualifies.
MediaGalleryOpening mediaGalleryFromMessages(const QList<ChatMessagePtr>& messages, const QString& startMessageId,
                                             const MediaGalleryOpenSource& openSource);

}  // namespace velmo::chats::media

Q_DECLARE_METATYPE(velmo::chats::media::MediaGalleryContextPtr)
Q_DECLARE_METATYPE(velmo::chats::media::MediaGalleryOpeningPtr)
