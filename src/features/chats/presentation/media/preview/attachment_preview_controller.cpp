/*
 * Runs the preview's edits, pastes and sends as coroutines over a session held weakly, and merges
 * the changes of session, caption and own flags into one `changed` signal. Edits pass through
 * canEdit and a send through canSend. A built `_plan` closes canEdit but leaves canSend open,
 * which is what allows a retry of the same plan. Operations take a lifetime token before they wait
 * and consult it before touching members again. Failures end in showFailure while the controller
 * lives, otherwise in the cleanup report alone.
 */
#include "features/chats/presentation/media/preview/attachment_preview_controller.h"

#include "core/errors/errors.h"
#include "core/text/text.h"
#include "features/chats/application/media/staging/attachment_import_failure_report.h"
#include "features/chats/presentation/media/preview/attachment_preview_layout.h"

namespace velmo::chats::media {
namespace {

// The clipboard's plain text for a paste outside the caption, read while the attachment paste
// looks at the same clipboard. No clipboard service gives no text and no notice; any other
// failure of the platform gives the failure notice.
struct PreviewPlainClipboard {
  std::optional<QString> text;
  bool failed = false;
};

// The by-value shared_ptr keeps the clipboard alive in the coroutine frame during the wait.
// Standard exceptions become fields of the result, so a caller may drop the task unawaited, as
// pasteOutsideCaption does when the attachment paste already handled the key.
QCoro::Task<PreviewPlainClipboard> readPreviewPlainClipboard(std::shared_ptr<platform::Clipboard> clipboard) {
  PreviewPlainClipboard result;
  if (!clipboard) co_return result;
  try {
    QCoro::Task<std::optional<QString>> read = clipboard->text();
    result.text = co_await std::move(read);
  } catch (const UnsupportedError&) {
  } catch (const std::exception&) {
    result.failed = true;
  }
  co_return result;
}

// Awaits one step of an operation and hands back its failure (none on success), so that the
// operation decides after the wait, with its lifetime checked, what to do with it.
// (The task's own result cannot be an exception_ptr: its promise keeps one beside the value.)
struct PreviewStepOutcome {
  std::exception_ptr failure;
};

QCoro::Task<PreviewStepOutcome> previewStepFailure(QCoro::Task<void> step) {
  PreviewStepOutcome outcome;
  try {
    co_await std::move(step);
  } catch (...) {
    outcome.failure = std::current_exception();
  }
  co_return outcome;
}

}  // namespace

AttachmentPreviewController::AttachmentPreviewController(AttachmentPreparationSession* session,
                                                         FormattedMessageText initialCaption,
                                                         std::optional<MessageQuote> replyTo, SendCallback send,
                                                         std::shared_ptr<platform::Clipboard> clipboard,
                                                         std::shared_ptr<const Clock> clock, QObject* parent)
    : QObject(parent),
      _session(session),
      _replyTo(std::move(replyTo)),
      _send(std::move(send)),
      _clipboard(std::move(clipboard)),
      _clock(std::move(clock)) {
  // The hook captures a bare `this`: the caption is a member, and the destructor disposes it
  // before the members are destroyed.
  _caption = std::make_unique<editor::MessageInputController>(std::move(initialCaption),
                                                              [this]() { return paste(); });
  connect(_caption.get(), &editor::MessageInputController::changed, this, &AttachmentPreviewController::notify);
  if (_session) connect(_session.data(), &AttachmentPreparationSession::changed, this, &AttachmentPreviewController::notify);
}

AttachmentPreviewController::~AttachmentPreviewController() {
  // Invalidated first, so that a coroutine resuming later sees a dead token. dispose() alone
  // leaves the token valid, which is why operations also look at `_disposed` or a gate that
  // includes it.
  _lifetime.invalidate();
  dispose();
}

QList<StagedAttachment> AttachmentPreviewController::items() const {
  return _session ? _session->items() : QList<StagedAttachment>{};
}

// Pending imports block sending but not editing: with two imports running and no send, canSend is
// false while canEdit can still be true.
bool AttachmentPreviewController::busy() const { return _sending || (_session && _session->pendingImports() > 0); }

// Nothing here clears `_plan`, so once a plan is built editing stays closed, even after `_sending`
// drops back to false.
bool AttachmentPreviewController::canEdit() const {
  return !_disposed && !_sending && !_plan && _session && !_session->isCancelled() && !_dismissed;
}

bool AttachmentPreviewController::canSend() const {
  return !_disposed && !busy() && _session && !_session->isCancelled() && !_dismissed && !items().isEmpty();
}

bool AttachmentPreviewController::hasOnlyFiles() const { return media::hasOnlyFiles(items()); }

bool AttachmentPreviewController::shouldDismiss() const { return !_session || _session->isCancelled() || _dismissed; }

// Decides whether a failure may still be shown. Unlike shouldDismiss it ignores `_dismissed`.
bool AttachmentPreviewController::isActive() const { return !_disposed && _session && !_session->isCancelled(); }

// Counts code points, not QString's UTF-16 units, so a character stored as a surrogate pair adds 1
// instead of 2. At exactly 3500 the result is still empty.
QString AttachmentPreviewController::captionCounter() const {
  if (!_caption || _caption->isDisposed()) return {};
  const qsizetype count = text::codePointCount(_caption->published().text());
  if (count <= kCounterThreshold) return {};
  return QStringLiteral("%1/%2").arg(count).arg(editor::kMessageLengthLimit);
}

void AttachmentPreviewController::notify() {
  if (!_disposed) emit changed();
}

void AttachmentPreviewController::showFailure(const std::exception_ptr& error) {
  // Reported before the activity check, so a failure arriving after disposal or cancellation still
  // reaches the report.
  reportAttachmentImportCleanup(error);
  if (!isActive()) return;
  _failureNotice = true;
  _sizeLimitNotice = isAttachmentSizeError(error);
  notify();
}

// Static because `self` may already be destroyed: the token has to be tested before the pointer is
// used.
void AttachmentPreviewController::failAfterWait(AttachmentPreviewController* self, const async::LifetimeToken& alive,
                                                const std::exception_ptr& failure) {
  if (alive) {
    self->showFailure(failure);
  } else {
    reportAttachmentImportCleanup(failure);  // `self` is gone: only the report remains
  }
}

void AttachmentPreviewController::clearFailure() {
  if (!_failureNotice) return;
  // `_sizeLimitNotice` may keep its old value: its getter also requires `_failureNotice`, and both
  // places that raise the notice set it anew.
  _failureNotice = false;
  notify();
}

void AttachmentPreviewController::move(int from, int to) {
  const qsizetype count = items().size();
  if (!canEdit() || from == to || from < 0 || to < 0 || from >= count || to >= count) return;
  _session->move(from, to);
}

void AttachmentPreviewController::toggleGroup(bool value) {
  if (!canEdit()) return;
  _group = value;
  notify();
}

void AttachmentPreviewController::toggleFileMode(bool value) {
  if (!canEdit()) return;
  _sendAsFiles = value;
  _session->setFileMode(value);  // the session notifies
}

QCoro::Task<void> AttachmentPreviewController::remove(QString id) {
  if (!canEdit()) co_return;
  const async::LifetimeToken alive = _lifetime.token();
  // A copy in the coroutine frame stays readable after the wait even if the controller is gone,
  // and turns null if the session is destroyed.
  const QPointer<AttachmentPreparationSession> session = _session;
  QCoro::Task<PreviewStepOutcome> removing = previewStepFailure(session->remove(std::move(id)));
  const PreviewStepOutcome outcome = co_await std::move(removing);
  const std::exception_ptr failure = outcome.failure;
  if (!alive) {
    reportAttachmentImportCleanup(failure);
    co_return;
  }
  if (failure) {
    showFailure(failure);
    co_return;
  }
  // Removing the last item dismisses the dialog, but not while an import is pending: with no items
  // and one import running it stays open, because that import may still add an item.
  if (!_disposed && session && !session->isCancelled() && session->items().isEmpty() &&
      session->pendingImports() == 0) {
    _dismissed = true;
    notify();
  }
}

QCoro::Task<void> AttachmentPreviewController::addFiles() {
  if (!canEdit()) co_return;
  clearFailure();
  const async::LifetimeToken alive = _lifetime.token();
  const QPointer<AttachmentPreparationSession> session = _session;
  try {
    QCoro::Task<bool> choosing = session->chooseFiles();
    co_await std::move(choosing);
  } catch (...) {
    failAfterWait(this, alive, std::current_exception());
  }
}

QCoro::Task<bool> AttachmentPreviewController::paste() {
  if (!canEdit()) co_return true;
  clearFailure();
  const async::LifetimeToken alive = _lifetime.token();
  const QPointer<AttachmentPreparationSession> session = _session;
  try {
    QCoro::Task<bool> pasting = session->appendClipboard();
    const bool taken = co_await std::move(pasting);
    co_return taken;
  } catch (const UnsupportedError&) {
    // Without a clipboard service the editor pastes text as usual.
    co_return session && session->isCancelled();
  } catch (...) {
    failAfterWait(this, alive, std::current_exception());
    // True although nothing was pasted: the failure is dealt with here, and false would make the
    // caller go on to insert the clipboard's text.
    co_return true;
  }
}

QCoro::Task<void> AttachmentPreviewController::pasteOutsideCaption() {
  const async::LifetimeToken alive = _lifetime.token();
  // QCoro tasks run at once up to their first suspension, so the text read begins before the
  // attachment paste does. Started after that wait, it could pick up clipboard content that
  // changed in the meantime.
  QCoro::Task<PreviewPlainClipboard> plain = readPreviewPlainClipboard(_clipboard);
  QCoro::Task<bool> pasting = paste();
  const bool handled = co_await std::move(pasting);
  if (handled || !alive || !canEdit()) co_return;
  const PreviewPlainClipboard read = co_await std::move(plain);
  // Checked again after the second wait, since a send may have started or the dialog may have been
  // disposed meanwhile.
  if (!alive || !canEdit()) co_return;
  if (read.failed) {
    // Set directly instead of through showFailure, because the read reduced its exception to a
    // flag and no error is left to classify.
    _failureNotice = true;
    _sizeLimitNotice = false;
    notify();
  } else if (read.text && !read.text->isEmpty()) {
    // The selection is taken now, after both waits, not as it was at the key press.
    _caption->insertText(*read.text, _caption->editor().selection());
  }
}

QCoro::Task<bool> AttachmentPreviewController::send() {
  if (!canSend()) co_return false;
  // Refused before any flag changes, so there is nothing to undo and the send can be asked for
  // again.
  if (_caption->isComposing()) co_return false;
  // Set before the first wait: through busy() it makes canSend refuse a second send while this one
  // runs.
  _sending = true;
  _failureNotice = false;
  _caption->editor().setReadOnly(true);
  notify();

  const async::LifetimeToken alive = _lifetime.token();
  const QPointer<AttachmentPreparationSession> session = _session;
  std::exception_ptr failure;
  try {
    // If building throws, `_plan` stays empty and editing reopens below. If only the sending
    // fails, the next call skips this step and reuses the plan.
    if (!_plan) _plan = AttachmentSendPlan::create(_caption->published(), _group, items(), _replyTo, *_clock);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) {
    const AttachmentSendPlan plan = *_plan;
    const SendCallback callback = _send;
    // The action owns copies of callback and plan, so a send that outlasts the controller doesn't
    // read its members.
    AttachmentPreparationSession::SendAction action = [callback, plan]() { return callback(plan); };
    QCoro::Task<PreviewStepOutcome> running = previewStepFailure(session->runSend(std::move(action)));
    const PreviewStepOutcome outcome = co_await std::move(running);
    failure = outcome.failure;
  }
  if (!alive) {
    reportAttachmentImportCleanup(failure);
    co_return false;
  }
  // `_sending` stays true after a success, keeping edits and a second send closed until the dialog
  // goes. A session cancelled during the wait yields false.
  if (!failure) co_return !_disposed && session && !session->isCancelled();

  if (!_disposed && session && !session->isCancelled()) {
    // A built plan fixes everything but the retry; a plan that failed to build leaves it all
    // editable so the user can correct it.
    _caption->editor().setReadOnly(_plan.has_value());
    _sending = false;
    notify();
  }
  showFailure(failure);
  co_return false;
}

QCoro::Task<void> AttachmentPreviewController::runRequestedSend() {
  const async::LifetimeToken alive = _lifetime.token();
  QCoro::Task<bool> sending = send();
  const bool done = co_await std::move(sending);
  if (done && alive) emit sent();
}

bool AttachmentPreviewController::handlePreviewKey(int key, int modifiers, bool autoRepeat, bool captionFocused) {
  if (captionFocused || autoRepeat || key != Qt::Key_V) return false;
  if (!(modifiers & (Qt::ControlModifier | Qt::MetaModifier))) return false;
  // The task is dropped, not awaited: a QCoro coroutine goes on without its Task object. The key
  // therefore counts as handled before it is known whether the clipboard holds anything.
  pasteOutsideCaption();
  return true;
}

void AttachmentPreviewController::requestRemove(const QString& id) { remove(id); }
void AttachmentPreviewController::requestAdd() { addFiles(); }
void AttachmentPreviewController::requestPasteOutsideCaption() { pasteOutsideCaption(); }
void AttachmentPreviewController::requestSend() { runRequestedSend(); }

void AttachmentPreviewController::dispose() {
  if (_disposed) return;
  // Set before the caption is disposed so that notify() is already silent. It also makes the
  // destructor's call a no-op after an explicit dispose.
  _disposed = true;
  if (_session) disconnect(_session.data(), nullptr, this, nullptr);
  if (_caption) {
    disconnect(_caption.get(), nullptr, this, nullptr);
    _caption->dispose();
  }
}

}  // namespace velmo::chats::media

#include "moc_attachment_preview_controller.cpp"
