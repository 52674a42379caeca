/*
 * Wires the attachment store and its export controller as kept providers, each built from what it
 * watches: the store from the pending vault, the controller from the store.
 */
#include "features/chats/data/media/attachment_repository_provider.h"

#include "core/platform/platform_providers.h"
#include "core/storage/storage_providers.h"
#include "features/chats/data/media/local_attachment_repository.h"

namespace velmo::chats {

const state::Provider<std::shared_ptr<AttachmentRepository>> attachmentRepositoryProvider{
    state::Lifetime::kept, [](state::Ref& ref) -> std::shared_ptr<AttachmentRepository> {
      // Not awaited here: the repository awaits the vault when an operation needs it.
      const storage::PendingVault vault = ref.watch(storage::localVaultProvider.future());
      // The clock and the dialogs are read, not watched, so only the vault causes a new store to
      // be built and the old one's state to be given up.
      return std::make_shared<LocalAttachmentRepository>(vault, ref.read(platform::clockProvider),
                                                         ref.read(platform::fileDialogsProvider));
    }};

const state::Provider<std::shared_ptr<AttachmentExportController>> attachmentExportControllerProvider{
    state::Lifetime::kept, [](state::Ref& ref) -> std::shared_ptr<AttachmentExportController> {
      return std::make_shared<AttachmentExportController>(ref.watch(attachmentRepositoryProvider));
    }};

}  // namespace velmo::chats
