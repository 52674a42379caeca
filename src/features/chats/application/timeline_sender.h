#pragma once

#include "core/time/date_time.h"
#include "features/chats/application/chat_composition.h"
#include "features/chats/application/chat_timeline_state.h"
#include "features/chats/domain/chat_repository.h"
#include "features/chats/domain/prepared_attachment.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace velmo::chats {

// The longest message text, in code points.
inline constexpr qsizetype kMaxMessageCodePoints = 4000;

// Turns the composer's text, or a prepared attachment message, into an optimistic message that
// shows at once, stores it, replaces it by the stored message, and marks it failed when storing
// fails so that it can be retried. One per build of a chat's timeline.
class ChatTimelineSender : public std::enable_shared_from_this<ChatTimelineSender> {
 public:
  using LocalMessageCallback = std::function<void(ChatMessagePtr)>;

  ChatTimelineSender(QString chatId, std::shared_ptr<ChatRepository> repository, TimelineCallbacks callbacks,
                     std::shared_ptr<TimelineMessageIndex> index, std::shared_ptr<const Clock> clock);

  // True when a send attempt was made (whatever its outcome).
  QCoro::Task<bool> send(ChatComposition composition, LocalMessageCallback onLocalMessage = nullptr);
  QCoro::Task<void> retry(QString messageId, ChatComposition composition);
  // The stored message; throws ChatFailureError.
  QCoro::Task<ChatMessagePtr> submitPreparedAttachment(PreparedAttachmentMessage prepared);
  void discardPreparedAttachments(const QList<QString>& messageIds);

 private:
  bool canSend(const QString& messageId) const;
  // One attempt; the recorded (or stored) message, or null when it did not happen or failed.
  QCoro::Task<ChatMessagePtr> attempt(ChatMessagePtr message, std::optional<int> revision);
  ChatMessagePtr replace(const ChatMessagePtr& message);
  void fail(const ChatMessagePtr& message, ChatFailure failure);
  ChatMessagePtr makeLocalMessage(const FormattedMessageText& text, const std::optional<MessageQuote>& replyTo);

  QString _chatId;
  std::shared_ptr<ChatRepository> _repository;
  TimelineCallbacks _callbacks;
  std::shared_ptr<TimelineMessageIndex> _index;
  std::shared_ptr<const Clock> _clock;
  QSet<QString> _inFlight;
  QSet<QString> _prepared;
  int _localCounter = 0;
};

}  // namespace velmo::chats
