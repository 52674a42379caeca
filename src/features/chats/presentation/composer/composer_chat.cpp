/*
 * Connects the ComposerChat interface to the application's providers for one chat id. Each call
 * reads its provider from the scope anew, so the object holds nothing but the scope and the id.
 * The two sends fetch their controller first and pass it as a shared pointer to a static
 * coroutine, which from then on does without this object.
 */
#include "features/chats/presentation/composer/composer_chat.h"

#include "core/session/client_session.h"
#include "core/state/provider_scope.h"
#include "features/chats/application/chat_composition_controller.h"
#include "features/chats/application/chat_providers.h"
#include "features/chats/application/chat_timeline_controller.h"
#include "features/chats/application/media/staging/attachment_staging_providers.h"

namespace velmo::chats {

namespace {

// The chat side of the running application: the providers of one chat id.
class ProviderComposerChat final : public ComposerChat {
 public:
  ProviderComposerChat(state::ProviderScope& scope, QString chatId) : _scope(scope), _chatId(std::move(chatId)) {}

  ChatComposition composition() const override {
    // One controller serves the compositions and takes the chat id with the call, whereas the
    // timeline below has a provider for each chat id.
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
  QCoro::Task<void> sendVoiceDraft(std::shared_ptr<const AttachmentDraft> draft,
                                   std::optional<MessageQuote> replyTo) override {
    std::shared_ptr<AttachmentController> attachments = _scope.read(attachmentControllerProvider);
    return sendVoiceWith(std::move(attachments), _chatId, std::move(draft), std::move(replyTo));
  }
  void clearIfUnchanged(int revision) override {
    _scope.read(chatCompositionProvider.controller())->clearIfUnchanged(_chatId, revision);
  }
  // The pointer serves as an identity to compare, not as an object to use, hence the untyped
  // result.
  const void* session() const override { return _scope.read(sessionControllerProvider).get(); }

 private:
  // Keeps the sender alive on its own: the composer may go while the upload runs.
  static QCoro::Task<void> sendVoiceWith(std::shared_ptr<AttachmentController> attachments, QString chatId,
                                         std::shared_ptr<const AttachmentDraft> draft,
                                         std::optional<MessageQuote> replyTo) {
    // The list of one holds the caller's pointer and not a copy of the draft, so that sending the
    // same object again counts as the same message. The voice note goes out with an empty text.
    QList<AttachmentDraftPtr> drafts{std::move(draft)};
    QCoro::Task<void> sending =
        attachments->send(std::move(chatId), std::move(drafts), FormattedMessageText{}, std::move(replyTo));
    co_await std::move(sending);
  }

  // Static, so there is no `this` to outlive: the controller parameter lives in the coroutine's
  // frame until the send ends, even if the chat object is destroyed during the await.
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
