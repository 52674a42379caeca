#pragma once

#include "core/state/providers.h"
#include "features/chats/data/media/attachment_importer.h"
#include "features/chats/data/media/attachment_inputs.h"
#include "features/chats/data/media/attachment_sources.h"
#include "features/chats/data/media/media_preview_files.h"

#include <memory>

namespace velmo::chats {

// The factory of platform inputs; disposing the provider disposes it (a failure is reported).
extern const state::Provider<std::shared_ptr<PlatformAttachmentInputs>> platformAttachmentInputsProvider;
// The open dialog for several files (`platform::fileDialogsProvider`) over those inputs.
extern const state::Provider<std::shared_ptr<AttachmentPicker>> attachmentPickerProvider;
// The clipboard (`platform::clipboardProvider`) over those inputs; its image files go to the
// temporary directory of `storage::appDirectoriesProvider`.
extern const state::Provider<std::shared_ptr<AttachmentClipboard>> attachmentClipboardProvider;
// Preview files in the temporary directory, swept after 24 hours.
extern const state::Provider<std::shared_ptr<MediaPreviewFiles>> mediaPreviewFilesProvider;
// The importer with the standard limits, describing through a MediaMetadataReader with its own
// preview files and the hardened probe player; timers from `platform::timerServiceProvider`.
extern const state::Provider<std::shared_ptr<const AttachmentImporter>> attachmentImporterProvider;

}  // namespace velmo::chats
