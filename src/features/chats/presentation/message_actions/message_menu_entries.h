#pragma once

#include "features/chats/presentation/message_actions/message_commands.h"

#include <QList>
#include <QVariant>

namespace velmo::chats {

// The menu's entries for these commands: {command, en, ru, icon, shortcut, destructive} each, in
// order, and the quick reactions {emoji, en, ru} when `react` is among them.
QVariantList messageMenuEntries(const QList<MessageCommand>& commands);
QVariantList messageMenuReactions();

}  // namespace velmo::chats
