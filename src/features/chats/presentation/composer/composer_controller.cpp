/*
 * Runs a chat's composer between the text input, the chat and an optional voice recorder. Edits go
 * from the input through publishDraft() to the chat, and compositions changed elsewhere come back
 * through syncComposition(); _published, the last text known to both sides, keeps the two from
 * echoing each other. send() and sendVoice() share _submitting, so one submission runs at a time,
 * and check a lifetime token after an await because dispose() may have run meanwhile.
 */
#include "features/chats/presentation/composer/composer_controller.h"

#include "core/text/text.h"

namespace velmo::chats {

namespace {

// Runs a started task to its end; what it raises was already told to the user.
QCoro::Task<void> runVoiceTask(QCoro::Task<void> task) {
  try {
    co_await std::move(task);
  } catch (const std::exception&) {
  }
}

}  // namespace

ComposerController::ComposerController(std::unique_ptr<ComposerChat> chat,
                                       std::unique_ptr<VoiceRecordingController> recording,
                                       editor::MessageInputController::ClipboardCallback pasteAttachments,
                                       QObject* parent)
    : QObject(parent), _chat(std::move(chat)) {
  // Without a recorder _voice stays null, and recordOrSend(), beginVoice(), cancelVoice() and
  // sendVoice() do nothing.
  if (recording) {
    _voice = std::make_unique<ComposerVoiceSession>(std::move(recording), [this] { emit shortVoiceNotice(); });
    connect(_voice.get(), &ComposerVoiceSession::changed, this, [this] {
      if (!_disposed) emit changed();
    });
  }
  _composition = _chat->composition();
  _timeline = _chat->timeline();
  _published = _composition.formatted;
  if (!pasteAttachments) pasteAttachments = []() -> QCoro::Task<bool> { co_return false; };
  _input = std::make_unique<editor::MessageInputController>(_published, std::move(pasteAttachments));
  connect(_input.get(), &editor::MessageInputController::changed, this, &ComposerController::publishDraft);
  _inputNotice = ComposerInputNotice::of(*_input);
  // Recorded at the start so that a first syncComposition() with the same target does not ask for
  // focus. An edit takes precedence over a reply.
  _contextTarget = _composition.editingMessageId ? _composition.editingMessageId
                   : _composition.replyTo       ? std::optional<QString>(_composition.replyTo->sourceMessageId())
                                                : std::nullopt;
}

ComposerController::~ComposerController() { dispose(); }

void ComposerController::dispose() {
  if (_disposed) return;
  // Set before the parts are torn down, so that a signal or a resumed coroutine arriving from here
  // on finds the composer closed. A second call, such as the destructor's, returns above.
  _disposed = true;
  _lifetime.invalidate();
  disconnect(_input.get(), nullptr, this, nullptr);
  // The recording goes with the composer; an upload already under way goes on by itself.
  if (_voice) {
    disconnect(_voice.get(), nullptr, this, nullptr);
    _voice->dispose();
  }
  _input->dispose();
}

void ComposerController::publishDraft() {
  if (_disposed) return;
  const FormattedMessageText& text = _input->published();
  const bool changedText = !(text == _published);
  const ComposerInputNotice notice = ComposerInputNotice::of(*_input);
  // A changed notice with the same text still reaches the listeners below, but leaves the chat's
  // draft and its send failure alone.
  if (!changedText && notice == _inputNotice) return;
  _inputNotice = notice;
  if (changedText) {
    // Remembered first, so the composition change this causes does not rewrite the editor.
    _published = text;
    _chat->updateFormatted(text);
    _chat->clearSendFailure();
  }
  emit changed();
}

void ComposerController::syncComposition(const ChatComposition& composition) {
  if (_disposed) return;
  _composition = composition;
  const std::optional<QString> target = composition.editingMessageId ? composition.editingMessageId
                                        : composition.replyTo ? std::optional<QString>(composition.replyTo->sourceMessageId())
                                                              : std::nullopt;
  // Only a move to another message asks for focus: replying to A and then to B does, while A again
  // or a cleared context does not.
  if (target != _contextTarget) {
    _contextTarget = target;
    if (target) emit contextFocusRequested();
  }
  // The composer's own edits come back equal to _published and leave the editor untouched. For a
  // foreign text, _published is set before the editor is replaced, so that a change signalled by
  // the replacement is not taken for a new edit.
  if (!(composition.formatted == _published)) {
    _published = composition.formatted;
    _input->replaceFormatted(composition.formatted, true);
    _inputNotice = ComposerInputNotice::of(*_input);
  }
  emit changed();
}

void ComposerController::syncTimeline(const ChatTimelineState& timeline) {
  if (_disposed) return;
  _timeline = timeline;
  emit changed();
}

bool ComposerController::editingAttachment() const {
  if (!_composition.editingMessageId) return false;
  const ChatMessagePtr message = _timeline.find(*_composition.editingMessageId);
  return message && message->attachment();
}

bool ComposerController::canSend() const {
  if (!loaded() || _submitting || _disposed) return false;
  // A message with an attachment may be edited down to blank text, since the attachment remains.
  return !text::isBlank(_published.text()) || editingAttachment();
}

bool ComposerController::showsRecord() const {
  if (hasReviewDraft()) return false;
  return voiceActive() || (text::isBlank(_input->published().text()) && !editing());
}

bool ComposerController::recording() const {
  if (!voiceActive() || _voice->controller()->isDisposed()) return false;
  const VoiceRecordingPhase phase = _voice->controller()->phase();
  return phase == VoiceRecordingPhase::recording || phase == VoiceRecordingPhase::paused;
}

bool ComposerController::recordTapEnabled() const {
  if (!_voice || !mayCompose() || _voice->controller()->isBusy()) return false;
  // With a recording active the tap means send, so it needs a recording that can be sent;
  // otherwise it starts one.
  return !voiceActive() || _voice->canSend();
}

void ComposerController::recordOrSend() {
  if (_disposed || !_voice) return;
  if (voiceActive()) {
    runVoiceTask(sendVoice());
  } else {
    beginVoice(true);
  }
}

void ComposerController::beginVoice(bool locked) {
  if (_disposed || !_voice || _submitting) return;
  emit voiceStarting();
  runVoiceTask(_voice->begin(locked));
}

void ComposerController::cancelVoice() {
  if (!_disposed && _voice) _voice->cancel();
}

QCoro::Task<void> ComposerController::sendVoice() {
  if (_disposed || _submitting || !_voice || !_voice->canSend()) co_return;
  _submitting = true;
  emit changed();
  // Session, reply and revision are captured before the first await. If the revision was 4 here
  // and an edit makes it 5 during the upload, clearIfUnchanged(4) keeps the newer draft.
  const void* session = _chat->session();
  const std::optional<MessageQuote> replyTo = _composition.replyTo;
  const int revision = _composition.revision;
  const async::LifetimeToken alive = _lifetime.token();
  // Only into the chat and session it was recorded for, while this composer still shows them.
  const auto current = [this, alive, session] { return alive && !_disposed && _chat->session() == session; };

  QCoro::Task<void> finishing = _voice->review();
  co_await std::move(finishing);
  std::shared_ptr<const AttachmentDraft> draft = current() ? _voice->reviewDraft() : nullptr;
  if (draft) {
    bool sent = false;
    try {
      QCoro::Task<void> sending = _chat->sendVoiceDraft(draft, replyTo);
      co_await std::move(sending);
      sent = true;
    } catch (const std::exception&) {
    }
    if (current()) {
      // Only success discards the voice session here; a failure leaves it in place and just tells
      // the listeners.
      if (sent) {
        _voice->cancel();
        _chat->clearIfUnchanged(revision);
      } else {
        emit voiceSendFailed();
      }
    }
  }
  // The session is not compared here: _submitting must be released even after a change of session,
  // or this composer would refuse further sends.
  if (alive && !_disposed) {
    _submitting = false;
    emit changed();
    emit submissionFinished();
  }
}

QCoro::Task<void> ComposerController::send(EditorRect editorRect, FlightStarter startFlight) {
  if (_disposed) co_return;
  const ChatTimelineState timeline = _chat->timeline();
  const ChatMessagePtr edited = timeline.find(_composition.editingMessageId.value_or(QString()));
  const bool hasAttachment = edited && edited->attachment();
  if (_submitting || voiceActive()) co_return;
  if (text::isBlank(_published.text()) && !hasAttachment) co_return;
  if (_input->isComposing()) co_return;
  _submitting = true;
  emit changed();

  // Measured before the send begins, while the editor still holds the text being sent.
  const std::optional<QRectF> source = editorRect ? editorRect() : std::nullopt;
  const void* session = _chat->session();
  const async::LifetimeToken alive = _lifetime.token();
  ChatTimelineSender::LocalMessageCallback onLocal;
  if (source && startFlight) {
    onLocal = [this, alive, session, source, startFlight](ChatMessagePtr message) {
      // Only into the chat and session that sent it, while the composer still shows them.
      if (!alive || _disposed || _chat->session() != session) return;
      startFlight(std::move(message), *source);
    };
  }
  // The failure is held back so that _submitting is released first, then rethrown to whoever
  // awaits send(), even when the composer has been disposed.
  std::exception_ptr failure;
  try {
    QCoro::Task<bool> sending = _chat->sendDraft(std::move(onLocal));
    co_await std::move(sending);
  } catch (...) {
    failure = std::current_exception();
  }
  if (alive && !_disposed) {
    _submitting = false;
    emit changed();
    emit submissionFinished();
  }
  if (failure) std::rethrow_exception(failure);
}

void ComposerController::cancelContext() {
  if (_disposed) return;
  _chat->cancelContext();
  _input->requestKeyboard();
}

}  // namespace velmo::chats

#include "moc_composer_controller.cpp"

#include "moc_composer_rules.cpp"
