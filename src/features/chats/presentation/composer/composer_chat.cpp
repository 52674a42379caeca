#include "features/chats/presentation/composer/composer_chat.h"

#include "core/session/client_session.h"
#include "core/state/provider_scope.h"
#include "features/chats/application/chat_composition_controller.h"
#include "features/chats/application/chat_providers.h"
#include "features/chats/application/chat_timeline_controller.h"

namespace velmo::chats {

namespace {

// The chat side of the running application: the providers of one chat id.
class ProviderComposerChat final : public ComposerChat {
 public:
  ProviderComposerChat(state::ProviderScope& scope, QString chatId) : _scope(scope), _chatId(std::move(chatId)) {}

  ChatComposition composition() const override {
    return _scope.read(chatCompositionProvider.controller())->read(_chatId);
  }
  ChatTimelineState timeline() const override { return _scope.read(chatTimelineProvider(_chatId)); }
  void updateFormatted(const FormattedMessageText& text) override {
    _scope.read(chatCompositionProvider.controller())->updateFormatted(_chatId, text);
  }
  void cancelContext() override { _scope.read(chatCompositionProvider.controller())->cancelContext(_chatId); }
  void clearSendFailure() override { _scope.read(chatTimelineProvider(_chatId).controller())->clearSendFailure(); }
  QCoro::Task<bool> sendDraft(ChatTimelineSender::LocalMessageCallback onLocalMessage) override {
    std::shared_ptr<ChatTimelineController> controller = _scope.read(chatTimelineProvider(_chatId).controller());
    return sendWith(std::move(controller), std::move(onLocalMessage));
  }
  const void* session() const override { return _scope.read(sessionControllerProvider).get(); }

 private:
  static QCoro::Task<bool> sendWith(std::shared_ptr<ChatTimelineController> controller,
                                    ChatTimelineSender::LocalMessageCallback onLocalMessage) {
    QCoro::Task<bool> sending = controller->sendDraft(std::move(onLocalMessage));
    co_return co_await std::move(sending);
  }

  state::ProviderScope& _scope;
  QString _chatId;
};

}  // namespace

std::unique_ptr<ComposerChat> providerComposerChat(state::ProviderScope& scope, QString chatId) {
  return std::make_unique<ProviderComposerChat>(scope, std::move(chatId));
}

}  // namespace velmo::chats
