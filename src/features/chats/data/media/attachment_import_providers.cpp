/*
 * Wires the import pieces together as kept providers. The picker and the clipboard both get their
 * inputs from one provider, so they work over the same factory, and that provider's dispose hook
 * starts the factory's disposal. The importer receives its metadata reader wrapped in a function,
 * and that reader has preview files separate from those of the preview provider.
 */
#include "features/chats/data/media/attachment_import_providers.h"

#include "core/platform/platform_providers.h"
#include "core/storage/storage_providers.h"
#include "features/chats/data/media/media_metadata_reader.h"

namespace velmo::chats {
namespace {

// The dispose hook does not await this task, so a failure has to be caught and reported here or
// nobody would learn of it. The parameter keeps the inputs alive until their disposal has ended.
QCoro::Task<void> disposeInputs(std::shared_ptr<PlatformAttachmentInputs> inputs) {
  try {
    co_await inputs->dispose();
  } catch (...) {
    ErrorReporter::report(std::current_exception(), QStringLiteral("attachment inputs disposal"));
  }
}

std::shared_ptr<MediaPreviewFiles> temporaryPreviewFiles(state::Ref& ref) {
  const std::shared_ptr<const platform::AppDirectories> directories = ref.read(storage::appDirectoriesProvider);
  // The directory is passed as a function that asks for it when called, and the captured pointer
  // keeps the directories object alive for that. Each call of this helper makes a separate object.
  return std::make_shared<TemporaryMediaPreviewFiles>([directories] { return directories->temporaryDirectory(); },
                                                      ref.read(platform::clockProvider));
}

}  // namespace

const state::Provider<std::shared_ptr<PlatformAttachmentInputs>> platformAttachmentInputsProvider{
    state::Lifetime::kept, [](state::Ref& ref) {
      auto inputs = std::make_shared<PlatformAttachmentInputs>();
      // The hook holds its own reference, so the inputs still exist when it runs, even if all
      // users have let go.
      ref.onDispose([inputs] { disposeInputs(inputs); });
      return inputs;
    }};

const state::Provider<std::shared_ptr<AttachmentPicker>> attachmentPickerProvider{
    state::Lifetime::kept, [](state::Ref& ref) -> std::shared_ptr<AttachmentPicker> {
      return std::make_shared<FastAttachmentPicker>(
          ref.watch(platformAttachmentInputsProvider),
          FastAttachmentPicker::dialogPicker(ref.read(platform::fileDialogsProvider)));
    }};

const state::Provider<std::shared_ptr<AttachmentClipboard>> attachmentClipboardProvider{
    state::Lifetime::kept, [](state::Ref& ref) -> std::shared_ptr<AttachmentClipboard> {
      const std::shared_ptr<const platform::AppDirectories> directories = ref.read(storage::appDirectoriesProvider);
      return std::make_shared<PlatformAttachmentClipboard>(ref.watch(platformAttachmentInputsProvider),
                                                           ref.read(platform::clipboardProvider),
                                                           [directories] { return directories->temporaryDirectory(); });
    }};

const state::Provider<std::shared_ptr<MediaPreviewFiles>> mediaPreviewFilesProvider{
    state::Lifetime::kept, [](state::Ref& ref) { return temporaryPreviewFiles(ref); }};

const state::Provider<std::shared_ptr<const AttachmentImporter>> attachmentImporterProvider{
    state::Lifetime::kept, [](state::Ref& ref) -> std::shared_ptr<const AttachmentImporter> {
      // The probe player is handed over as a factory; no player is created here.
      auto reader = std::make_shared<const MediaMetadataReader>(temporaryPreviewFiles(ref), createMpvProbePlayer,
                                                                ref.read(platform::timerServiceProvider));
      // Capturing the reader ties its lifetime to the importer, which keeps this function. The
      // arguments are moved through, so the file's bytes are not duplicated on the way.
      DescribeAttachment describe = [reader](QString name, QByteArray bytes, AttachmentInputMetadata metadata) {
        return reader->describeInput(std::move(name), std::move(bytes), std::move(metadata));
      };
      return std::make_shared<const AttachmentImporter>(AttachmentImportLimits{}, std::move(describe));
    }};

}  // namespace velmo::chats
