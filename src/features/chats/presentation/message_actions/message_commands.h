#pragma once

// The commands on one message: the set in menu order, the rule that decides whether each one is offered for a
// message, and their labels, icons and shortcut labels.

#include "core/controls/icon_name.h"
#include "core/platform/target_platform.h"
#include "features/chats/domain/chat_message.h"
#include "features/chats/domain/enum_names.h"
#include "features/chats/presentation/message_text/message_content_projection.h"

#include <QList>
#include <QString>

#include <array>
#include <optional>

namespace velmo::l10n {
class AppLocalizations;
}

namespace velmo::chats {

// In menu order: the menu lists the offered commands in this order.
enum class MessageCommand {
  select, copy, reply, quote, edit, forward, exportAttachment, react, retry, cancelSend, delete_,  // "delete" is a keyword
};

template <>
struct EnumNames<MessageCommand> {
  static constexpr std::array<const char*, 11> names = {
      "select",           "copy",  "reply", "quote",      "edit",  "forward",
      "exportAttachment", "react", "retry", "cancelSend", "delete"};
};

// Every command in menu order.
const std::array<MessageCommand, 11>& allMessageCommands();

// The command's name ("delete" for delete_), as QML and the menu entries name it, and back (none
// for an unknown name).
QString messageCommandName(MessageCommand command);
std::optional<MessageCommand> messageCommandFromName(const QString& name);

// A selection counts for quoting only when the source behind it can be cut out whole (a selection that
// touches hidden spoiler text, or splits a date atom, has no source slice).
bool holdsSourceSlice(const std::optional<ConversationSelectionSnapshot>& selection);

struct MessageCommandAvailability {
  // Whether the command is offered for the message, from its capabilities. A queued outgoing message offers
  // "Cancel sending" in place of "Delete message"; a message being sent offers neither, nor "Select".
  static bool isAvailableFor(MessageCommand command, const ChatMessage& message, bool hasSelection = false);
};

// What the message menu lists: the available commands in menu order, without "Select" when the tile cannot
// select, and without the export command, whose action belongs to the attachment views and is not there yet.
// Empty when nothing is offered: the menu then does not open.
QList<MessageCommand> offeredMessageCommands(const ChatMessage& message, bool hasSelection, bool selectAllowed);

struct MessageCommandPresentation {
  // The menu label in the catalogue's language; the export label depends on the platform ("Save a copy" on
  // desktop, "Share…" on mobile).
  static QString label(MessageCommand command, const l10n::AppLocalizations& catalogue,
                       platform::TargetPlatform platform = platform::targetPlatform());
  static VelmoIconName icon(MessageCommand command);
  // The shortcut shown at the end of a menu entry ("Ctrl+C", "⌘C" on macOS); empty for commands without one
  // and on mobile platforms, where no entry shows a shortcut.
  static QString shortcutLabel(MessageCommand command, platform::TargetPlatform platform = platform::targetPlatform());
};

// The five quick reactions of the menu, in order. The heart is U+2764 alone: with a variation selector it
// would be a different reaction.
const std::array<QString, 5>& quickReactions();

}  // namespace velmo::chats
