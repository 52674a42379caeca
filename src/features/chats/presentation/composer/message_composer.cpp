/*
 * Connects the message editor on screen with one chat's draft and carries its sends. An edit
 * travels from the editor's input through publishDraft to the chat's composition, and comes back
 * through a subscription to syncComposition, where the comparison with _published ends the loop.
 * The model exposes this to QML and builds a new controller, subscriptions and emoji session for
 * each chat id in rebuild. Subscriptions hold a raw pointer to the controller, so they must be
 * dropped before it goes. A send may outlive both model and controller, so its callbacks check for
 * that first.
 */
#include "features/chats/presentation/composer/message_composer.h"

#include "core/errors/errors.h"
#include "core/services/message_composer_dismissal.h"
#include "core/services/qml_scope.h"
#include "core/session/client_session.h"
#include "core/text/text.h"
#include "features/chats/application/chat_providers.h"
#include "features/chats/presentation/common/message_links.h"
#include "features/chats/presentation/composer/outgoing_message_transition_coordinator.h"

#include <QQuickWindow>

#include <algorithm>

namespace velmo::chats {

// ---- ComposerLayout ---------------------------------------------------------------------------

ComposerLayout::Margins ComposerLayout::panelMargins(bool desktop, double available) {
  if (desktop) return {};
  // A height of 120 still gets the margin of 8, while 119 gets 4; NaN compares false with
  // everything and needs its own test to count as roomy.
  const bool roomy = std::isnan(available) || available >= kNoticeBelowFrom;
  return {12, roomy ? 8.0 : 4.0};
}

double ComposerLayout::heightLimit(bool desktop, double available, double safeAreaBottom) {
  const Margins margins = panelMargins(desktop, available);
  double limit = available - safeAreaBottom - 2 * margins.vertical;
  // The extra 32 makes the limit step down at the threshold: with no safe area, a phone with 239
  // available gets 223 and one with 240 gets 192.
  if (available >= kRoomyHeight) limit -= 32;
  // std::clamp would hand NaN straight back, so an unknown height is turned into the maximum
  // before it.
  if (std::isnan(limit)) return kMaxHeight;
  return std::clamp(limit, 0.0, kMaxHeight);
}

bool ComposerLayout::stacked(bool desktop, double textScale, double contentLimit) {
  return !desktop && 16 * textScale > 22 && contentLimit >= kNoticeBelowFrom;
}

double ComposerLayout::maxTextHeight(double contentLimit, bool stacked) {
  // A content limit of 200 leaves 176 for the text, or 128 when stacked; a limit below the
  // deductions gives 0.
  return std::max(0.0, contentLimit - 24 - (stacked ? 48 : 0));
}

double ComposerLayout::editorHeight(double lineHeight, double contentHeight, double limit) {
  // The outer max keeps the upper bound from falling below lineHeight, which std::clamp requires.
  // With lines of 20 and a limit of 50 the editor stops at 50; with a limit of 10 it still shows
  // 20.
  const double most = std::max(lineHeight, std::min(4 * lineHeight, limit));
  return std::clamp(contentHeight, lineHeight, most);
}

double ComposerLayout::dockHeight(bool open, double available, bool hasContext, double textScale) {
  if (!open) return 0;
  // With 300 available, a text scale of 1.5 and a reply bar, 300 - 48 - 96 - 66 leaves 90. With
  // 500, a scale of 1 and no bar the result is 372, cut to 320.
  double height = available - 32 * textScale - 96;
  if (hasContext) height -= 44 * textScale;
  return std::clamp(height, 0.0, kMaxDockHeight);
}

ComposerInputNotice ComposerInputNotice::of(const editor::MessageInputController& input) {
  return {input.draftSizeExceeded(), input.messageLengthExceeded(), input.pasteRejected(), input.formattingRemoved()};
}

ComposerNotice composerNotice(const ComposerInputNotice& input, const std::optional<ChatFailure>& sendFailure) {
  // The order is the priority: an oversized draft hides a rejected paste, and both hide an offline
  // failure.
  if (input.draftSizeExceeded) return ComposerNotice::draftSizeExceeded;
  if (input.messageLengthExceeded) return ComposerNotice::messageLengthExceeded;
  if (input.pasteRejected) return ComposerNotice::pasteRejected;
  if (input.formattingRemoved) return ComposerNotice::formattingRemoved;
  if (!sendFailure) return ComposerNotice::none;
  switch (*sendFailure) {
    case ChatFailure::invalidMessage: return ComposerNotice::messageLengthExceeded;
    case ChatFailure::offline: return ComposerNotice::offline;
    default: return ComposerNotice::saveFailed;
  }
}

// ---- ComposerController -----------------------------------------------------------------------

ComposerController::ComposerController(std::unique_ptr<ComposerChat> chat, QObject* parent)
    : QObject(parent), _chat(std::move(chat)) {
  _composition = _chat->composition();
  _timeline = _chat->timeline();
  _published = _composition.formatted;
  // Until attachments can be taken from the clipboard, every paste goes to the editor as text.
  _input = std::make_unique<editor::MessageInputController>(_published, []() -> QCoro::Task<bool> { co_return false; });
  connect(_input.get(), &editor::MessageInputController::changed, this, &ComposerController::publishDraft);
  _inputNotice = ComposerInputNotice::of(*_input);
  // Taking over the target that is already set keeps the first syncComposition with the same
  // target from asking for the focus. An edit takes precedence over a reply, as in
  // syncComposition.
  _contextTarget = _composition.editingMessageId ? _composition.editingMessageId
                   : _composition.replyTo       ? std::optional<QString>(_composition.replyTo->sourceMessageId())
                                                : std::nullopt;
}

ComposerController::~ComposerController() { dispose(); }

void ComposerController::dispose() {
  if (_disposed) return;
  _disposed = true;
  // A send still waiting holds a token from this guard; making it stale stops that send from
  // touching members or emitting when it resumes.
  _lifetime.invalidate();
  disconnect(_input.get(), nullptr, this, nullptr);
  _input->dispose();
}

void ComposerController::publishDraft() {
  if (_disposed) return;
  const FormattedMessageText& text = _input->published();
  const bool changedText = !(text == _published);
  const ComposerInputNotice notice = ComposerInputNotice::of(*_input);
  // The flags can change without the text, for instance on a rejected paste. Then listeners are
  // told but the chat's draft is left alone.
  if (!changedText && notice == _inputNotice) return;
  _inputNotice = notice;
  if (changedText) {
    // Remembered first, so the composition change this causes does not rewrite the editor.
    _published = text;
    _chat->updateFormatted(text);
    // New text makes the last failure out of date, so its notice goes with the first edit.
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
  // Only a different target counts as new: edits to the text of the same reply leave the focus
  // alone, and so does the end of a reply or edit.
  if (target != _contextTarget) {
    _contextTarget = target;
    if (target) emit contextFocusRequested();
  }
  if (!(composition.formatted == _published)) {
    // Stored before the editor is rewritten, so the change signal this may cause finds equal text
    // in publishDraft and is not sent back to the chat.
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
  // An edited message that the timeline does not hold counts as having no attachment, so blank
  // text then cannot be sent.
  const ChatMessagePtr message = _timeline.find(*_composition.editingMessageId);
  return message && message->attachment();
}

bool ComposerController::canSend() const {
  if (!loaded() || _submitting || _disposed) return false;
  return !text::isBlank(_published.text()) || editingAttachment();
}

bool ComposerController::showsRecord() const {
  return text::isBlank(_input->published().text()) && !editing();
}

QCoro::Task<void> ComposerController::send(EditorRect editorRect, FlightStarter startFlight) {
  if (_disposed) co_return;
  // Asked of the chat at this moment, not taken from the copy that syncTimeline stored last.
  const ChatTimelineState timeline = _chat->timeline();
  const ChatMessagePtr edited = timeline.find(_composition.editingMessageId.value_or(QString()));
  const bool hasAttachment = edited && edited->attachment();
  if (_submitting) co_return;
  if (text::isBlank(_published.text()) && !hasAttachment) co_return;
  // While the input is composing, the request is dropped and not kept for later.
  if (_input->isComposing()) co_return;
  // Set before the first wait, so a second request during the send returns at the check above.
  _submitting = true;
  emit changed();

  // Measured before the send starts, because the editor may shrink once the chat clears the
  // composition.
  const std::optional<QRectF> source = editorRect ? editorRect() : std::nullopt;
  // Serves only as an identity to compare later and is not dereferenced.
  const void* session = _chat->session();
  const async::LifetimeToken alive = _lifetime.token();
  ChatTimelineSender::LocalMessageCallback onLocal;
  // Without a rectangle or a starter the callback stays empty and the message is sent with no
  // flight.
  if (source && startFlight) {
    // The token is captured by value and tested first, since the other two tests read a controller
    // that may no longer exist when the message arrives.
    onLocal = [this, alive, session, source, startFlight](ChatMessagePtr message) {
      // Only into the chat and session that sent it, while the composer still shows them.
      if (!alive || _disposed || _chat->session() != session) return;
      startFlight(std::move(message), *source);
    };
  }
  // The exception is held until the state is reset, so a failed send also leaves the submitting
  // state and emits submissionFinished before the caller sees the error.
  std::exception_ptr failure;
  try {
    QCoro::Task<bool> sending = _chat->sendDraft(std::move(onLocal));
    // The bool result is not looked at: true and false end the submission alike, and only an
    // exception counts as a failure here.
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

// ---- MessageComposerModel ---------------------------------------------------------------------

namespace {

// The chat side of the running application: the providers of one chat id.
class ProviderComposerChat final : public ComposerChat {
 public:
  ProviderComposerChat(state::ProviderScope& scope, QString chatId) : _scope(scope), _chatId(std::move(chatId)) {}

  ChatComposition composition() const override {
    return _scope.read(chatCompositionProvider.controller())->read(_chatId);
  }
  ChatTimelineState timeline() const override { return _scope.read(chatTimelineProvider(_chatId)); }
  void updateFormatted(const FormattedMessageText& text) override {
    _scope.read(chatCompositionProvider.controller())->updateFormatted(_chatId, text);
  }
  void cancelContext() override { _scope.read(chatCompositionProvider.controller())->cancelContext(_chatId); }
  void clearSendFailure() override { _scope.read(chatTimelineProvider(_chatId).controller())->clearSendFailure(); }
  QCoro::Task<bool> sendDraft(ChatTimelineSender::LocalMessageCallback onLocalMessage) override {
    std::shared_ptr<ChatTimelineController> controller = _scope.read(chatTimelineProvider(_chatId).controller());
    return sendWith(std::move(controller), std::move(onLocalMessage));
  }
  const void* session() const override { return _scope.read(sessionControllerProvider).get(); }

 private:
  // The coroutine frame owns the shared pointer, so the timeline controller lives until the send
  // has ended even if its provider lets go of it. Being static, it also does not depend on this
  // object surviving the wait.
  static QCoro::Task<bool> sendWith(std::shared_ptr<ChatTimelineController> controller,
                                    ChatTimelineSender::LocalMessageCallback onLocalMessage) {
    QCoro::Task<bool> sending = controller->sendDraft(std::move(onLocalMessage));
    co_return co_await std::move(sending);
  }

  state::ProviderScope& _scope;
  QString _chatId;
};

// Ends the error path of a send: the task's owner here is the coroutine itself, and a
// std::exception is reported instead of being lost with a task nobody awaits.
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
  if (_controller) _controller->disconnect(this);
  detachDismissal();
  if (_editor) _editor->disconnect(this);
  // The subscriptions call into the controller through a raw pointer, so they end before it is
  // disposed.
  _compositions.reset();
  _timeline.reset();
  if (_controller) _controller->dispose();
}

void MessageComposerModel::componentComplete() {
  // QML may set the chat id before the component is complete; setChatId then only stores it, and
  // the one rebuild below uses it.
  _complete = true;
  try {
    _scope = &services::providerScopeFor(this);
  } catch (const std::exception& error) {
    ErrorReporter::report(error, QStringLiteral("message composer"));
    return;
  }
  rebuild();
}

void MessageComposerModel::setChatId(const QString& chatId) {
  if (chatId == _chatId) return;
  _chatId = chatId;
  emit chatIdChanged();
  if (_complete) rebuild();
}

QObject* MessageComposerModel::dismissal() const { return _dismissal; }

void MessageComposerModel::setDismissal(QObject* dismissal) {
  // The cast gives null for an object of another type, so such a value detaches the current
  // dismissal just as null does.
  auto* next = qobject_cast<services::MessageComposerDismissal*>(dismissal);
  if (next == _dismissal) return;
  // Must run before _dismissal is replaced, because the handle was issued by the old object.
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
  if (_dismissal && _dismissalHandle) _dismissal->detach(_dismissalHandle);
  _dismissalHandle = 0;
}

void MessageComposerModel::setCoordinator(OutgoingMessageTransitionCoordinator* coordinator) {
  if (coordinator == _coordinator) return;
  _coordinator = coordinator;
  emit coordinatorChanged();
}

void MessageComposerModel::setEditor(editor::MessageEditorModel* editor) {
  if (editor == _editor) return;
  // Without this the replaced editor could still trigger send.
  if (_editor) _editor->disconnect(this);
  _editor = editor;
  bindEditor();
  emit editorChanged();
}

void MessageComposerModel::setEditorItem(QQuickItem* item) {
  if (item == _editorItem) return;
  _editorItem = item;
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
  // Editor and controller may arrive in either order: this serves a controller that came first,
  // and rebuild serves an editor that did.
  if (_controller) _editor->setInput(&_controller->input());
}

void MessageComposerModel::rebuild() {
  _compositions.reset();
  _timeline.reset();
  // The old controller stays alive in this local until the editor and the emoji session have moved
  // on, because both refer to its input.
  std::unique_ptr<ComposerController> previous = std::move(_controller);
  if (_scope && !_chatId.isEmpty()) {
    try {
      auto controller = std::make_unique<ComposerController>(std::make_unique<ProviderComposerChat>(*_scope, _chatId));
      ComposerController* raw = controller.get();
      // The selector narrows the map of all chats to this one; a chat without an entry reads as an
      // empty composition, which clears the editor.
      _compositions = _scope->subscribe(
          chatCompositionProvider,
          [chatId = _chatId](const ChatCompositionMap& map) { return map.value(chatId).value_or(ChatComposition{}); },
          [raw](const ChatComposition&, const ChatComposition& next) { raw->syncComposition(next); });
      _timeline = _scope->subscribe(chatTimelineProvider(_chatId),
                                    [raw](const ChatTimelineState&, const ChatTimelineState& next) { raw->syncTimeline(next); });
      // Picks up what changed between the controller's own first read and the subscriptions. Its
      // signals are connected only afterwards, so the model reports the result once, at the end of
      // rebuild.
      raw->syncTimeline(_timeline.read());
      raw->syncComposition(_compositions.read());
      connect(raw, &ComposerController::changed, this, &MessageComposerModel::stateChanged);
      connect(raw, &ComposerController::contextFocusRequested, this, &MessageComposerModel::focusRequested);
      // On a phone the focus is not requested again after a send.
      connect(raw, &ComposerController::submissionFinished, this, [this] {
        if (_desktop) emit focusRequested();
      });
      _controller = std::move(controller);
    } catch (const std::exception& error) {
      ErrorReporter::report(error, QStringLiteral("message composer"));
      _compositions.reset();
      _timeline.reset();
    }
  }
  if (_editor && _controller) _editor->setInput(&_controller->input());
  // The emoji session works on one controller's input: a new controller gets a new one, and the
  // old one closes its popover before its input goes.
  std::unique_ptr<ComposerEmojiSession> previousEmoji = std::move(_emojiSession);
  if (_controller) _emojiSession = std::make_unique<ComposerEmojiSession>(_controller->input(), _desktop);
  // Announced while the old session still exists, so bindings can move to the new one before it is
  // destroyed.
  if (previousEmoji || _emojiSession) emit emojiSessionChanged();
  previousEmoji.reset();
  if (previous) {
    // The editor view already shows the new input (above), so the old one can go at once.
    previous->disconnect(this);
    previous->dispose();
    previous.reset();
  }
  emit stateChanged();
}

QString MessageComposerModel::context() const {
  if (!_controller) return QStringLiteral("none");
  const ChatComposition& composition = _controller->composition();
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
    // During an edit the preview follows the text in the editor, not the message as it was sent.
    preview = _controller->input().published().text();
  } else if (composition.replyTo) {
    // Spoilers are masked so that the reply bar does not reveal what the message hides.
    preview = maskSpoilers(composition.replyTo->formattedText());
  }
  // One line: the bar cuts it with an ellipsis.
  return preview.simplified();
}

QString MessageComposerModel::notice() const {
  if (!_controller) return {};
  // There is no default label, so a compiler that checks enum switches can point out a notice
  // added without a key. The return after the switch covers a value outside the enum.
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
  // An item outside a window or without an area has no usable start point, and the send then goes
  // without a flight.
  if (!_editorItem || !_editorItem->window() || _editorItem->width() <= 0 || _editorItem->height() <= 0) {
    return std::nullopt;
  }
  // Scene coordinates: an editor of 300 by 40 placed at (10, 600) in the window gives exactly that
  // rectangle, wherever it sits in the item tree.
  return _editorItem->mapRectToScene(QRectF(0, 0, _editorItem->width(), _editorItem->height()));
}

void MessageComposerModel::send() {
  if (!_controller) return;
  // The guarded pointer turns null when the model is destroyed, which both callbacks test because
  // they may run later than this call.
  QPointer<MessageComposerModel> self(this);
  ComposerController::FlightStarter start = [self](ChatMessagePtr message, QRectF source) {
    if (!self || !self->_coordinator) return;
    self->_coordinator->prepare(message, source, self->_editorItem);
  };
  // The returned task is dropped on purpose: a QCoro coroutine starts at once and runs on without
  // its task object.
  reportSendFailure(_controller->send([self]() { return self ? self->editorRect() : std::nullopt; }, std::move(start)));
}

void MessageComposerModel::cancelContext() {
  if (_controller) _controller->cancelContext();
}

void MessageComposerModel::openEditorLink(const QString& link) {
  // The editor is the composer's item on screen: a composer gone meanwhile shows nothing.
  chats::openEditorLink(_editorItem, link);
}

}  // namespace velmo::chats
