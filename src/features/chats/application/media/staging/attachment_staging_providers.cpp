/*
 * Connects the attachment controllers to the provider system and to the chat they send into. The
 * import controller is rebuilt per account and closes its sessions when it is dropped, while the
 * attachment controller reaches timelines, shared media and the chat list through callbacks that
 * hold a copied ref. createAccountPreparationSession joins the current import controller with the
 * current attachment repository. The refresh coroutine checks after a wait that its ref is still
 * mounted before it reads through it again.
 */
#include "features/chats/application/media/staging/attachment_staging_providers.h"

#include "core/errors/errors.h"
#include "core/session/client_session.h"
#include "features/chats/application/chat_providers.h"
#include "features/chats/application/chat_services.h"
#include "features/chats/data/media/attachment_import_providers.h"
#include "features/chats/data/media/attachment_repository_provider.h"

namespace velmo::chats {
namespace {

// Holds the controller by value, so it lives until its sessions are closed even though the
// provider has let go of it. The caller does not await this task, so a failure has to be reported
// here or it would be lost.
QCoro::Task<void> closeSessionsOf(std::shared_ptr<AttachmentImportController> controller) {
  try {
    co_await controller->closePreparedSessions();
  } catch (...) {
    ErrorReporter::report(std::current_exception(), QStringLiteral("closing attachment sessions"));
  }
}

QCoro::Task<ChatMessagePtr> submitToTimeline(state::Ref ref, QString chatId, PreparedAttachmentMessage message) {
  // The local pointer keeps the timeline controller alive while the submission is suspended.
  const std::shared_ptr<ChatTimelineController> timeline = ref.read(chatTimelineProvider(chatId).controller());
  QCoro::Task<ChatMessagePtr> submitting = timeline->submitPreparedAttachment(std::move(message));
  co_return co_await std::move(submitting);
}

// The timeline, then the shared media (only where a list is open), then the chat list.
QCoro::Task<void> refreshChat(state::Ref ref, QString chatId) {
  const std::shared_ptr<ChatTimelineController> timeline = ref.read(chatTimelineProvider(chatId).controller());
  co_await timeline->refresh();
  // The ref may have been disposed during the refresh, and the remaining steps read through it.
  if (!ref.mounted()) co_return;
  if (ref.exists(sharedMediaProvider(chatId))) {
    const std::shared_ptr<SharedMediaController> media = ref.read(sharedMediaProvider(chatId).controller());
    co_await media->refresh();
    if (!ref.mounted()) co_return;
  }
  const std::shared_ptr<ChatCatalogController> catalog = ref.read(chatCatalogProvider.controller());
  co_await catalog->refresh();
}

}  // namespace

const state::Provider<std::shared_ptr<AttachmentImportController>> attachmentImportControllerProvider{
    state::Lifetime::kept, [](state::Ref& ref) {
      // Watched only for its effect: the selector narrows the session to its account id, so a
      // session change that keeps the id does not rebuild the controller and close its open
      // sessions.
      ref.watch(sessionControllerProvider,
                [](const ClientSessionPtr& session) { return session ? session->accountId() : QString(); });
      auto controller = std::make_shared<AttachmentImportController>(
          ref.watch(attachmentPickerProvider), ref.watch(attachmentClipboardProvider),
          ref.watch(attachmentImporterProvider), ref.read(chatClockProvider));
      // The captured pointer keeps the controller available until disposal, where closing starts
      // and goes on without being awaited.
      ref.onDispose([controller] { closeSessionsOf(controller); });
      return controller;
    }};

const state::Provider<std::shared_ptr<AttachmentController>> attachmentControllerProvider{
    state::Lifetime::kept, [](state::Ref& ref) {
      std::shared_ptr<AttachmentRepository> attachments = ref.watch(attachmentRepositoryProvider);
      std::shared_ptr<ChatRepository> chats = ref.watch(chatRepositoryProvider);
      // Belongs to this one build: a controller left over from an earlier build sees isActive turn
      // false, which stops its sends.
      const state::BuildToken build = ref.token();
      // A copy, because the callbacks run long after the build function's reference parameter has
      // gone.
      const state::Ref scope = ref;
      AttachmentController::Callbacks callbacks;
      callbacks.isActive = [build] { return build.isCurrent(); };
      callbacks.submit = [scope](QString chatId, PreparedAttachmentMessage message) {
        return submitToTimeline(scope, std::move(chatId), std::move(message));
      };
      callbacks.discard = [scope](QString chatId, QList<QString> stagedIds) {
        // The timeline is looked up by chat at each call, so one controller serves many chats
        // without holding on to their timelines.
        scope.read(chatTimelineProvider(chatId).controller())->discardPreparedAttachments(std::move(stagedIds));
      };
      callbacks.refresh = [scope](QString chatId) { return refreshChat(scope, std::move(chatId)); };
      return std::make_shared<AttachmentController>(std::move(attachments), std::move(chats), std::move(callbacks),
                                                    ref.read(chatClockProvider));
    }};

std::shared_ptr<AttachmentPreparationSession> createAccountPreparationSession(state::ProviderScope& scope) {
  const std::shared_ptr<AttachmentImportController> imports = scope.read(attachmentImportControllerProvider);
  return imports->createSession(scope.read(attachmentRepositoryProvider));
}

}  // namespace velmo::chats
