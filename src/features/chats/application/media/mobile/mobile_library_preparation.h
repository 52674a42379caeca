#pragma once

#include "features/chats/application/media/mobile/media_library.h"
#include "features/chats/application/media/staging/attachment_preparation_session.h"
#include "features/chats/data/media/attachment_import_errors.h"

#include <QCoroTask>
#include <QPointer>

#include <functional>
#include <map>
#include <memory>

namespace velmo::chats {

// Keeps the items that library picks staged in a preparation session in step with the selection
// in the library grid: each library item remembers the staged ids it produced, deselected items
// are taken out again, and the prepared items follow the selection order.
class MobileLibraryPreparation {
 public:
  // Imports one library item into the session and reports each staged id it produced. The
  // desktop build has none (its library lists nothing).
  using ImportLibraryItem = std::function<QCoro::Task<void>(
      LibraryMedia item, AttachmentImportCancellation cancellation, std::function<void(QString stagedId)> onStaged)>;

  MobileLibraryPreparation(std::shared_ptr<AttachmentPreparationSession> session,
                           AttachmentImportCancellation cancellation, ImportLibraryItem importItem = {});

  // Imports the selected items not prepared yet, in selection order, while neither the session
  // nor the preparation is cancelled; then puts the prepared items into selection order.
  QCoro::Task<void> prepare(QList<LibraryMedia> selection);
  // Removes from the session what deselected items produced, and the rest of an item one of
  // whose staged entries was removed elsewhere. Every removal is tried; their failures are thrown
  // together afterwards (AttachmentImportException of kind `cleanup`).
  QCoro::Task<void> reconcile(QList<LibraryMedia> selection);

  // The staged ids each prepared library item produced, in staging order.
  QStringList preparedIds(const QString& libraryId) const;

  struct State;

 private:
  std::shared_ptr<State> _state;
};

}  // namespace velmo::chats
