#pragma once

#include "core/state/providers.h"
#include "features/chats/data/media/attachment_export_controller.h"
#include "features/chats/domain/attachment_repository.h"

#include <memory>

namespace velmo::chats {

// The attachment store of the signed-in account: a LocalAttachmentRepository over the vault of
// `storage::localVaultProvider`, rebuilt with it, so another account gets another store with its
// own index. Without a session every operation that needs the vault fails with the vault
// provider's error. "Now" comes from `platform::clockProvider`, the save dialog from
// `platform::fileDialogsProvider`.
extern const state::Provider<std::shared_ptr<AttachmentRepository>> attachmentRepositoryProvider;

// The export controller over the store of `attachmentRepositoryProvider`, rebuilt with it.
extern const state::Provider<std::shared_ptr<AttachmentExportController>> attachmentExportControllerProvider;

}  // namespace velmo::chats
