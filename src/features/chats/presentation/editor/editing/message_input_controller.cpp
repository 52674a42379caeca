/*
 * Keeps a rich text editor within what can be sent as a message and within the size limits. Text
 * changes reach the gate allowTextReplacement, which sends plain text to textPath and deltas to
 * pastePath; both let MessageInputBudget measure the outcome before anything is applied. The
 * editor's changed signal then runs readDocument, which refreshes _published from the document or
 * rolls the change back. Measuring, metadata edits and deletions all work from _published, so it
 * has to match the document whenever an edit begins. The selection snapshot at the end is
 * independent of this flow.
 */
#include "features/chats/presentation/editor/editing/message_input_controller.h"

#include "core/errors/errors.h"
#include "core/text/text.h"
#include "features/chats/domain/message_markers.h"
#include "features/chats/presentation/editor/clipboard/message_paste.h"
#include "features/chats/presentation/editor/document/message_document_codec.h"
#include "features/chats/presentation/editor/editing/message_format_commands.h"

#include <QKeyEvent>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace velmo::chats::editor {

namespace {

// Code points up to a bound: counting stops once the bound is passed.
qsizetype boundedCodePoints(const QString& text, qsizetype bound) {
  // A string never has more code points than UTF-16 units, so here the full count cannot pass the
  // bound. Past this line a result above the bound means only "more than that": nine letters with
  // a bound of 4 give 5.
  if (text.size() <= bound) return text::codePointCount(text);
  qsizetype count = 0;
  const QChar* data = text.constData();
  const qsizetype size = text.size();
  for (qsizetype i = 0; i < size && count <= bound; ++i) {
    if (data[i].isHighSurrogate() && i + 1 < size && data[i + 1].isLowSurrogate()) ++i;
    ++count;
  }
  return count;
}

// Whether the code point at `at` is a regional indicator (a flag letter, U+1F1E6..U+1F1FF).
bool isRegionalIndicatorAt(const QString& text, qsizetype at) {
  // These letters lie outside the basic plane, so each takes two UTF-16 units: 0xD83C and a second
  // one that tells the letter. An offset below 0 or on the last unit gives false.
  return at >= 0 && at + 1 < text.size() && text[at].unicode() == 0xD83C && text[at + 1].unicode() >= 0xDDE6 &&
         text[at + 1].unicode() <= 0xDDFF;
}

// Where the last user-perceived character before `end` starts (-1 when the segmenter finds none).
// Only a window before `end` is segmented, not the whole draft on every Backspace; the window
// grows while the character could begin before it, and never starts inside a run of flag letters,
// which pair up from the start of their run.
qsizetype previousGraphemeStart(const QString& text, qsizetype end) {
  // The window grows from 64 to 256 to 1024 units and so on, and the loop ends at the latest when
  // it reaches the start of the text.
  for (qsizetype window = 64;; window *= 4) {
    qsizetype from = std::max<qsizetype>(0, end - window);
    // Starting on the second half of a surrogate pair would split a character, so the window
    // begins one unit earlier.
    if (from > 0 && text[from].isLowSurrogate()) --from;
    while (from >= 2 && isRegionalIndicatorAt(text, from - 2)) from -= 2;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.constData() + from, end - from);
    finder.setPosition(end - from);
    const qsizetype previous = finder.toPreviousBoundary();
    if (previous < 0) return -1;
    // A boundary at 0 of the window may only be the place where the window was cut, not the start
    // of a character. It counts only when the window begins at the start of the text; otherwise a
    // larger one is tried.
    if (previous > 0 || from == 0) return from + previous;
  }
}

}  // namespace

// ---- MessageInputBudget -----------------------------------------------------------------------

bool MessageInputBudget::exceedsDraftSize(const QString& text) {
  return boundedCodePoints(text, kDraftSizeLimit) > kDraftSizeLimit;
}

