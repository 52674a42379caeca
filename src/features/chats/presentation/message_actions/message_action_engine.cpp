/*
 * Connects the message commands to the chat providers of one ProviderScope. The session,
 * conversation version and timeline are read at the time of each call, so a command that asks
 * again after a wait sees current values. Operations on existing messages go to the timeline
 * controller of their chat, replies and edits to the composition controller. Clipboard writes take
 * a separate path: a task that is started and not awaited.
 */
#include "features/chats/presentation/message_actions/message_action_engine.h"

#include "core/errors/errors.h"
#include "core/platform/platform_providers.h"
#include "core/state/provider_scope.h"
#include "features/chats/application/chat_catalog_controller.h"
#include "features/chats/application/chat_composition_controller.h"
#include "features/chats/application/chat_providers.h"
#include "features/chats/application/chat_timeline_controller.h"

namespace velmo::chats {

namespace {

class ProviderEngine final : public MessageActionEngine {
 public:
  explicit ProviderEngine(state::ProviderScope& scope) : _scope(scope) {}

  ClientSessionPtr session() const override { return _scope.read(sessionControllerProvider); }
  int conversationVersion(const QString& chatId) const override {
    return _scope.read(chatCatalogProvider).conversationVersion(chatId);
  }
  ChatTimelineState timeline(const QString& chatId) const override { return controller(chatId)->state(); }
  bool startReply(const QString& chatId, const ChatMessagePtr& message, std::optional<qsizetype> offset,
                  std::optional<QString> selectedText) override {
    // False travels back to the coordinator, which then tells the user that the fragment is gone.
    return composition()->startReply(chatId, message, offset, std::move(selectedText));
  }
  bool startEdit(const QString& chatId, const ChatMessagePtr& message) override {
    return composition()->startEdit(chatId, message);
  }
  // Each operation holds its controller until it completes.
  QCoro::Task<void> retry(QString chatId, QString messageId) override {
    const auto timeline = controller(chatId);
    co_await timeline->retry(std::move(messageId));
  }
  QCoro::Task<bool> deleteMessage(QString chatId, QString messageId) override {
    const auto timeline = controller(chatId);
    const bool done = co_await timeline->deleteMessage(std::move(messageId));
    co_return done;
  }
  QCoro::Task<bool> cancelSend(QString chatId, QString messageId) override {
    const auto timeline = controller(chatId);
    const bool done = co_await timeline->cancelSend(std::move(messageId));
    co_return done;
  }
  QCoro::Task<bool> toggleReaction(QString chatId, QString messageId, QString emoji) override {
    const auto timeline = controller(chatId);
    const bool done = co_await timeline->toggleReaction(std::move(messageId), std::move(emoji));
    co_return done;
  }
  QCoro::Task<bool> forwardMessage(QString chatId, QString messageId, QString targetChatId) override {
    const auto timeline = controller(chatId);
    const bool done = co_await timeline->forwardMessage(std::move(messageId), std::move(targetChatId));
    co_return done;
  }

 private:
  // Looked up on each call and not stored, so the engine itself keeps no controller alive between
  // operations.
  std::shared_ptr<ChatTimelineController> controller(const QString& chatId) const {
    return _scope.read(chatTimelineProvider(chatId).controller());
  }
  std::shared_ptr<ChatCompositionController> composition() const {
    return _scope.read(chatCompositionProvider.controller());
  }

  state::ProviderScope& _scope;
};

// Both parameters are taken by value because the coroutine can outlast the caller's text.
// Exceptions are caught inside, since nobody awaits the task and a failure would otherwise go
// unnoticed.
QCoro::Task<void> writeText(std::shared_ptr<platform::Clipboard> clipboard, QString text) {
  try {
    co_await clipboard->setText(std::move(text));
  } catch (const std::exception& error) {
    ErrorReporter::report(error, QStringLiteral("message copy"));
  }
}

}  // namespace

std::shared_ptr<MessageActionEngine> messageActionEngine(state::ProviderScope& scope) {
  return std::make_shared<ProviderEngine>(scope);
}

void writeClipboardText(state::ProviderScope& scope, const QString& text) {
  // A QCoro task starts at once and keeps running after its Task object is dropped, so this
  // returns without waiting for a pending write.
  writeText(scope.read(platform::clipboardProvider), text);
}

}  // namespace velmo::chats
