/*
 * Binds the composer on screen to the chat named by its chat id. The lifecycle hook and the
 * attachment actions are made once, when the component completes, while the controller, its two
 * subscriptions and the emoji session are replaced together at each change of chat id. Chat state
 * flows from the subscriptions into the controller, whose signals come back out as this object's
 * own. User actions take the opposite way, and those that start coroutines have their exceptions
 * reported here. Teardown order matters: the subscriptions hold a bare controller pointer and must
 * go before the controller does.
 */
#include "features/chats/presentation/composer/message_composer_model.h"

#include "core/async/event_loop.h"
#include "core/errors/errors.h"
#include "core/platform/app_lifecycle.h"
#include "core/platform/platform_providers.h"
#include "core/services/message_composer_dismissal.h"
#include "core/services/qml_scope.h"
#include "features/chats/application/chat_composition_controller.h"
#include "features/chats/application/chat_providers.h"
#include "features/chats/application/chat_timeline_controller.h"
#include "features/chats/application/media/voice/voice_recording_providers.h"
#include "features/chats/presentation/common/message_links.h"
#include "features/chats/presentation/composer/attach/qml_attachment_preview_opener.h"

#include <QQuickWindow>

#include <utility>

namespace velmo::chats {

namespace {

// The recording controller of a new composer; none when the scope cannot make one.
std::unique_ptr<VoiceRecordingController> recordingFor(state::ProviderScope& scope) {
  // A failed read is reported and becomes null, so the chat still gets a composer that can write
  // text.
  try {
    const VoiceRecorderFactory factory = scope.read(voiceRecorderFactoryProvider);
    // An empty factory and a factory that returns null end the same way: no recording controller
    // is made.
    std::shared_ptr<VoiceRecorder> recorder = factory ? factory() : nullptr;
    if (!recorder) return nullptr;
    return std::make_unique<VoiceRecordingController>(std::move(recorder), scope.read(voiceRecordingClocksProvider));
  } catch (const std::exception& error) {
    ErrorReporter::report(error, QStringLiteral("message composer"));
    return nullptr;
  }
}

// The editor's paste hook: the composer's attachment paste while the composer lives.
QCoro::Task<bool> pasteAttachmentsOf(QPointer<ComposerAttachmentActions> actions) {
  // The pointer is tested once, before the paste starts. A composer already gone answers false.
  if (!actions) co_return false;
  co_return co_await actions->paste();
}

// The caller drops the returned task, so an exception leaving this coroutine would reach nobody;
// it is caught and reported here. The pointer is taken by value to give the coroutine its own
// copy.
QCoro::Task<void> runAttachmentChoice(QPointer<ComposerAttachmentActions> actions, AttachmentSource source) {
  if (!actions) co_return;
  try {
    co_await actions->choose(source);
  } catch (const std::exception& error) {
    ErrorReporter::report(error, QStringLiteral("message composer"));
  }
}

// Takes over a task nobody else awaits and reports what it throws. Voice review and voice sending
// go through it as well as text sends.
QCoro::Task<void> reportSendFailure(QCoro::Task<void> task) {
  try {
    co_await std::move(task);
  } catch (const std::exception& error) {
    ErrorReporter::report(error, QStringLiteral("message composer"));
  }
}

}  // namespace

MessageComposerModel::MessageComposerModel(QObject* parent) : QObject(parent) {}

MessageComposerModel::~MessageComposerModel() {
  // The emoji popover first, then the submission, then the dismissal hook, then the editor's input.
  _emojiSession.reset();
  // Signals are disconnected before dispose(), so nothing emitted while the actions shut down can
  // call back into a model under destruction.
  if (_attachments) {
    _attachments->disconnect(this);
    _attachments->dispose();
  }
  if (_controller) _controller->disconnect(this);
  detachDismissal();
  if (_editor) _editor->disconnect(this);
  // The callbacks of both subscriptions call the controller through a bare pointer, so they end
  // before it is disposed below.
  _compositions.reset();
  _timeline.reset();
  _session.reset();
  if (_lifecycle) _lifecycle->disconnect(this);
  if (_controller) _controller->dispose();
}

// If no scope is found, _complete is true but _scope stays null. rebuild() tests for that and
// makes no controller, and the getters then fall back to their values for an absent one.
void MessageComposerModel::componentComplete() {
  _complete = true;
  try {
    _scope = &services::providerScopeFor(this);
  } catch (const std::exception& error) {
    ErrorReporter::report(error, QStringLiteral("message composer"));
    return;
  }
  watchLifecycle();
  // Must come before rebuild(): the controller's paste hook captures the attachment actions there,
  // and would hold a null pointer for good if they were made later.
  createAttachments();
  rebuild();
}

void MessageComposerModel::createAttachments() {
  AttachmentPreviewOpener openPreview;
  MobileAttachmentChooser chooseMobile;
  // Both reads share one try block. If the first throws, the second is not attempted and both QML
  // fallbacks below are used; if only the second throws, the opener already read is kept.
  try {
    openPreview = _scope->read(attachmentPreviewOpenerProvider);
    chooseMobile = _scope->read(mobileAttachmentChooserProvider);
  } catch (const std::exception& error) {
    ErrorReporter::report(error, QStringLiteral("message composer"));
  }
  if (!openPreview) {
    // The dialog opens over the editor, which takes the keyboard back when it closes.
    const QPointer<MessageComposerModel> self(this);
    // The lambda is not a coroutine itself. It finishes with its captures before it returns the
    // task, so they need not outlive the call.
    openPreview = [self](AttachmentPreviewRequest request) -> QCoro::Task<bool> {
      if (!self) return previewThroughQml(nullptr, std::move(request));
      request.context = self->_editorItem.data();
      return previewThroughQml(self->_previewOpener, std::move(request));
    };
  }
  if (!chooseMobile) {
    // The sheet opens over the editor, like the preview.
    const QPointer<MessageComposerModel> self(this);
    chooseMobile = [self](std::shared_ptr<AttachmentPreparationSession> session) -> QCoro::Task<bool> {
      if (!self) return chooseThroughQml(nullptr, nullptr, std::move(session));
      return chooseThroughQml(self->_sheetOpener, self->_editorItem.data(), std::move(session));
    };
  }
  ComposerAttachmentActions::Callbacks callbacks;
  // The callbacks read the model when they are called, so a run sees the current chat id and
  // desktop flag, not those from its start. That is why setChatId() cancels an open run.
  callbacks.chatId = [this] { return _chatId; };
  callbacks.mounted = [this] { return shown(); };
  callbacks.mayStart = [this] { return !voiceActive() && !submitting(); };
  callbacks.desktop = [this] { return _desktop; };
  callbacks.showFailure = [this](bool sizeLimit) { emit attachmentFailed(sizeLimit); };
  callbacks.context = this;
  _attachments = std::make_unique<ComposerAttachmentActions>(std::shared_ptr(providerAttachmentEnvironment(*_scope)),
                                                             std::move(callbacks), std::move(openPreview),
                                                             std::move(chooseMobile));
  connect(_attachments.get(), &ComposerAttachmentActions::changed, this, &MessageComposerModel::stateChanged);
  QPointer<ComposerAttachmentActions> attachments = _attachments.get();
  // The session values themselves are ignored: a change only prompts the actions to check their
  // run. The guarded pointer makes a late call harmless once the actions are gone.
  _session = _scope->subscribe(sessionControllerProvider, [attachments](const ClientSessionPtr&, const ClientSessionPtr&) {
    if (attachments) attachments->cancelIfStale();
  });
}

// A composer whose view left the window (its page replaced while it waits to be deleted) is no
// longer mounted: its attachment run must not show anything over the next page.
bool MessageComposerModel::shown() const { return _complete && (!_editorItem || _editorItem->window()); }

// Attaching needs a loaded chat with no edit, submission, voice recording or other attachment run
// in progress. One of these is enough to refuse it.
bool MessageComposerModel::canAttach() const {
  return _controller && _controller->mayCompose() && !voiceActive() && _attachments && !_attachments->isRunOpen();
}

void MessageComposerModel::attach() { attachFrom(QStringLiteral("files")); }

void MessageComposerModel::attachFrom(const QString& source) {
  if (!canAttach()) return;
  // Built on the first call and then shared. A name missing from the table, such as "photo", falls
  // back to files.
  static const QHash<QString, AttachmentSource> sources{{QStringLiteral("files"), AttachmentSource::files},
                                                        {QStringLiteral("visual"), AttachmentSource::visual},
                                                        {QStringLiteral("music"), AttachmentSource::music},
                                                        {QStringLiteral("clipboard"), AttachmentSource::clipboard}};
  runAttachmentChoice(_attachments.get(), sources.value(source, AttachmentSource::files));
}

void MessageComposerModel::watchLifecycle() {
  try {
    _lifecycle = _scope->read(platform::appLifecycleProvider).get();
  } catch (const std::exception& error) {
    ErrorReporter::report(error, QStringLiteral("message composer"));
    return;
  }
  if (!_lifecycle) return;
  // Leaving the foreground (the window losing focus too) ends a recording.
  connect(_lifecycle, &platform::AppLifecycle::stateChanged, this, [this](platform::AppLifecycle::State state) {
    // Each state other than Resumed counts as leaving, so a change to a merely inactive window
    // already cancels the recording.
    if (state != platform::AppLifecycle::State::Resumed) cancelVoice();
  });
}

// Before the component is complete the id is only stored, and componentComplete() builds the
// controller once with the final value.
void MessageComposerModel::setChatId(const QString& chatId) {
  if (chatId == _chatId) return;
  _chatId = chatId;
  // A run of the chat before ends without effects.
  if (_attachments) _attachments->cancel();
  // Handlers of this signal still find the controller of the chat before. The new state is
  // announced by stateChanged at the end of rebuild().
  emit chatIdChanged();
  if (_complete) rebuild();
}

QObject* MessageComposerModel::dismissal() const { return _dismissal; }

void MessageComposerModel::setDismissal(QObject* dismissal) {
  // An object of another type casts to null, which has the same effect as clearing the property.
  auto* next = qobject_cast<services::MessageComposerDismissal*>(dismissal);
  if (next == _dismissal) return;
  // The handle belongs to the old object, so it is given back before _dismissal is replaced.
  detachDismissal();
  _dismissal = next;
  attachDismissal();
  emit dismissalChanged();
}

void MessageComposerModel::attachDismissal() {
  // No emoji dock yet: the callback has nothing to close.
  if (_dismissal) _dismissalHandle = _dismissal->attach([] {});
}

void MessageComposerModel::detachDismissal() {
  // Handle 0 means nothing is attached. If the dismissal object was deleted first, the guarded
  // pointer is null and only the handle is cleared.
  if (_dismissal && _dismissalHandle) _dismissal->detach(_dismissalHandle);
  _dismissalHandle = 0;
}

void MessageComposerModel::setCoordinator(OutgoingMessageTransitionCoordinator* coordinator) {
  if (coordinator == _coordinator) return;
  // No rebuild is needed: send() looks the coordinator up at the moment a flight starts, so a send
  // already under way uses the new one.
  _coordinator = coordinator;
  emit coordinatorChanged();
}

void MessageComposerModel::setEditor(editor::MessageEditorModel* editor) {
  if (editor == _editor) return;
  // Drops all connections from the old editor to this model, so its send request can no longer
  // send the chat's draft.
  if (_editor) _editor->disconnect(this);
  _editor = editor;
  bindEditor();
  emit editorChanged();
}

void MessageComposerModel::setEditorItem(QQuickItem* item) {
  if (item == _editorItem) return;
  if (_editorItem) disconnect(_editorItem, &QQuickItem::windowChanged, this, nullptr);
  _editorItem = item;
  if (_editorItem) {
    // Leaving the window makes shown() false, so an open attachment run is checked at that moment.
    connect(_editorItem, &QQuickItem::windowChanged, this, [this] {
      if (_attachments) _attachments->cancelIfStale();
    });
  }
  emit editorItemChanged();
}

void MessageComposerModel::setDesktop(bool desktop) {
  if (desktop == _desktop) return;
  _desktop = desktop;
  if (_editor) _editor->setDesktop(desktop);
  emit desktopChanged();
}

void MessageComposerModel::bindEditor() {
  if (!_editor) return;
  _editor->setDesktop(_desktop);
  connect(_editor, &editor::MessageEditorModel::sendRequested, this, &MessageComposerModel::send);
  // The editor and the controller may arrive in either order. With the controller first, the input
  // is set here; with the editor first, rebuild() sets it.
  if (_controller) _editor->setInput(&_controller->input());
}

void MessageComposerModel::rebuild() {
  // These go first because their callbacks point at the controller that is about to be replaced.
  _compositions.reset();
  _timeline.reset();
  // The old controller is kept alive until the editor and the emoji session have moved off its
  // input; it is destroyed near the end.
  std::unique_ptr<ComposerController> previous = std::move(_controller);
  if (_scope && !_chatId.isEmpty()) {
    try {
      QPointer<ComposerAttachmentActions> attachments = _attachments.get();
      auto controller = std::make_unique<ComposerController>(
          providerComposerChat(*_scope, _chatId), recordingFor(*_scope),
          [attachments]() -> QCoro::Task<bool> { return pasteAttachmentsOf(attachments); });
      ComposerController* raw = controller.get();
      // The selector narrows the map of all chats to this one. A chat without an entry gives a
      // default composition, which clears what the controller held.
      _compositions = _scope->subscribe(
          chatCompositionProvider,
          [chatId = _chatId](const ChatCompositionMap& map) { return map.value(chatId).value_or(ChatComposition{}); },
          [raw](const ChatComposition&, const ChatComposition& next) { raw->syncComposition(next); });
      _timeline = _scope->subscribe(chatTimelineProvider(_chatId),
                                    [raw](const ChatTimelineState&, const ChatTimelineState& next) { raw->syncTimeline(next); });
      // The current values are fed in by hand before any signal is connected, so this first sync
      // causes no signals from the model. One stateChanged at the end covers it.
      raw->syncTimeline(_timeline.read());
      raw->syncComposition(_compositions.read());
      connect(raw, &ComposerController::changed, this, &MessageComposerModel::stateChanged);
      connect(raw, &ComposerController::changed, this, [this] {
        const bool shown = voiceActive();
        // Emits only on the step from shown to not shown: true then false emits, while false then
        // false or true then true does not.
        if (std::exchange(_voiceShown, shown) && !shown) emit voiceEnded();
      });
      connect(raw, &ComposerController::contextFocusRequested, this, &MessageComposerModel::focusRequested);
      connect(raw, &ComposerController::submissionFinished, this, [this] {
        // Desktop only, because on a phone the focus would also bring up the keyboard. A running
        // recording keeps the editor unfocused too.
        if (_desktop && !voiceActive()) emit focusRequested();
      });
      connect(raw, &ComposerController::voiceStarting, this, [this] {
        // This calls the session's own reset() and keeps the object, unlike _emojiSession.reset(),
        // which would destroy it.
        if (_emojiSession) _emojiSession->reset();
        emit editorReleaseRequested();
      });
      // On a later turn, once the composer is laid out without the voice panel.
      connect(raw, &ComposerController::shortVoiceNotice, this, [this] {
        QPointer<MessageComposerModel> self(this);
        async::postToCurrentThread([self] {
          if (self) emit self->shortVoiceNotice();
        });
      });
      connect(raw, &ComposerController::voiceSendFailed, this, &MessageComposerModel::voiceSendFailed);
      // Stored only once everything above has succeeded, so a throw leaves the model with no
      // controller instead of a half-connected one.
      _controller = std::move(controller);
    } catch (const std::exception& error) {
      ErrorReporter::report(error, QStringLiteral("message composer"));
      // The unfinished controller was destroyed on leaving the try block, so subscriptions
      // pointing at it must not survive.
      _compositions.reset();
      _timeline.reset();
    }
  }
  if (_editor && _controller) _editor->setInput(&_controller->input());
  // The emoji session works on one controller's input: a new controller gets a new one, and the
  // old one closes its popover before its input goes.
  std::unique_ptr<ComposerEmojiSession> previousEmoji = std::move(_emojiSession);
  if (_controller) _emojiSession = std::make_unique<ComposerEmojiSession>(_controller->input(), _desktop);
  // Sent while the old session still exists, so QML can move to the new one, or to null, before
  // the old one is destroyed. Going from none to none stays silent.
  if (previousEmoji || _emojiSession) emit emojiSessionChanged();
  previousEmoji.reset();
  if (previous) {
    // The editor view already shows the new input (above), so the old one can go at once.
    previous->disconnect(this);
    previous->dispose();
    previous.reset();
  }
  emit stateChanged();
  // The old controller was disconnected, so its recording could end unnoticed. exchange() runs
  // first, so the second test reads the new value: true before and false now emits voiceEnded.
  if (std::exchange(_voiceShown, voiceActive()) && !_voiceShown) emit voiceEnded();
}

QString MessageComposerModel::context() const {
  if (!_controller) return QStringLiteral("none");
  const ChatComposition& composition = _controller->composition();
  // An edit wins over a reply if both are set; contextPreview() tests in the same order.
  if (composition.editingMessageId) return QStringLiteral("edit");
  if (composition.replyTo) return QStringLiteral("reply");
  return QStringLiteral("none");
}

QString MessageComposerModel::replyAuthor() const {
  if (!_controller || !_controller->composition().replyTo) return {};
  return _controller->composition().replyTo->author();
}

QString MessageComposerModel::contextPreview() const {
  if (!_controller) return {};
  const ChatComposition& composition = _controller->composition();
  QString preview;
  if (composition.editingMessageId) {
    // For an edit the bar shows the input's published text, so it follows what is being typed
    // instead of quoting the stored message.
    preview = _controller->input().published().text();
  } else if (composition.replyTo) {
    preview = maskSpoilers(composition.replyTo->formattedText());
  }
  // One line: the bar cuts it with an ellipsis.
  return preview.simplified();
}

QString MessageComposerModel::notice() const {
  if (!_controller) return {};
  switch (_controller->notice()) {
    case ComposerNotice::none: return {};
    case ComposerNotice::draftSizeExceeded: return QStringLiteral("draftSize");
    case ComposerNotice::messageLengthExceeded: return QStringLiteral("messageLength");
    case ComposerNotice::pasteRejected: return QStringLiteral("pasteRejected");
    case ComposerNotice::formattingRemoved: return QStringLiteral("formattingRemoved");
    case ComposerNotice::offline: return QStringLiteral("offline");
    case ComposerNotice::saveFailed: return QStringLiteral("saveFailed");
  }
  return {};
}

std::optional<QRectF> MessageComposerModel::editorRect() const {
  // An item outside a window or without area has no place on screen for a flight to start from.
  if (!_editorItem || !_editorItem->window() || _editorItem->width() <= 0 || _editorItem->height() <= 0) {
    return std::nullopt;
  }
  // The result is in scene coordinates: an unscaled 300 by 40 editor at (10, 500) in the scene
  // gives the rectangle (10, 500, 300, 40).
  return _editorItem->mapRectToScene(QRectF(0, 0, _editorItem->width(), _editorItem->height()));
}

void MessageComposerModel::send() {
  if (!_controller) return;
  // A send can outlast the model, so both callbacks hold a guarded pointer. The rectangle is
  // measured when the controller asks for it, not when send() is called.
  QPointer<MessageComposerModel> self(this);
  ComposerController::FlightStarter start = [self](ChatMessagePtr message, QRectF source) {
    // Without a coordinator only the flight is skipped; the message itself is not affected.
    if (!self || !self->_coordinator) return;
    self->_coordinator->prepare(message, source, self->_editorItem);
  };
  reportSendFailure(_controller->send([self]() { return self ? self->editorRect() : std::nullopt; }, std::move(start)));
}

void MessageComposerModel::cancelContext() {
  if (_controller) _controller->cancelContext();
}

QObject* MessageComposerModel::voiceController() const {
  return _controller && _controller->voice() ? _controller->voice()->controller() : nullptr;
}

// The unchecked dereferences here and in the two progress getters rest on voiceActive() being true
// only while a controller with a voice part exists.
bool MessageComposerModel::voiceLocked() const { return voiceActive() && _controller->voice()->isLocked(); }

double MessageComposerModel::voiceCancelProgress() const {
  return voiceActive() ? _controller->voice()->cancelProgress() : 0.0;
}

double MessageComposerModel::voiceLockProgress() const {
  return voiceActive() ? _controller->voice()->lockProgress() : 0.0;
}

QByteArray MessageComposerModel::voiceDraftBytes() const {
  return hasVoiceDraft() ? _controller->voice()->reviewDraft()->bytes : QByteArray();
}

QList<double> MessageComposerModel::voiceDraftSamples() const {
  // A draft can exist without a waveform, so the samples need their own check beyond
  // hasVoiceDraft().
  if (!hasVoiceDraft() || !_controller->voice()->reviewDraft()->waveform) return {};
  return _controller->voice()->reviewDraft()->waveform->samples();
}

void MessageComposerModel::recordOrSend() {
  if (_controller && _controller->recordTapEnabled()) _controller->recordOrSend();
}

void MessageComposerModel::holdVoice() {
  if (_controller && _controller->recordHoldEnabled()) _controller->holdVoice();
}

// Moving, releasing and cancelling test only that a voice part exists, not recordHoldEnabled(). A
// hold already begun can therefore be finished even if new holds are no longer allowed.
void MessageComposerModel::moveVoice(QPointF offset) {
  if (_controller && _controller->voice()) _controller->voice()->move(offset);
}

void MessageComposerModel::releaseVoice() {
  if (_controller && _controller->voice()) _controller->voice()->release();
}

void MessageComposerModel::cancelVoiceGesture() {
  if (_controller && _controller->voice()) _controller->voice()->cancelGesture();
}

void MessageComposerModel::cancelVoice() {
  if (_controller) _controller->cancelVoice();
}

void MessageComposerModel::reviewVoice() {
  if (_controller && _controller->voice()) reportSendFailure(_controller->voice()->review());
}

void MessageComposerModel::sendVoice() {
  if (_controller) reportSendFailure(_controller->sendVoice());
}

// The chats:: prefix is needed because this member hides the free function of the same name.
void MessageComposerModel::openEditorLink(const QString& link) {
  // The editor is the composer's item on screen: a composer gone meanwhile shows nothing.
  chats::openEditorLink(_editorItem, link);
}

}  // namespace velmo::chats

#include "moc_message_composer_model.cpp"
