#pragma once

// What the preview starts from besides its items: the composer's formatted draft, which becomes
// the caption, and the message the composer replies to. It crosses QML as an opaque value from
// the opener to the dialog's model.

#include "features/chats/domain/chat_message.h"
#include "features/chats/domain/formatted_message_text.h"

#include <QMetaType>

#include <optional>

namespace velmo::chats::media {

struct AttachmentPreviewDraft {
  FormattedMessageText caption;
  std::optional<MessageQuote> replyTo;
  friend bool operator==(const AttachmentPreviewDraft&, const AttachmentPreviewDraft&) = default;
};

}  // namespace velmo::chats::media

Q_DECLARE_METATYPE(velmo::chats::media::AttachmentPreviewDraft)
