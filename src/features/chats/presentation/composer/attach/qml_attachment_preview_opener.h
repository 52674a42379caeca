#pragma once

// The composer's ways into the preview dialog and the phones' attachment sheet of its QML scene:
// it hands the request to an AttachmentPreviewOpener (a MobileAttachmentSheetOpener) object and
// completes when the promise it gives settles.

#include "features/chats/presentation/composer/attach/composer_attachment_environment.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

namespace velmo::chats {

// Calls `opener`'s previewAttachments over `request.context` and completes with true only when the
// dialog sent the items (false when it closed itself or was dismissed, or when there is no opener
// or no engine). Fails with StateError when the opener goes before the dialog settles.
QCoro::Task<bool> previewThroughQml(QPointer<QObject> opener, AttachmentPreviewRequest request);

// Calls `opener`'s chooseMobilePreparedAttachments (the phones' sheet) over `context` and completes
// with true only when the sheet closed with something staged.
QCoro::Task<bool> chooseThroughQml(QPointer<QObject> opener, QPointer<QObject> context,
                                   std::shared_ptr<AttachmentPreparationSession> session);

}  // namespace velmo::chats
