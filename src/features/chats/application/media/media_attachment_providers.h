#pragma once

#include "core/state/provider.h"
#include "features/chats/data/media/attachment_export_controller.h"
#include "features/chats/domain/attachment_repository.h"

#include <memory>

namespace velmo::chats::media {

// The signed-in account's attachment store as the media views see it: another account brings
// another one, which tells a view that what it showed or played belongs to the old one.
extern const state::Provider<std::shared_ptr<AttachmentRepository>> mediaAttachmentStoreProvider;

// Saves copies of that store's attachments, one export per asset at a time; rebuilt with the store,
// so a request kept across an account change can tell it is stale.
extern const state::Provider<std::shared_ptr<AttachmentExportController>> mediaAttachmentExportProvider;

}  // namespace velmo::chats::media
