/*
 * Connects the chat engine to the shell's flush and chat presence services. Three small adapters
 * wrap the composition controller, the stored repository and the attachment repository behind the
 * flush interfaces, and the first override hands them out as one set of targets. Each adapter
 * shares ownership of what it wraps. The second override derives a single bool from the chat
 * catalog.
 */
#include "app/wiring/chat_flush_targets.h"

#include "core/services/chat_presence.h"
#include "core/services/workspace_flush.h"
#include "features/chats/application/chat_catalog_controller.h"
#include "features/chats/application/chat_composition_controller.h"
#include "features/chats/application/chat_providers.h"
#include "features/chats/data/media/attachment_repository_provider.h"
#include "features/chats/data/stored_chat_repository.h"

namespace velmo::app {
namespace {

class CompositionDrafts final : public services::DraftFlusher {
 public:
  explicit CompositionDrafts(std::shared_ptr<chats::ChatCompositionController> controller)
      : _controller(std::move(controller)) {}
  QCoro::Task<void> flushDrafts() override {
    auto controller = _controller;  // keeps the controller alive across the await
    co_await controller->flushDrafts();
  }

 private:
  std::shared_ptr<chats::ChatCompositionController> _controller;
};

class StoredWorkspace final : public services::StoredWorkspaceFlusher {
 public:
  explicit StoredWorkspace(std::shared_ptr<chats::StoredChatRepository> repository)
      : _repository(std::move(repository)) {}
  QCoro::Task<void> flush() override {
    // The local copy lives in the coroutine frame, so the repository survives even if this adapter
    // is destroyed while the flush is suspended.
    auto repository = _repository;
    co_await repository->flush();
  }
  QCoro::Task<void> withAssetReferences(services::AssetReferenceCollector collect) override {
    auto repository = _repository;
    // Converts the collector to the callback type the chats feature expects, before the await, so
    // that the named object stays in the coroutine frame until it is moved into the call.
    chats::AssetReferencesAction action = std::move(collect);
    co_await repository->withAssetReferences(std::move(action));
  }

 private:
  std::shared_ptr<chats::StoredChatRepository> _repository;
};

class StoredAssets final : public services::UnusedAssetCollector {
 public:
  explicit StoredAssets(std::shared_ptr<chats::AttachmentRepository> repository) : _repository(std::move(repository)) {}
  QCoro::Task<void> collectUnused(QSet<QString> referencedAssetIds) override {
    // Held across the await for the same reason as in the other adapters.
    auto repository = _repository;
    co_await repository->collectUnused(std::move(referencedAssetIds));
  }

 private:
  std::shared_ptr<chats::AttachmentRepository> _repository;
};

}  // namespace

state::Override chatWorkspaceFlushTargetsOverride() {
  return services::workspaceFlushTargetsProvider.overrideWith([](state::Ref& ref) {
    services::WorkspaceFlushTargets targets;
    // The cast gives null when the controller is of another type; the drafts target then stays
    // unset while the rest is still filled in.
    auto composition = std::dynamic_pointer_cast<chats::ChatCompositionController>(
        ref.read(chats::chatCompositionProvider.controller()));
    if (composition) targets.drafts = std::make_shared<CompositionDrafts>(std::move(composition));
    // Watched: a change of session replaces the repository, and the next flush must see the new one.
    auto stored = std::dynamic_pointer_cast<chats::StoredChatRepository>(ref.watch(chats::chatRepositoryProvider));
    // A repository that is not a stored one has nothing to write, so both the workspace and the
    // assets targets stay unset; a drafts target set above is still returned.
    if (!stored) return targets;
    targets.workspace = std::make_shared<StoredWorkspace>(std::move(stored));
    // The attachment store of the same account: the flush collects the assets that no stored
    // message or pending operation refers to.
    targets.assets = std::make_shared<StoredAssets>(ref.watch(chats::attachmentRepositoryProvider));
    return targets;
  });
}

state::Override hasChatsFromCatalogOverride() {
  return services::hasChatsProvider.overrideWith([](state::Ref& ref) {
    // The selector narrows the catalog state to one bool: 0 chats give false, 1 or 40 give true.
    return ref.watch(chats::chatCatalogProvider, [](const chats::ChatCatalogState& state) {
      return !state.chats().isEmpty();
    });
  });
}

}  // namespace velmo::app
