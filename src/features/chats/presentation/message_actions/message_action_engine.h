#pragma once

#include "core/session/client_session.h"
#include "features/chats/application/chat_timeline_state.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace velmo::state {
class ProviderScope;
}

namespace velmo::chats {

// The chat engine as the message commands use it: the session and conversation versions the
// scope compares, a chat's timeline state, and the operations. The application's engine is
// messageActionEngine(scope); tests use fakes.
class MessageActionEngine {
 public:
  virtual ~MessageActionEngine() = default;
  virtual ClientSessionPtr session() const = 0;
  virtual int conversationVersion(const QString& chatId) const = 0;
  virtual ChatTimelineState timeline(const QString& chatId) const = 0;
  virtual bool startReply(const QString& chatId, const ChatMessagePtr& message, std::optional<qsizetype> offset,
                          std::optional<QString> selectedText) = 0;
  virtual bool startEdit(const QString& chatId, const ChatMessagePtr& message) = 0;
  virtual QCoro::Task<void> retry(QString chatId, QString messageId) = 0;
  virtual QCoro::Task<bool> deleteMessage(QString chatId, QString messageId) = 0;
  virtual QCoro::Task<bool> cancelSend(QString chatId, QString messageId) = 0;
  virtual QCoro::Task<bool> toggleReaction(QString chatId, QString messageId, QString emoji) = 0;
  virtual QCoro::Task<bool> forwardMessage(QString chatId, QString messageId, QString targetChatId) = 0;
};

// The engine of the chat providers of `scope`, which must outlive every command it runs (the
// window's scope does; a command checks that its tile is mounted before it reads the engine).
std::shared_ptr<MessageActionEngine> messageActionEngine(state::ProviderScope& scope);

// Puts plain text on the clipboard of the providers of `scope`; a failure goes to the error reporter.
void writeClipboardText(state::ProviderScope& scope, const QString& text);

}  // namespace velmo::chats
