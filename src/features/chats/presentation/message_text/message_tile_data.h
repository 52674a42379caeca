#pragma once

// What one message tile shows: which album item carries the text, which one the reply or forward
// header, the aggregate delivery status; and the icon and label of a delivery status.

#include "features/chats/domain/chat_message.h"

#include <QList>
#include <QSet>
#include <QString>

namespace velmo::chats {

class MessageTileData {
 public:
  explicit MessageTileData(ChatMessagePtr message, QList<ChatMessagePtr> album = {});

  // The first album item with text; the given message when none has any.
  const ChatMessagePtr& message() const { return _message; }
  // The album when it has two or more items, else the one message.
  const QList<ChatMessagePtr>& messages() const { return _messages; }
  // The first album item with a reply quote or forward origin; else message().
  const ChatMessagePtr& contextMessage() const { return _contextMessage; }
  ChatMessageStatus status() const { return _status; }
  // message() with the aggregate status: capabilities and commands are computed on it.
  const ChatMessagePtr& actionMessage() const { return _actionMessage; }
  bool hasBusyMessage(const QSet<QString>& busyIds) const;

 private:
  ChatMessagePtr _message;
  QList<ChatMessagePtr> _messages;
  ChatMessagePtr _contextMessage;
  ChatMessageStatus _status;
  ChatMessagePtr _actionMessage;
};

// The icon (a VelmoIconName value name) of a delivery status.
QString messageStatusIcon(ChatMessageStatus status);
// The label of a delivery status in English and Russian.
struct MessageStatusLabel {
  QString en;
  QString ru;
};
MessageStatusLabel messageStatusLabelTexts(ChatMessageStatus status);

}  // namespace velmo::chats
