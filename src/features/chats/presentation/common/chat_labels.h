#pragma once

// The texts every chat surface shows for a chat: its display name, the time of its row, the
// preview text and its spoken form, and the preview icon. Pure functions of the summary, the
// catalogue and (for the time) the screen's clock and zone.

#include "core/controls/icon_name.h"
#include "features/chats/domain/chat_summary.h"

#include <QString>

#include <optional>

namespace velmo::l10n {
class AppLocalizations;
}

namespace velmo::chats {

class ChatDateTexts;

// An attachment sent as a file counts as a file, whatever it holds.
MessageAttachmentKind effectiveKind(const MessageAttachment& attachment);

struct ChatLabels {
  // "Saved messages" for the saved chat, else the chat's name as it stands.
  static QString displayName(const ChatSummary& summary, const l10n::AppLocalizations& catalogue);
  // The row time: "Hm" today, "Yesterday", else "MMMd", in the screen's zone.
  static QString displayTime(const ChatSummary& summary, const ChatDateTexts& texts);
  // The preview text, or for an attachment without text its album or kind label (or file name).
  static QString displayPreview(const ChatSummary& summary, const l10n::AppLocalizations& catalogue);
  // What a screen reader says: the attachment label, ". " and the preview, unless they are one.
  static QString displayPreviewSemantics(const ChatSummary& summary, const l10n::AppLocalizations& catalogue);
  // The icon of the preview attachment's kind; none without an attachment.
  static std::optional<VelmoIconName> previewIcon(const ChatSummary& summary);

  // "Image", "Video", "Audio file", "Voice message" or "File".
  static QString kindLabel(MessageAttachmentKind kind, const l10n::AppLocalizations& catalogue);
  // The count of the preview's attachments with their common kind ("3 images"); "attachments"
  // for voice notes, mixed kinds or none.
  static QString albumLabel(const ChatSummary& summary, const l10n::AppLocalizations& catalogue);
};

}  // namespace velmo::chats
