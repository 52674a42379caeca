#pragma once

#include "features/chats/application/chat_composition.h"
#include "core/state/provider.h"
#include "features/chats/application/media/mobile/media_library.h"
#include "features/chats/application/media/staging/attachment_preparation_session.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace velmo::state {
class ProviderScope;
}

namespace velmo::chats {

// What a composer's attachment runs need of the application: a new preparation session over the
// account's attachment store, the signed-in session (compared by identity), the chat's
// composition, and the discarding of optimistic messages a run did not send.
class ComposerAttachmentEnvironment {
 public:
  virtual ~ComposerAttachmentEnvironment() = default;
  virtual std::shared_ptr<AttachmentPreparationSession> createSession() = 0;
  virtual const void* session() const = 0;
  virtual ChatComposition composition(const QString& chatId) const = 0;
  virtual void clearIfUnchanged(const QString& chatId, int revision) = 0;
  virtual void discardPreparedMessages(const QString& chatId, const QList<QString>& stagedIds) = 0;
};

// The environment of the running application: the providers of `scope`, which outlives it.
std::unique_ptr<ComposerAttachmentEnvironment> providerAttachmentEnvironment(state::ProviderScope& scope);

// What the preview dialog is opened with: the composer it opens over (an object of its QML
// scene), the chat, its composer's text as the first caption, the run's session and the reply the
// composer holds.
struct AttachmentPreviewRequest {
  QPointer<QObject> context;
  QString chatId;
  FormattedMessageText caption;
  std::shared_ptr<AttachmentPreparationSession> session;
  std::optional<MessageQuote> replyTo;
};

// Opens the attachment preview and completes with whether the attachments were sent.
using AttachmentPreviewOpener = std::function<QCoro::Task<bool>(AttachmentPreviewRequest request)>;

// On phones: opens the attachment sheet over the session; true when it closed with staged items.
using MobileAttachmentChooser = std::function<QCoro::Task<bool>(std::shared_ptr<AttachmentPreparationSession> session)>;

// An opener the application provides in place of the preview dialog of the composer's scene
// (which the composer uses when this one is empty, as it is by default).
extern const state::Provider<AttachmentPreviewOpener> attachmentPreviewOpenerProvider;
// The device media library of the signed-in account: a new one for every sign-in, which closes an
// attachment sheet that showed the one before. This build's library grants no access.
extern const state::Provider<std::shared_ptr<MediaLibrary>> mediaLibraryProvider;
// The phones' attachment sheet in place of the one of the composer's scene (which the composer
// uses when this one is empty, as it is by default).
extern const state::Provider<MobileAttachmentChooser> mobileAttachmentChooserProvider;

}  // namespace velmo::chats
