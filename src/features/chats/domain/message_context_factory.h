#pragma once

#include "features/chats/domain/chat_message.h"

#include <QString>

namespace velmo::chats {

// Builds reply quotes and forward origins with the right author names. It knows the author name
// of the user's own messages (the signed-in profile's display name).
class MessageContextFactory {
 public:
  explicit MessageContextFactory(QString ownAuthorName) : _ownAuthorName(std::move(ownAuthorName)) {}

  const QString& ownAuthorName() const { return _ownAuthorName; }

  // The stored quote of `requested` against its source message. The requested quote's own id and
  // author are ignored. Throws ChatFailureError: `forbidden` when the source cannot be replied to,
  // `invalidQuote` when the text, range or attachment name does not match the source.
  MessageQuote replyQuote(const ChatMessage& source, const MessageQuote& requested, const QString& chatName) const;

  // Where a forward of `source` comes from; a forward of a forward keeps the first origin.
  MessageOrigin forwardingOrigin(const ChatMessage& source, const QString& chatName) const;

 private:
  QString authorOf(const ChatMessage& source, const QString& chatName) const;

  QString _ownAuthorName;
};

}  // namespace velmo::chats
