#include "features/chats/presentation/composer/attach/composer_attachment_actions.h"

#include "core/errors/errors.h"
#include "features/chats/application/media/staging/attachment_import_failure_report.h"

namespace velmo::chats {

// One picking run.
struct ComposerAttachmentActions::Selection {
  QString chatId;
  const void* session = nullptr;
  std::shared_ptr<AttachmentPreparationSession> preparation;
  async::SharedFuture<void> closed;
};

struct ComposerAttachmentActions::State {
  std::shared_ptr<ComposerAttachmentEnvironment> environment;
  Callbacks callbacks;
  AttachmentPreviewOpener openPreview;
  MobileAttachmentChooser chooseMobile;
  std::function<void()> notify;
  bool disposed = false;
  std::shared_ptr<Selection> current;
};

namespace {

using State = ComposerAttachmentActions::State;
using Selection = ComposerAttachmentActions::Selection;

const QString kReportContext = QStringLiteral("attachment choosing");

bool isCurrent(const State& state, const Selection& selection) {
  return !state.disposed && state.callbacks.mounted() && !selection.preparation->isCancelled() &&
         state.callbacks.chatId() == selection.chatId && state.environment->session() == selection.session;
}

void notifyListeners(const State& state) {
  if (!state.disposed && state.notify) state.notify();
}

std::shared_ptr<Selection> beginRun(State& state) {
  auto selection = std::make_shared<Selection>();
  selection->chatId = state.callbacks.chatId();
  selection->session = state.environment->session();
  selection->preparation = state.environment->createSession();
  state.current = selection;
  notifyListeners(state);
  return selection;
}

void showFailure(const State& state, const Selection& selection, const std::exception_ptr& error) {
  reportAttachmentImportCleanup(error);
  if (isCurrent(state, selection) && state.callbacks.showFailure) state.callbacks.showFailure(isAttachmentSizeError(error));
}

// Discards the optimistic messages of a send that did not commit, then closes and disposes the
// session. Never fails: what goes wrong is reported.
QCoro::Task<void> closeSelection(std::shared_ptr<ComposerAttachmentEnvironment> environment,
                                 std::shared_ptr<Selection> selection) {
  const std::shared_ptr<AttachmentPreparationSession> preparation = selection->preparation;
  try {
    QList<QString> ids;
    for (const StagedAttachment& item : preparation->items()) ids << item.id;
    const async::SharedFuture<void> send = preparation->sendFuture();
    if (send.isValid()) {
      try {
        co_await send;
      } catch (...) {
      }
    }
    environment->discardPreparedMessages(selection->chatId, ids);
  } catch (...) {
    ErrorReporter::report(std::current_exception(), kReportContext);
  }
  try {
    const async::SharedFuture<void> closing = preparation->close();
    co_await closing;
  } catch (...) {
    ErrorReporter::report(std::current_exception(), kReportContext);
  }
  preparation->dispose();
}

QCoro::Task<void> finishRun(std::shared_ptr<State> state, std::shared_ptr<Selection> selection) {
  if (!selection->closed.isValid()) selection->closed = async::share(closeSelection(state->environment, selection));
  const async::SharedFuture<void> closed = selection->closed;
  co_await closed;
  if (state->current == selection) state->current.reset();
  notifyListeners(*state);
}

QCoro::Task<void> settleImports(std::shared_ptr<AttachmentPreparationSession> preparation) {
  do {
    const async::SharedFuture<void> tail = preparation->importTail();
    co_await tail;
  } while (!preparation->isCancelled() && preparation->pendingImports() > 0);
}

QCoro::Task<void> pickFrom(std::shared_ptr<State> state, std::shared_ptr<Selection> selection,
                           AttachmentSource source) {
  const std::shared_ptr<AttachmentPreparationSession> preparation = selection->preparation;
  if (!state->callbacks.desktop || state->callbacks.desktop()) {
    switch (source) {
      case AttachmentSource::files: co_await preparation->chooseFiles(AttachmentPickFilter::all); break;
      case AttachmentSource::clipboard: co_await preparation->appendClipboard(); break;
      case AttachmentSource::visual: co_await preparation->chooseFiles(AttachmentPickFilter::visual); break;
      case AttachmentSource::music: co_await preparation->chooseFiles(AttachmentPickFilter::audio); break;
    }
    co_return;
  }
  bool staged = false;
  if (state->chooseMobile) {
    const MobileAttachmentChooser choose = state->chooseMobile;
    staged = co_await choose(preparation);
  }
  if (!staged) preparation->cancel();
}

QCoro::Task<void> openPreview(std::shared_ptr<State> state, std::shared_ptr<Selection> selection) {
  const std::shared_ptr<AttachmentPreparationSession> preparation = selection->preparation;
  if (preparation->isCancelled() || preparation->items().isEmpty()) co_return;
  const ChatComposition composition = state->environment->composition(selection->chatId);
  if (composition.editingMessageId) {
    // Attachments cannot join an edited message: the run ends and discards them.
    if (isCurrent(*state, *selection) && state->callbacks.showFailure) state->callbacks.showFailure(false);
    co_return;
  }
  if (!state->openPreview) co_return;
  AttachmentPreviewRequest request{state->callbacks.context, selection->chatId, composition.formatted, preparation, composition.replyTo};
  const AttachmentPreviewOpener open = state->openPreview;
  const bool sent = co_await open(std::move(request));
  // Text typed while the preview was open changed the revision and survives.
  if (sent && isCurrent(*state, *selection)) {
    state->environment->clearIfUnchanged(selection->chatId, composition.revision);
  }
}

}  // namespace

ComposerAttachmentActions::ComposerAttachmentActions(std::shared_ptr<ComposerAttachmentEnvironment> environment,
                                                     Callbacks callbacks, AttachmentPreviewOpener openPreview,
                                                     MobileAttachmentChooser chooseMobile, QObject* parent)
    : QObject(parent), _state(std::make_shared<State>()) {
  _state->environment = std::move(environment);
  _state->callbacks = std::move(callbacks);
  _state->openPreview = std::move(openPreview);
  _state->chooseMobile = std::move(chooseMobile);
  _state->notify = [this] { emit changed(); };
}

ComposerAttachmentActions::~ComposerAttachmentActions() { dispose(); }

bool ComposerAttachmentActions::isRunOpen() const { return bool(_state->current); }
bool ComposerAttachmentActions::isDisposed() const { return _state->disposed; }

void ComposerAttachmentActions::cancel() {
  if (_state->current) _state->current->preparation->cancel();
}

void ComposerAttachmentActions::cancelIfStale() {
  if (_state->current && !isCurrent(*_state, *_state->current)) _state->current->preparation->cancel();
}

void ComposerAttachmentActions::dispose() {
  if (_state->disposed) return;
  _state->disposed = true;
  _state->notify = nullptr;
  cancel();
}

QCoro::Task<void> ComposerAttachmentActions::choose(AttachmentSource source) {
  const std::shared_ptr<State> state = _state;
  if (state->disposed || state->current || !state->callbacks.mayStart()) co_return;
  std::shared_ptr<Selection> selection;
  std::exception_ptr failure;
  try {
    selection = beginRun(*state);
  } catch (...) {
    ErrorReporter::report(std::current_exception(), kReportContext);
    if (state->callbacks.showFailure) state->callbacks.showFailure(false);
    co_return;
  }
  try {
    co_await pickFrom(state, selection, source);
    if (isCurrent(*state, *selection)) co_await openPreview(state, selection);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) showFailure(*state, *selection, failure);
  co_await finishRun(state, selection);
}

QCoro::Task<bool> ComposerAttachmentActions::paste() {
  const std::shared_ptr<State> state = _state;
  if (state->disposed || !state->callbacks.mayStart()) co_return true;
  if (const std::shared_ptr<Selection> open = state->current) {
    if (isCurrent(*state, *open)) {
      try {
        co_await open->preparation->appendClipboard();
      } catch (...) {
        showFailure(*state, *open, std::current_exception());
      }
    }
    co_return true;
  }
  std::shared_ptr<Selection> selection;
  try {
    selection = beginRun(*state);
  } catch (...) {
    ErrorReporter::report(std::current_exception(), kReportContext);
    co_return false;
  }
  bool result = true;
  std::exception_ptr failure;
  try {
    const bool held = co_await selection->preparation->appendClipboard();
    co_await settleImports(selection->preparation);
    if (!isCurrent(*state, *selection)) {
      result = true;
    } else if (held || !selection->preparation->items().isEmpty()) {
      co_await openPreview(state, selection);
    } else {
      result = false;
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure && isMissingClipboardError(failure)) {
    result = !isCurrent(*state, *selection);
  } else if (failure) {
    showFailure(*state, *selection, failure);
  }
  co_await finishRun(state, selection);
  co_return result;
}

}  // namespace velmo::chats

#include "moc_composer_attachment_actions.cpp"
