#pragma once

#include "core/controls/icon_name.h"
#include "features/chats/domain/chat_summary.h"
#include "l10n/app_localizations.h"

#include <QList>
#include <QString>

#include <optional>

namespace velmo::chats {

class ChatDateTexts;

// What a chat row offers, in this order; every door (menu, accessibility actions, swipe, preview)
// runs one of these through the one handler.
enum class ChatAction { open, profile, copy, unread, pin, mute, archive, delete_ };

// The menu's actions, and those of the row's accessibility actions, the swipe row and the preview.
QList<ChatAction> chatMenuActions();
QList<ChatAction> chatRowActions();
// "delete" for delete_, else the enumerator's name.
QString chatActionName(ChatAction action);

// A chat counts as unread with unread messages or the user's own unread mark.
bool isChatUnread(const ChatSummary& summary);

struct ChatActionPresentation {
  // The label for the chat's current state ("Mark as read" or "Mark as unread", ...).
  static l10n::LocalizedText label(ChatAction action, const ChatSummary& summary);
  static VelmoIconName icon(ChatAction action, const ChatSummary& summary);
};

// The height every chat row shares, from the platform and the text scale; `labelSize` and
// `labelLineMultiple` are the medium label style's (absent: 11 and 1.42).
int chatRowExtent(bool desktop, double textScale, std::optional<double> labelSize,
                  std::optional<double> labelLineMultiple);
// The same with the theme's medium label style.
int chatRowExtent(bool desktop, double textScale);

// The mark at the end of the preview line; the first that applies.
enum class ChatRowIndicator { none, badge, unreadDot, muted, pinned };
ChatRowIndicator chatRowIndicator(const ChatSummary& summary);

// The attachments a row shows as miniatures before its preview: the first two pictures or videos
// (not sent as files) of the latest album, or the latest message's attachment when there is no
// album. Empty when none qualifies; a row with a draft shows none (the caller decides).
QList<MessageAttachmentPtr> chatRowMiniatures(const ChatSummary& summary);

// "Draft: " and the draft; empty without a draft.
QString chatRowDraftText(const QString& draft, const l10n::AppLocalizations& catalogue);

// What a screen reader says for a row: name, draft or spoken preview, time, delivery status of an
// outgoing latest message, unread count or mark, muted, pinned; the parts that apply, joined by
// ". ".
QString chatRowAccessibleLabel(const ChatSummary& summary, const QString& draft, const QString& rowTime,
                               const l10n::AppLocalizations& catalogue);
QString chatRowAccessibleLabel(const ChatSummary& summary, const QString& draft, const ChatDateTexts& texts,
                               const l10n::AppLocalizations& catalogue);

// The hint a mobile row carries for assistive technologies (none on desktop).
l10n::LocalizedText chatRowSwipeHint();

}  // namespace velmo::chats
