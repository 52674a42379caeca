#pragma once

#include "features/chats/domain/chat_message.h"
#include "features/chats/domain/formatted_message_text.h"

#include <QString>

#include <optional>

namespace velmo::chats {

// What the composer of one chat holds. A value; `revision` changes with every change of the
// chat's composition, so a send can tell whether the composer changed since.
struct ChatComposition {
  FormattedMessageText formatted{};
  std::optional<MessageQuote> replyTo{};
  std::optional<QString> editingMessageId{};
  int revision = 0;

  // Always takes the new revision; `clearContext` drops the reply and the edit.
  ChatComposition copyWith(int newRevision, std::optional<FormattedMessageText> newFormatted = std::nullopt,
                           bool clearContext = false) const {
    ChatComposition next = *this;
    next.revision = newRevision;
    if (newFormatted) next.formatted = std::move(*newFormatted);
    if (clearContext) {
      next.replyTo.reset();
      next.editingMessageId.reset();
    }
    return next;
  }

  friend bool operator==(const ChatComposition&, const ChatComposition&) = default;
};

}  // namespace velmo::chats
