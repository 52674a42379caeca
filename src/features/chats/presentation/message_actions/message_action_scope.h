#pragma once

#include "core/session/client_session.h"
#include "features/chats/presentation/message_actions/message_commands.h"
#include "features/chats/presentation/message_text/message_content_projection.h"

#include <QString>

#include <optional>

namespace velmo::chats {

class MessageActionEngine;
class MessageActionTile;

// The guard captured when a command starts. The session is compared by identity, so a new
// sign-in or a sign-out makes every older scope stale.
struct MessageActionScope {
  QString chatId{};
  ClientSessionPtr session{};
  int conversationVersion = 0;

  static MessageActionScope capture(const MessageActionEngine& engine, const QString& chatId);
  bool isCurrent(const MessageActionTile& tile, const MessageActionEngine& engine) const;
};

struct MessageCommandInvocation {
  MessageCommand command = MessageCommand::copy;
  MessageActionScope scope{};
  QString messageId{};
  QString text{};  // what the command works on (copy)
  std::optional<ConversationSelectionSnapshot> selection{};
};

}  // namespace velmo::chats
