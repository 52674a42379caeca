#pragma once

#include "core/state/provider.h"
#include "core/state/provider_scope.h"
#include "features/chats/application/media/staging/attachment_controller.h"
#include "features/chats/application/media/staging/attachment_import_controller.h"

#include <memory>

namespace velmo::chats {

// The factory of preparation sessions for the signed-in account, over the platform picker and
// clipboard and the standard importer. Another account, picker, clipboard or importer makes a
// new controller; the old one closes its open sessions (a failure is reported).
extern const state::Provider<std::shared_ptr<AttachmentImportController>> attachmentImportControllerProvider;

// The attachment senders of the signed-in account over its attachment store and chat
// repository: prepared messages go through the chat's timeline, and commits refresh the
// timeline, the chat's shared media where it is open, and the chat list. A new store or chat
// repository makes a new controller; the old one's sends stop before their next message.
extern const state::Provider<std::shared_ptr<AttachmentController>> attachmentControllerProvider;

// A new preparation session of the signed-in account, over its attachment store.
std::shared_ptr<AttachmentPreparationSession> createAccountPreparationSession(state::ProviderScope& scope);

}  // namespace velmo::chats
