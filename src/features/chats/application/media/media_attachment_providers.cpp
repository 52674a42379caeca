/*
 * Passes the data layer's attachment store and export controller on, unchanged, as the two
 * providers the media views use.
 */
#include "features/chats/application/media/media_attachment_providers.h"

#include "core/state/ref.h"
#include "features/chats/data/media/attachment_repository_provider.h"

namespace velmo::chats::media {

// Watches its source, so a replaced store reaches the users of this provider.
const state::Provider<std::shared_ptr<AttachmentRepository>> mediaAttachmentStoreProvider{
    state::Lifetime::kept,
    [](state::Ref& ref) -> std::shared_ptr<AttachmentRepository> { return ref.watch(attachmentRepositoryProvider); }};

const state::Provider<std::shared_ptr<AttachmentExportController>> mediaAttachmentExportProvider{
    state::Lifetime::kept, [](state::Ref& ref) -> std::shared_ptr<AttachmentExportController> {
      return ref.watch(attachmentExportControllerProvider);
    }};

}  // namespace velmo::chats::media
