/*
 * Turns chat messages into what the gallery opens with: a page for each picture or video, and a
 * context for each attachment identity. Contexts are looked up by that identity and not by page,
 * so two pages with the same attachment share the later message's context.
 */
#include "features/chats/presentation/media/gallery/media_gallery_context.h"

#include "features/chats/domain/formatted_message_text.h"

namespace velmo::chats::media {

MediaGalleryKey mediaGalleryKey(const MessageAttachment& attachment) {
  return {attachment.localId(), attachment.name()};
}

MediaGalleryContextPtr mediaGalleryContextFor(const ChatMessage& message, const MediaGalleryOpenSource& openSource) {
  auto context = std::make_shared<MediaGalleryContext>();
  context->caption = maskSpoilers(message.formattedText());
  context->authorName = message.senderName();
  context->sentAt = message.createdAt();
  if (openSource) {
    // Captures copies of the callback and the ids, so the action doesn't depend on the message
    // staying alive.
    context->openInConversation = [openSource, chatId = message.chatId(), messageId = message.id()] {
      openSource(chatId, messageId);
    };
  }
  return context;
}

MediaGalleryContextPtr MediaGalleryOpening::contextOf(const MessageAttachment& attachment) const {
  const auto found = contexts.find(mediaGalleryKey(attachment));
  // A null entry falls back to the default just as a missing one does.
  if (found != contexts.end() && found->second) return found->second;
  return defaultContext;
}

bool isGalleryMedia(const MessageAttachment& attachment) {
  if (attachment.asFile()) return false;
  return attachment.kind() == MessageAttachmentKind::image || attachment.kind() == MessageAttachmentKind::video;
}

MediaGalleryOpening mediaGalleryFromMessages(const QList<ChatMessagePtr>& messages, const QString& startMessageId,
                                             const MediaGalleryOpenSource& openSource) {
  MediaGalleryOpening opening;
  for (const ChatMessagePtr& message : messages) {
    if (!message || !message->attachment() || !isGalleryMedia(*message->attachment())) continue;
    // Taken before the append, so the size is this page's own index: with two pages already added
    // it is 2. A start message that is skipped above leaves it at 0.
    if (message->id() == startMessageId) opening.initialIndex = int(opening.attachments.size());
    opening.attachments.push_back(message->attachment());
    // A later message with the same attachment identity replaces an earlier one's context.
    opening.contexts[mediaGalleryKey(*message->attachment())] = mediaGalleryContextFor(*message, openSource);
  }
  return opening;
}

}  // namespace velmo::chats::media
