/*
 * Runs one attachment session by joining an importer, a staging area and a list model. Picks and
 * pastes go through capture into the importer, which stores drafts through the staging area; both
 * report back to notify, which refreshes the model and then emits the signal. Cancellation and a
 * running send close the same gate for every change. Closing cancels first, then drains the
 * imports and the send before releasing the items, and works on copies so that it can finish after
 * the session is destroyed.
 */
#include "features/chats/application/media/staging/attachment_preparation_session.h"

#include "core/errors/errors.h"
#include "features/chats/data/media/attachment_import_errors.h"

#include <QPointer>

#include <utility>

namespace velmo::chats {
namespace {

// The close runs on copies of the session's handles: the session may be gone before it ends.
QCoro::Task<void> closeSession(AttachmentPreparationImporter imports, AttachmentStagingArea staging,
                               async::SharedFuture<void> send, std::function<void()> onClosed) {
  // The order matters: releasing before the imports and the send have ended could take away assets
  // they still use. A failed send is swallowed here because runSend passes it to its own caller,
  // and it must not prevent the release. A release failure is held back until the callback has
  // run.
  std::exception_ptr failure;
  try {
    // Cancelled imports end quickly; what they still store is released by the staging area.
    const async::SharedFuture<void> tail = imports.tail();
    co_await tail;
    if (send.isValid()) {
      try {
        co_await send;
      } catch (...) {
      }
    }
    co_await staging.releaseAll();
  } catch (...) {
    failure = std::current_exception();
  }
  if (onClosed) onClosed();
  if (failure) std::rethrow_exception(failure);
}

// dispose drops the returned task, so the failure has to be caught and reported here.
QCoro::Task<void> reportCloseFailure(async::SharedFuture<void> closed) {
  try {
    co_await closed;
  } catch (...) {
    reportAttachmentCleanupFailure(std::current_exception());
  }
}

// A synchronous throw of the action becomes the send's error.
QCoro::Task<void> runAction(AttachmentPreparationSession::SendAction action) {
  // The action stays in this coroutine's frame until its task ends, which keeps the captures of a
  // coroutine lambda alive.
  QCoro::Task<void> sending = action();
  co_await std::move(sending);
}

QCoro::Task<bool> refused() { co_return false; }

}  // namespace

AttachmentPreparationSession::AttachmentPreparationSession(std::shared_ptr<AttachmentRepository> repository,
                                                           std::shared_ptr<AttachmentPicker> picker,
                                                           std::shared_ptr<AttachmentClipboard> clipboard,
                                                           std::shared_ptr<const AttachmentImporter> importer,
                                                           std::shared_ptr<const Clock> clock,
                                                           std::function<void()> onClosed, QObject* parent)
    : QObject(parent),
      _repository(repository),
      _picker(std::move(picker)),
      _clipboard(std::move(clipboard)),
      _onClosed(std::move(onClosed)),
      _model(new StagedAttachmentListModel(this)),
      _staging(std::move(repository), std::move(clock),
               [self = QPointer<AttachmentPreparationSession>(this)] {
                 // Copies of the staging area can outlive the session, so the callback checks a
                 // guarded pointer instead of using a bare one.
                 if (self) self->notify();
               }),
      _imports(std::move(importer),
               [self = QPointer<AttachmentPreparationSession>(this)] {
                 if (self) self->notify();
               },
               [staging = _staging](AttachmentDraft draft) { return staging.storeDraft(std::move(draft)); }) {}

AttachmentPreparationSession::~AttachmentPreparationSession() { dispose(); }

void AttachmentPreparationSession::notify() {
  if (_disposed) return;
  // Synced before the signal, so listeners already find the new rows in the model.
  _model->sync(_staging.items());
  emit changed();
}

QCoro::Task<bool> AttachmentPreparationSession::capture(ReadAttachmentSelection read) {
  if (refusesChanges()) return refused();
  return _imports.capture(std::move(read));
}

QCoro::Task<bool> AttachmentPreparationSession::chooseFiles(AttachmentPickFilter filter) {
  // Captures the picker itself, not the session, so a queued read can still run after the session
  // has gone.
  return capture([picker = _picker, filter] { return picker->choose(filter); });
}

QCoro::Task<bool> AttachmentPreparationSession::appendClipboard() {
  return capture([clipboard = _clipboard] { return clipboard->read(); });
}

void AttachmentPreparationSession::move(int from, int to) {
  if (refusesChanges()) return;
  _staging.move(from, to);
}

QCoro::Task<void> AttachmentPreparationSession::remove(QString id) {
  if (refusesChanges()) co_return;
  // A local copy, since the session may be destroyed while the removal is awaited.
  const AttachmentStagingArea staging = _staging;
  co_await staging.remove(std::move(id));
}

void AttachmentPreparationSession::setFileMode(bool value) {
  if (refusesChanges()) return;
  _staging.setFileMode(value);
}

QCoro::Task<void> AttachmentPreparationSession::runSend(SendAction action) {
  if (_cancelled || _send.isValid() || _imports.pending() > 0) {
    throw StateError(QStringLiteral("Attachment preview is unavailable for sending"));
  }
  const async::SharedFuture<void> send = async::share(runAction(std::move(action)));
  _send = send;
  const QPointer<AttachmentPreparationSession> self(this);
  std::exception_ptr failure;
  try {
    co_await send;
  } catch (...) {
    // Held until the send field is cleared, so a caller that catches the error can start a new
    // send right away.
    failure = std::current_exception();
  }
  // The session may have gone during the wait; otherwise the field is cleared only if it still
  // holds this very send.
  if (self && self->_send == send) self->_send = {};
  if (failure) std::rethrow_exception(failure);
}

void AttachmentPreparationSession::cancel() {
  if (_cancelled) return;
  // Set before the calls below, so anything they trigger already finds changes refused. A running
  // send is not stopped.
  _cancelled = true;
  _imports.cancel();
  _staging.stopAccepting();
  notify();
}

async::SharedFuture<void> AttachmentPreparationSession::close() {
  if (_closed.isValid()) return _closed;
  cancel();
  // Remembered before the close starts: its on-closed callback may end the session at once.
  async::SharedPromise<void> promise;
  const async::SharedFuture<void> closed = promise.future();
  _closed = closed;
  async::detail::completeFrom(closeSession(_imports, _staging, _send, _onClosed), std::move(promise));
  // Returns the local copy, as the member may no longer exist once the callback has run.
  return closed;
}

void AttachmentPreparationSession::dispose() {
  if (_disposed) return;
  // Set before close, whose cancel calls notify: a disposed session must stay silent.
  _disposed = true;
  if (!_closed.isValid()) reportCloseFailure(close());
}

}  // namespace velmo::chats

#include "moc_attachment_preparation_session.cpp"