// Goes from cheap checks to expensive ones and leaves `controller` unchanged, since the exact
// measurement runs on a copy. For a paste, `replacement` is the plain text of the pasted content
// and `pasted` is what would really go in.
MessageInputAllowance MessageInputBudget::assessReplacement(const FormattedMessageText& current,
                                                            const EditorController& controller,
                                                            const QString& replacement, qsizetype index,
                                                            qsizetype length, const std::optional<Delta>& pasted) {
  // A pure deletion passes whatever the size, so a draft that is already too long can still be
  // shortened.
  if (replacement.isEmpty() && length >= 1) return MessageInputAllowance::allowed;
  if (exceedsDraftSize(replacement)) return MessageInputAllowance::draftSizeExceeded;
  const QString& text = current.text();
  index = std::clamp<qsizetype>(index, 0, text.size());
  length = std::clamp<qsizetype>(length, 0, text.size() - index);
  QString prospective;
  prospective.reserve(text.size() - length + replacement.size());
  prospective.append(QStringView(text).left(index)).append(replacement).append(QStringView(text).mid(index + length));
  const qsizetype points = boundedCodePoints(prospective, kDraftSizeLimit);
  if (points > kDraftSizeLimit) return MessageInputAllowance::draftSizeExceeded;
  // The draft limit applies to the raw text, the message limit to the normalised one. Normalising
  // only takes characters away, so raw text within the message limit needs no exact measurement.
  if (points <= kMessageLengthLimit) return MessageInputAllowance::allowed;

  // Normalising removes only marker delimiters, escapes and surrounding whitespace (and the
  // language of a fence, which this bound leaves to the exact evaluation): when what must survive
  // is already over the limit, the exact evaluation cannot allow the edit either.
  if (!prospective.contains(QLatin1String("```"))) {
    static const QString removable = QStringLiteral("*_~|`\\");
    // This count is a lower bound: "*a b*" counts 2, for a and b, although the inner space may
    // stay as well. It can therefore only prove that a message is too long; a count within the
    // limit goes on to the exact measurement.
    qsizetype surviving = 0;
    const QChar* data = prospective.constData();
    for (qsizetype i = 0, size = prospective.size(); i < size; ++i) {
      if (data[i].isHighSurrogate() && i + 1 < size && data[i + 1].isLowSurrogate()) ++i;
      else if (text::isWhitespace(data[i]) || removable.contains(data[i])) continue;
      if (++surviving > kMessageLengthLimit) return MessageInputAllowance::messageLengthExceeded;
    }
  }

  // Long enough to matter: measure the message exactly as a send would take it.
  EditorController scratch(std::make_shared<EditorDocument>(controller.document()->toDelta()), controller.selection());
  // The typing style affects how inserted plain text is formatted, so the copy needs the same one
  // to give the same message.
  scratch.forceTypingStyle(controller.typingStyle());
  bool applied = pasted ? MessageMetadataEdit::replacePaste(scratch, index, length, *pasted, current)
                        : MessageMetadataEdit::replace(scratch, index, length, replacement, current);
  // The copy has no replace-text gate installed, so replaceText applies directly and does not come
  // back to this check.
  if (!applied) {
    if (pasted) {
      scratch.replaceText(index, length, *pasted);
    } else {
      scratch.replaceText(index, length, replacement);
    }
  }
  const FormattedMessageText normalized = normalizeMessageInput(MessageDeltaReader::read(*scratch.document()));
  scratch.dispose();
  return text::codePointCount(normalized.text()) > kMessageLengthLimit ? MessageInputAllowance::messageLengthExceeded
                                                                       : MessageInputAllowance::allowed;
}

// ---- MessageInputController -------------------------------------------------------------------

