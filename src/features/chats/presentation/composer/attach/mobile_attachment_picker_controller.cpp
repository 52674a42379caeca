/*
 * Runs the phones' attachment sheet on top of a preparation session and a device library. The
 * library and the session both report through the one changed signal, after which the owner reads
 * the state again. The four imports differ only in the action they hand to runImport, which allows
 * one at a time, brings the session in line with the selection first and decides whether the
 * result completes the sheet. Every await may outlive the controller or its active state, so both
 * are checked again afterwards.
 */
#include "features/chats/presentation/composer/attach/mobile_attachment_picker_controller.h"

#include "features/chats/application/media/staging/attachment_import_failure_report.h"

namespace velmo::chats {

MobileAttachmentPickerController::MobileAttachmentPickerController(
    std::shared_ptr<AttachmentPreparationSession> session, std::shared_ptr<MediaLibrary> library,
    MobileLibraryPreparation::ImportLibraryItem importItem, QObject* parent)
    : QObject(parent),
      _session(std::move(session)),
      _library(std::make_unique<MobileMediaLibraryController>(std::move(library), [this] { return isActive(); })),
      _preparation(std::make_shared<MobileLibraryPreparation>(_session, _cancellation, std::move(importItem))) {
  connect(_library.get(), &MobileMediaLibraryController::changed, this, &MobileAttachmentPickerController::changed);
  connect(_session.get(), &AttachmentPreparationSession::changed, this, &MobileAttachmentPickerController::changed);
}

MobileAttachmentPickerController::~MobileAttachmentPickerController() { dispose(); }

bool MobileAttachmentPickerController::isActive() const {
  return !_disposed && !_completed && !_cancellation.isCancelled() && !_sourceChanged && !_session->isCancelled();
}

// Numbers follow the order of selecting: with a, b and c selected, b gives 2. Removing b moves c
// from 3 to 2.
int MobileAttachmentPickerController::selectionNumber(const QString& libraryId) const {
  for (qsizetype i = 0; i < _selected.size(); ++i) {
    if (_selected.at(i).id == libraryId) return int(i + 1);
  }
  return 0;
}

QCoro::Task<void> MobileAttachmentPickerController::requestAccess() {
  if (busy() || !isActive()) co_return;
  _importFailed = false;
  co_await _library->requestAccess();
}

QCoro::Task<void> MobileAttachmentPickerController::loadMore() {
  if (busy() || !isActive()) co_return;
  co_await _library->loadMore();
}

void MobileAttachmentPickerController::toggle(const LibraryMedia& item) {
  // The selection stays fixed while an import or a library load runs.
  if (busy() || !isActive()) return;
  const int number = selectionNumber(item.id);
  if (number > 0) {
    _selected.removeAt(number - 1);
  } else {
    _selected.append(item);
  }
  emit changed();
}

// Gives a value only when the action produced one and the controller is still active. Refusal,
// failure, cancellation and an action without a result all end in nullopt; failed() tells a
// failure apart.
QCoro::Task<std::optional<bool>> MobileAttachmentPickerController::runImport(Action action) {
  if (busy() || !isActive()) co_return std::nullopt;
  const QPointer<MobileAttachmentPickerController> self(this);
  _importing = true;
  _importFailed = false;
  emit changed();
  // Local copies, because the controller may be destroyed during an await while the preparation
  // still needs them.
  const std::shared_ptr<MobileLibraryPreparation> preparation = _preparation;
  const QList<LibraryMedia> selection = _selected;
  std::optional<bool> result;
  try {
    // Reconciling comes before every action, file dialog and clipboard included, and with an empty
    // selection too.
    co_await preparation->reconcile(selection);
    if (self && self->isActive()) {
      const std::optional<bool> produced = co_await action();
      if (self && self->isActive() && produced) {
        // Set before changed is emitted, so that listeners already see the sheet completed and no
        // second import can start.
        self->_completed = true;
        result = produced;
      }
    }
  } catch (...) {
    // The error is reported even when the controller is gone or inactive; only the notice in the
    // sheet depends on it being active.
    reportAttachmentImportCleanup(std::current_exception());
    if (self && self->isActive()) {
      self->_importFailed = true;
      self->_sizeLimitFailed = isAttachmentSizeError(std::current_exception());
    }
  }
  if (!self) co_return std::nullopt;
  // Cleared for an inactive controller as well, otherwise busy() would stay true.
  self->_importing = false;
  emit self->changed();
  co_return result;
}

QCoro::Task<std::optional<bool>> MobileAttachmentPickerController::importSelected() {
  const std::shared_ptr<MobileLibraryPreparation> preparation = _preparation;
  const QList<LibraryMedia> selection = _selected;
  // The action captures shared pointers and copies instead of this, so it can finish after the
  // controller is gone. runImport holds the closure in its own frame until the action ends, which
  // a coroutine lambda needs for its captures.
  Action action = [preparation, selection]() -> QCoro::Task<std::optional<bool>> {
    co_await preparation->prepare(selection);
    co_return true;
  };
  co_return co_await runImport(std::move(action));
}

QCoro::Task<std::optional<bool>> MobileAttachmentPickerController::chooseFiles() {
  const std::shared_ptr<AttachmentPreparationSession> session = _session;
  Action action = [session]() -> QCoro::Task<std::optional<bool>> {
    const bool chosen = co_await session->chooseFiles(AttachmentPickFilter::all);
    // A dialog closed without a choice gives false, which is still a result and completes the
    // sheet.
    co_return chosen;
  };
  co_return co_await runImport(std::move(action));
}

QCoro::Task<std::optional<bool>> MobileAttachmentPickerController::chooseMusic() {
  const std::shared_ptr<AttachmentPreparationSession> session = _session;
  Action action = [session]() -> QCoro::Task<std::optional<bool>> {
    const bool chosen = co_await session->chooseFiles(AttachmentPickFilter::audio);
    co_return chosen;
  };
  co_return co_await runImport(std::move(action));
}

QCoro::Task<std::optional<bool>> MobileAttachmentPickerController::paste() {
  const std::shared_ptr<AttachmentPreparationSession> session = _session;
  Action action = [session]() -> QCoro::Task<std::optional<bool>> {
    const bool held = co_await session->appendClipboard();
    // False would complete the sheet, so an empty clipboard is turned into nullopt.
    co_return held ? std::optional<bool>(true) : std::nullopt;
  };
  co_return co_await runImport(std::move(action));
}

void MobileAttachmentPickerController::cancel() {
  _completed = true;
  _cancellation.cancel();
  if (!_disposed) emit changed();
}

void MobileAttachmentPickerController::dismissForSourceChange() {
  // Must precede cancel(), whose changed signal makes listeners ask shouldDismiss().
  _sourceChanged = true;
  cancel();
}

void MobileAttachmentPickerController::dispose() {
  if (_disposed) return;
  _disposed = true;
  _cancellation.cancel();
  // Both sources are disconnected before the library is disposed, so nothing it emits then is
  // passed on. The session itself is not cancelled here; it belongs to the run.
  disconnect(_session.get(), nullptr, this, nullptr);
  disconnect(_library.get(), nullptr, this, nullptr);
  _library->dispose();
}

}  // namespace velmo::chats

#include "moc_mobile_attachment_picker_controller.cpp"
