/*
 * Backs the composer's attachment runs with the application's providers. Each call on the
 * environment reads its provider from the scope anew, so a run works with what the scope holds at
 * that moment, not with what it held when the run began. The opener and chooser providers yield
 * empty functions by default, while the media library is tied to the signed-in session.
 */
#include "features/chats/presentation/composer/attach/composer_attachment_environment.h"

#include "core/session/client_session.h"
#include "core/state/provider_scope.h"
#include "core/state/ref.h"
#include "features/chats/application/chat_composition_controller.h"
#include "features/chats/application/chat_providers.h"
#include "features/chats/application/media/staging/attachment_controller.h"
#include "features/chats/application/media/staging/attachment_import_controller.h"
#include "features/chats/application/media/staging/attachment_staging_providers.h"

namespace velmo::chats {

namespace {

class ProviderAttachmentEnvironment final : public ComposerAttachmentEnvironment {
 public:
  explicit ProviderAttachmentEnvironment(state::ProviderScope& scope) : _scope(scope) {}

  std::shared_ptr<AttachmentPreparationSession> createSession() override {
    return createAccountPreparationSession(_scope);
  }
  // The bare address is for comparing identities: it keeps nothing alive, so a caller must not
  // dereference it.
  const void* session() const override { return _scope.read(sessionControllerProvider).get(); }
  ChatComposition composition(const QString& chatId) const override {
    return _scope.read(chatCompositionProvider.controller())->read(chatId);
  }
  void clearIfUnchanged(const QString& chatId, int revision) override {
    _scope.read(chatCompositionProvider.controller())->clearIfUnchanged(chatId, revision);
  }
  void discardPreparedMessages(const QString& chatId, const QList<QString>& stagedIds) override {
    _scope.read(attachmentControllerProvider)->discardPreparedMessages(chatId, stagedIds);
  }

 private:
  state::ProviderScope& _scope;
};

}  // namespace

// An empty std::function tests false and throws when called, so a reader has to test it before
// calling.
const state::Provider<AttachmentPreviewOpener> attachmentPreviewOpenerProvider{
    state::Lifetime::kept, [](state::Ref&) -> AttachmentPreviewOpener { return {}; }};

const state::Provider<MobileAttachmentChooser> mobileAttachmentChooserProvider{
    state::Lifetime::kept, [](state::Ref&) -> MobileAttachmentChooser { return {}; }};

const state::Provider<std::shared_ptr<MediaLibrary>> mediaLibraryProvider{
    state::Lifetime::kept, [](state::Ref& ref) -> std::shared_ptr<MediaLibrary> {
      // The value is not used; watching it makes the provider rebuild when the session changes.
      // Without this line one library would be kept across accounts.
      ref.watch(sessionControllerProvider);
      return std::make_shared<PlatformMediaLibrary>();
    }};

std::unique_ptr<ComposerAttachmentEnvironment> providerAttachmentEnvironment(state::ProviderScope& scope) {
  return std::make_unique<ProviderAttachmentEnvironment>(scope);
}

}  // namespace velmo::chats