MessageInputController::MessageInputController(FormattedMessageText initial, ClipboardCallback clipboardCallback,
                                               QObject* parent)
    : QObject(parent), _clipboardCallback(std::move(clipboardCallback)), _published(std::move(initial)) {
  // The writer's document serves only to produce the delta; the editor gets a document of its own,
  // and the temporary one is closed.
  auto written = MessageDeltaWriter::write(_published);
  auto document = std::make_shared<EditorDocument>(written->toDelta());
  written->close();
  const qsizetype end = _published.text().size();
  _editor = std::make_unique<EditorController>(document, TextSelection::collapsed(end));
  _editor->setReplaceTextGate(
      [this](qsizetype index, qsizetype length, const ReplacementData& data) { return allowTextReplacement(index, length, data); });
  _editor->setPasteHook([this]() { return interceptPaste(); });
  connect(_editor.get(), &EditorController::changed, this, &MessageInputController::readDocument);
  // Records the new document as already read at revision 0. A notification that changes no text,
  // such as a moved caret, then skips the reading.
  _lastDocument = document.get();
  _lastRevision = 0;
}

// A paste may still be suspended in interceptPaste. Clearing the flag first tells it, when it
// resumes, not to touch this object any more.
MessageInputController::~MessageInputController() {
  *_alive = false;
  dispose();
}

void MessageInputController::readDocument() {
  // While replaceFormatted swaps the document it sets _published itself, so notifications from the
  // swap must not trigger a reading.
  if (_replacing || _disposed) return;
  const EditorDocument* document = _editor->document().get();
  // The revision alone is not enough: a replaced document starts again at 0 and could match the
  // old number.
  if (document != _lastDocument || document->revision() != _lastRevision) {
    try {
      // One change since the last reading: only the lines around it are read again.
      const bool oneChange = _publishedIsRead && document == _lastDocument && document->revision() == _lastRevision + 1;
      // readChange builds on the previous reading, so that must come from the same document
      // exactly one revision earlier. After replaceFormatted, _published was assigned and not
      // read, so _publishedIsRead is false and the whole document is read once.
      _published = oneChange ? MessageDeltaReader::readChange(*document, _published) : MessageDeltaReader::read(*document);
      _publishedIsRead = true;
      _lastDocument = document;
      _lastRevision = document->revision();
    } catch (const std::exception& error) {
      // A document that does not read as a message never stands: the editor goes back to the last
      // one that did, so what it shows is always what a send would take.
      ErrorReporter::report(error, QStringLiteral("message editor"));
      // On failure _published and the last-read marks keep their values, so later notifications
      // are compared with the last revision that could be read. If there is nothing to roll back,
      // listeners are still notified below.
      if (_editor->rollBackLastChange()) return;  // the rollback notifies again
    }
  }
  emit changed();
}

bool MessageInputController::isComposing() const {
  const qsizetype start = _editor->composingStart();
  const qsizetype end = _editor->composingEnd();
  return start >= 0 && end >= 0 && start != end;
}

// Sets one of the two limit flags and clears the other, so at most one is up. It returns false so
// that the gate can pass the result straight on and the editor drops the edit.
bool MessageInputController::refuse(MessageInputAllowance allowance) {
  if (allowance == MessageInputAllowance::draftSizeExceeded) {
    _draftSizeExceeded = true;
    _messageLengthExceeded = false;
  } else {
    _messageLengthExceeded = true;
    _draftSizeExceeded = false;
  }
  _editor->pushValueToInput();
  emit changed();
  return false;
}

// replaceText runs through the gate again. _applying lets this inner call pass; without it the
// gate would lead back into textPath or pastePath without end. It is reset on an exception too, as
// the gate would otherwise stay open.
void MessageInputController::applyThroughEditor(qsizetype index, qsizetype length, const ReplacementData& data,
                                                TextSelection selection) {
  _applying = true;
  try {
    _editor->replaceText(index, length, data, selection);
  } catch (...) {
    _applying = false;
    throw;
  }
  _applying = false;
}

// True lets the editor carry out the replacement itself. False means it must do nothing more,
// either because the edit was refused or because it has already been applied here.
bool MessageInputController::allowTextReplacement(qsizetype index, qsizetype length, const ReplacementData& data) {
  if (_applying || std::holds_alternative<std::monostate>(data)) return true;
  if (const auto* text = std::get_if<QString>(&data)) return textPath(index, length, *text);
  if (const auto* delta = std::get_if<Delta>(&data)) return pastePath(index, length, *delta);
  // What is neither empty, text nor a delta cannot be part of a message and is turned down as a
  // rejected paste.
  _pasteRejected = true;
  _editor->pushValueToInput();
  emit changed();
  return false;
}

