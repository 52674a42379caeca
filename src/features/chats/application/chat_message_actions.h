#pragma once

#include "core/time/date_time.h"
#include "features/chats/application/chat_composition.h"
#include "features/chats/application/chat_timeline_state.h"
#include "features/chats/domain/chat_repository.h"

#include <QCoroTask>
#include <QHash>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>

namespace velmo::chats {

// Edits, deletes, cancels, reacts to and forwards messages, one action per message at a time,
// and reports failures in the timeline state. One per build of a chat's timeline.
class ChatMessageActions : public std::enable_shared_from_this<ChatMessageActions> {
 public:
  ChatMessageActions(QString chatId, std::shared_ptr<ChatRepository> repository, TimelineCallbacks callbacks,
                     std::shared_ptr<TimelineMessageIndex> index, std::shared_ptr<const Clock> clock);

  // Each is true when the action ran to its end while the timeline stayed active.
  QCoro::Task<bool> edit(ChatComposition composition);
  QCoro::Task<bool> delete_(QString messageId);
  QCoro::Task<bool> cancelSend(QString messageId);
  QCoro::Task<bool> toggleReaction(QString messageId, QString emoji);
  QCoro::Task<bool> forward(QString messageId, QString targetChatId);

 private:
  // The message as it was when the action started; returns the changed message or null.
  using Operation = std::function<QCoro::Task<ChatMessagePtr>(ChatMessagePtr)>;
  using Capability = bool MessageCapabilities::*;

  QCoro::Task<bool> run(QString messageId, Operation operation, Capability capability, bool deleting);
  void finish(const QString& messageId);

  static QCoro::Task<ChatMessagePtr> editOperation(std::shared_ptr<ChatMessageActions> self, ChatMessagePtr message,
                                                   FormattedMessageText text, int revision);
  static QCoro::Task<ChatMessagePtr> deleteOperation(std::shared_ptr<ChatMessageActions> self, ChatMessagePtr message);
  static QCoro::Task<ChatMessagePtr> cancelOperation(std::shared_ptr<ChatMessageActions> self, ChatMessagePtr message);
  static QCoro::Task<ChatMessagePtr> forwardOperation(std::shared_ptr<ChatMessageActions> self, ChatMessagePtr message,
                                                      QString targetChatId, QString clientId);

  QString _chatId;
  std::shared_ptr<ChatRepository> _repository;
  TimelineCallbacks _callbacks;
  std::shared_ptr<TimelineMessageIndex> _index;
  std::shared_ptr<const Clock> _clock;
  QHash<QString, QString> _forwardClientIds;
  int _forwardCounter = 0;
};

}  // namespace velmo::chats
