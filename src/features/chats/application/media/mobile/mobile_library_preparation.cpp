/*
 * Stages selected library items in an attachment session and keeps the two in step. prepare
 * imports what is not staged yet and then applies the selection order; reconcile removes what was
 * deselected or has lost a staged part. Both work from progress, held in a shared State that a
 * running coroutine keeps alive.
 */
#include "features/chats/application/media/mobile/mobile_library_preparation.h"

#include "features/chats/data/media/attachment_importer.h"

#include <QSet>

namespace velmo::chats {

struct MobileLibraryPreparation::State {
  std::shared_ptr<AttachmentPreparationSession> session;
  AttachmentImportCancellation cancellation;
  ImportLibraryItem importItem;
  // Library item id → the staged ids it produced, in staging order.
  std::map<QString, QStringList> progress;

  bool canContinue() const { return !cancellation.isCancelled() && !session->isCancelled(); }

  QStringList stagedIds() const {
    QStringList ids;
    for (const StagedAttachment& item : session->items()) ids << item.id;
    return ids;
  }

  // The prepared items take the places they already hold, in selection order; everything added
  // otherwise stays where it is.
  void restoreSelectionOrder(const QList<LibraryMedia>& selection) {
    QStringList current = stagedIds();
    const QSet<QString> staged(current.begin(), current.end());
    QStringList prepared;
    for (const LibraryMedia& item : selection) {
      const auto found = progress.find(item.id);
      if (found == progress.end()) continue;
      for (const QString& id : found->second) {
        // An id no longer staged holds no place in current, so it must not claim one.
        if (staged.contains(id)) prepared << id;
      }
    }
    const QSet<QString> preparedSet(prepared.begin(), prepared.end());
    QStringList target;
    qsizetype next = 0;
    // Prepared ids refill only the places prepared ids held. With current [a, x, b], selection
    // order b, a and x added otherwise, target becomes [b, x, a].
    for (const QString& id : current) target << (preparedSet.contains(id) ? prepared.at(next++) : id);
    for (qsizetype k = 0; k < target.size(); ++k) {
      // Places before k are final, so the search starts at k, and current repeats each session
      // move to keep later indexes right. The example moves 2 to 0, giving [b, a, x], then 2 to 1,
      // giving [b, x, a].
      const qsizetype from = current.indexOf(target.at(k), k);
      if (from < 0 || from == k) continue;
      session->move(int(from), int(k));
      current.move(from, k);
    }
  }
};

MobileLibraryPreparation::MobileLibraryPreparation(std::shared_ptr<AttachmentPreparationSession> session,
                                                   AttachmentImportCancellation cancellation,
                                                   ImportLibraryItem importItem)
    : _state(std::make_shared<State>()) {
  _state->session = std::move(session);
  _state->cancellation = std::move(cancellation);
  _state->importItem = std::move(importItem);
}

QStringList MobileLibraryPreparation::preparedIds(const QString& libraryId) const {
  const auto found = _state->progress.find(libraryId);
  return found == _state->progress.end() ? QStringList() : found->second;
}

QCoro::Task<void> MobileLibraryPreparation::prepare(QList<LibraryMedia> selection) {
  const std::shared_ptr<State> state = _state;
  for (const LibraryMedia& item : selection) {
    if (!state->canContinue()) break;
    // An item prepared by an earlier call is already staged.
    if (state->progress.contains(item.id) || !state->importItem) continue;
    const QString libraryId = item.id;
    // Recorded as each id arrives, so an import that stops partway still leaves its staged ids
    // where reconcile can find them.
    auto onStaged = [state, libraryId](QString stagedId) { state->progress[libraryId] << std::move(stagedId); };
    co_await state->importItem(item, state->cancellation, std::move(onStaged));
  }
  if (state->canContinue()) state->restoreSelectionOrder(selection);
}

QCoro::Task<void> MobileLibraryPreparation::reconcile(QList<LibraryMedia> selection) {
  const std::shared_ptr<State> state = _state;
  QSet<QString> selected;
  for (const LibraryMedia& item : selection) selected.insert(item.id);
  QStringList stale;
  {
    const QStringList stagedList = state->stagedIds();
    const QSet<QString> staged(stagedList.begin(), stagedList.end());
    for (const auto& [libraryId, ids] : state->progress) {
      // One missing part makes the whole item stale: with staged ids p and q, losing q removes p
      // as well, and a later prepare can import the item afresh.
      bool removedElsewhere = false;
      for (const QString& id : ids) removedElsewhere = removedElsewhere || !staged.contains(id);
      if (!selected.contains(libraryId) || removedElsewhere) stale << libraryId;
    }
  }
  AttachmentImportErrors errors;
  for (const QString& libraryId : stale) {
    // A copy, since progress may change while a removal is suspended.
    const QStringList ids = state->progress[libraryId];
    for (const QString& id : ids) {
      try {
        co_await state->session->remove(id);
      } catch (...) {
        errors.recordCleanupFailure(std::current_exception());
      }
    }
    // The session is asked again because a removal may have failed. An id still staged stays on
    // record, so a later reconcile tries it again while the item is deselected.
    const QStringList stagedList = state->stagedIds();
    QStringList left;
    for (const QString& id : ids) {
      if (stagedList.contains(id)) left << id;
    }
    if (left.isEmpty()) {
      state->progress.erase(libraryId);
    } else {
      state->progress[libraryId] = left;
    }
  }
  // Failures surface only here, after every stale item has had its turn.
  errors.throwIfFailed(state->cancellation.isCancelled());
}

}  // namespace velmo::chats