bool MessageInputController::textPath(qsizetype i, qsizetype n, const QString& t) {
  const qsizetype textLength = _editor->document()->length() - 1;
  // Taken before clamping, as it tells whether the edit reaches the final "\n". With the text
  // "abc", replacing 3 characters from offset 1 gives 4, beyond the text length of 3, and the
  // length is then clamped to 2.
  const qsizetype rawEnd = i + n;
  i = std::clamp<qsizetype>(i, 0, textLength);
  n = std::clamp<qsizetype>(n, 0, textLength - i);
  const MessageInputAllowance allowance = MessageInputBudget::assessReplacement(_published, *_editor, t, i, n);
  if (allowance != MessageInputAllowance::allowed) return refuse(allowance);
  _draftSizeExceeded = false;
  _messageLengthExceeded = false;
  if (rawEnd <= textLength) {
    // Negated because a true result means the edit is already in the document; letting the editor
    // apply it as well would insert the text twice.
    return !MessageFormatCommands::replacePreservingMetadata(*_editor, i, n, t, _published);
  }
  // The final line break is never replaced: apply the part within the text ourselves.
  const TextSelection caret = TextSelection::collapsed(i + t.size());
  if (!MessageFormatCommands::replacePreservingMetadata(*_editor, i, n, t, _published, caret)) {
    applyThroughEditor(i, n, t, caret);
  }
  return false;
}

// Collects the plain text for measuring, sanitises the delta, measures the outcome and applies it.
// It returns false on every path, because the editor must never insert the raw paste itself.
bool MessageInputController::pastePath(qsizetype i, qsizetype n, const Delta& pasted) {
  QString collected;
  for (const DeltaOp& op : pasted.ops()) {
    if (!op.isInsert() || op.embed) {
      _pasteRejected = true;
      _editor->pushValueToInput();
      emit changed();
      return false;
    }
    // Each piece is tested before it is appended, so one oversized piece is not joined to the rest
    // first. It replaces what was collected, which makes the check after the loop refuse the
    // paste.
    if (MessageInputBudget::exceedsDraftSize(op.text)) {
      collected = op.text;
      break;
    }
    collected += op.text;
    if (collected.size() > kPasteReadLimit) break;
  }
  if (MessageInputBudget::exceedsDraftSize(collected)) return refuse(MessageInputAllowance::draftSizeExceeded);
  const MessagePasteResult result = MessageDeltaPaste::sanitize(pasted);
  // Both flags are set before the early return, so listeners find them current when changed() is
  // emitted.
  _formattingRemoved = result.formattingRemoved;
  _pasteRejected = result.rejected;
  if (result.rejected) {
    _editor->pushValueToInput();
    emit changed();
    return false;
  }
  const qsizetype textLength = _editor->document()->length() - 1;
  i = std::clamp<qsizetype>(i, 0, textLength);
  n = std::clamp<qsizetype>(n, 0, textLength - i);
  const MessageInputAllowance allowance =
      MessageInputBudget::assessReplacement(_published, *_editor, collected, i, n, result.delta);
  if (allowance != MessageInputAllowance::allowed) return refuse(allowance);
  _draftSizeExceeded = false;
  _messageLengthExceeded = false;
  // Uses the length of the sanitised delta, since sanitising may change the text and the raw
  // length could put the caret in the wrong place.
  const TextSelection caret = TextSelection::collapsed(i + result.delta.length());
  if (!MessageFormatCommands::replacePastePreservingMetadata(*_editor, i, n, result.delta, _published, caret)) {
    applyThroughEditor(i, n, result.delta, caret);
  }
  return false;
}

