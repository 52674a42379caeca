#pragma once

// Opaque carriers that hand domain values from the history's rows to the message views through
// QML (`property var`): QML never looks inside, it only passes them on to C++ again.

#include "features/chats/domain/chat_message.h"
#include "features/chats/domain/formatted_message_text.h"

#include <QList>
#include <QMetaType>

namespace velmo::chats {

// The message of one tile and the album it shows (empty for a single message).
struct MessageTileRef {
  ChatMessagePtr message;
  QList<ChatMessagePtr> album;

  // By identity: a new message object is a new value.
  friend bool operator==(const MessageTileRef& a, const MessageTileRef& b) {
    return a.message == b.message && a.album == b.album;
  }
};

// One formatted text (a message text or the text of one display block).
struct FormattedTextRef {
  FormattedMessageText text;

  friend bool operator==(const FormattedTextRef& a, const FormattedTextRef& b) { return a.text == b.text; }
};

}  // namespace velmo::chats

Q_DECLARE_METATYPE(velmo::chats::MessageTileRef)
Q_DECLARE_METATYPE(velmo::chats::FormattedTextRef)