// Offers the paste to the clipboard callback first. False lets the editor go on with its own
// paste; true means there is nothing left for it to do, because the callback took it or the editor
// has changed or gone meanwhile.
QCoro::Task<bool> MessageInputController::interceptPaste() {
  if (_disposed) co_return true;
  std::weak_ptr<bool> alive = _alive;
  const std::shared_ptr<EditorDocument> document = _editor->document();
  const TextSelection selection = _editor->selection();
  const FormattedMessageText published = _published;
  bool taken = false;
  if (_clipboardCallback) {
    // The copy lives in the coroutine frame. If the callback is a lambda coroutine, its captures
    // must outlive the wait, and the member could be destroyed with this object before that.
    ClipboardCallback callback = _clipboardCallback;
    QCoro::Task<bool> task = callback();
    taken = co_await std::move(task);
  }
  // Comes before any use of a member, because this object may have been destroyed during the wait.
  if (alive.expired() || !*alive.lock()) co_return true;
  // The saved selection fits only the text it was taken from. If the document or the message
  // changed during the wait, its offsets could point elsewhere, so the paste is dropped.
  if (!taken && !_disposed && _editor->document() == document && _published == published) {
    _editor->updateSelection(selection);
    co_return false;
  }
  co_return true;
}

// Replaces a range through the editor, so the gate and its limits apply as for typing. Keyboard
// requests are held back during the change unless the keyboard is wanted and enabled, and the
// setting is restored on both exits.
void MessageInputController::insertText(const QString& text, TextSelection selection, bool showKeyboard) {
  const qsizetype length = _published.text().size();
  const qsizetype start = std::clamp<qsizetype>(selection.start(), 0, length);
  const qsizetype end = std::clamp<qsizetype>(selection.end(), start, length);
  _editor->setNoKeyboardRequest(showKeyboard ? !_keyboardEnabled : true);
  try {
    _editor->replaceText(start, end - start, text, TextSelection::collapsed(start + text.size()), !showKeyboard);
  } catch (...) {
    _editor->setNoKeyboardRequest(!_keyboardEnabled);
    throw;
  }
  _editor->setNoKeyboardRequest(!_keyboardEnabled);
  if (showKeyboard) requestKeyboard();
}

// Deletes the selection or, for a caret, one whole user-perceived character. Behind a flag emoji,
// which takes four UTF-16 units, all four go. At the start of the text nothing happens.
void MessageInputController::deletePrevious(TextSelection selection, bool showKeyboard) {
  const QString& text = _published.text();
  const qsizetype start = std::clamp<qsizetype>(selection.start(), 0, text.size());
  const qsizetype end = std::clamp<qsizetype>(selection.end(), start, text.size());
  if (start == end) {
    if (start == 0) return;
    const qsizetype previous = previousGraphemeStart(text, start);
    // If no boundary is found, one UTF-16 unit is removed so that the key still has an effect.
    insertText(QString(), {previous < 0 ? start - 1 : previous, start}, showKeyboard);
    return;
  }
  insertText(QString(), {start, end}, showKeyboard);
}

void MessageInputController::enableKeyboard() {
  _keyboardEnabled = true;
  _editor->setNoKeyboardRequest(false);
}

void MessageInputController::requestKeyboard() {
  enableKeyboard();
  _editor->requestKeyboard();
}

QCoro::Task<void> MessageInputController::hideKeyboard() {
  // This stays off until enableKeyboard runs; insertText and replaceFormatted restore the editor's
  // setting from it after each change.
  _keyboardEnabled = false;
  _editor->setNoKeyboardRequest(true);
  _editor->hideKeyboard();
  co_return;
}

// Returns true when the key is used up and must not reach the editor, with or without an effect.
bool MessageInputController::handleKey(const QKeyEvent& event, bool desktop, const std::function<void()>& send) {
  if (event.type() != QEvent::KeyPress || event.isAutoRepeat()) return false;
  const Qt::KeyboardModifiers modifiers = event.modifiers();
  const bool command = modifiers & (Qt::ControlModifier | Qt::MetaModifier);
  const bool shift = modifiers & Qt::ShiftModifier;
  const int key = event.key();
  if (command) {
    // Editor shortcuts for headings, lists and indentation, which a message cannot carry.
    static const QList<int> digits = {Qt::Key_0, Qt::Key_1, Qt::Key_2, Qt::Key_3, Qt::Key_4, Qt::Key_5, Qt::Key_6,
                                      // the same digits as Shift reports them on a US layout
                                      Qt::Key_ParenRight, Qt::Key_Exclam, Qt::Key_At, Qt::Key_NumberSign,
                                      Qt::Key_Dollar, Qt::Key_Percent, Qt::Key_AsciiCircum};
    // Shift is not looked at, so Ctrl+Shift+M is swallowed as well. handleMessageFormatShortcut
    // maps that to monospace and has to see the event before this method does.
    if (key == Qt::Key_G || key == Qt::Key_M || digits.contains(key)) return true;
    if (shift && (key == Qt::Key_L || key == Qt::Key_O || key == Qt::Key_C)) return true;
  }
  if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
  // Shift+Enter goes on to the editor even with Ctrl held, and so does a plain Enter when
  // `desktop` is false.
  if (shift) return false;
  if (desktop || command) {
    // During text composition Enter belongs to the input method, so the key is consumed without
    // sending a half-composed message.
    if (!isComposing() && send) send();
    return true;
  }
  return false;
}

void MessageInputController::replaceFormatted(const FormattedMessageText& text, bool showKeyboard) {
  // An equal message leaves everything in place, including the caret, the undo history and the
  // warning flags.
  if (text == _published) return;
  _replacing = true;
  _published = text;
  _publishedIsRead = false;
  _editor->setNoKeyboardRequest(showKeyboard ? !_keyboardEnabled : true);
  try {
    auto written = MessageDeltaWriter::write(text);
    auto document = std::make_shared<EditorDocument>(written->toDelta());
    written->close();
    // Holds the old document until the editor has switched to the new one; only then can it be
    // closed.
    std::shared_ptr<EditorDocument> old = _editor->document();
    _lastDocument = document.get();
    _lastRevision = 0;
    _editor->setDocument(document, TextSelection::collapsed(text.text().size()));
    old->close();
  } catch (...) {
    _editor->setNoKeyboardRequest(!_keyboardEnabled);
    _replacing = false;
    throw;
  }
  _editor->setNoKeyboardRequest(!_keyboardEnabled);
  _replacing = false;
  // The flags describe the last edit of the old text and mean nothing for the new one.
  _formattingRemoved = _pasteRejected = _messageLengthExceeded = _draftSizeExceeded = false;
}

void MessageInputController::dispose() {
  // The destructor calls this again after an explicit dispose, so a second call must do nothing.
  if (_disposed) return;
  _disposed = true;
  // Disconnected first, so that signals from the closing editor no longer reach readDocument.
  disconnect(_editor.get(), nullptr, this, nullptr);
  _editor->dispose();
}

// ---- MessageSelectionSnapshot -----------------------------------------------------------------

MessageSelectionSnapshot::MessageSelectionSnapshot(EditorController& controller, std::optional<TextSelection> selection)
    : _controller(&controller),
      _document(controller.document()),
      _plainText(controller.plainText()),
      _selection(selection.value_or(controller.selection())) {}

// Puts the selection back only on the same document with the same text; another document with
// equal text is refused as well. The controller is held by plain pointer and must outlive the
// snapshot.
bool MessageSelectionSnapshot::restore() const {
  const auto& document = _controller->document();
  if (document != _document || document->plainText() != _plainText) return false;
  // The last valid position is just before the final "\n". For "abc" the length is 4, so an end of
  // 3 is accepted and 4 is not.
  if (_selection.start() < 0 || _selection.end() < 0 || _selection.end() >= document->length()) return false;
  _controller->updateSelection(_selection);
  return true;
}

}  // namespace velmo::chats::editor

#include "moc_message_input_controller.cpp"
