/*
 * Keeps a text area equal to the document of an editor controller. Input events are caught in the
 * event filter and turned into edits on the controller; its change signal then leads to
 * syncView(), which writes the differing part of the text, the selection, the inline formats and
 * the block looks back to the area. One flag mutes the signals the area raises while it is being
 * written, another lets the model's own composition event through the filter. The highlighter
 * holds a plain pointer to the editor, so it has to be dropped whenever the controller or the area
 * is exchanged. Clipboard work runs in coroutines that may outlast the model.
 */
#include "features/chats/presentation/editor/surface/message_editor_model.h"

#include "core/errors/errors.h"
#include "core/platform/platform_providers.h"
#include "core/services/qml_scope.h"
#include "core/state/provider_scope.h"
#include "features/chats/presentation/editor/clipboard/message_clipboard.h"
#include "features/chats/presentation/editor/document/message_document_codec.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QQuickTextDocument>
#include <QTextBoundaryFinder>
#include <QTextDocument>

#include <algorithm>

namespace velmo::chats::editor {

namespace {

// Awaits the task inside the try block, so a failure after a suspension is caught as well. The
// callers do not wait for the result, and both parameters are taken by value so that they live in
// the coroutine frame after the caller has returned.
QCoro::Task<void> reportFailure(QCoro::Task<void> task, QString context) {
  try {
    co_await std::move(task);
  } catch (const std::exception& error) {
    ErrorReporter::report(error, context);
  }
}

bool isTrue(const Attributes& attributes, const QString& key) {
  const QVariant* value = attributes.find(key);
  return value && value->typeId() == QMetaType::Bool && value->toBool();
}

// Text a key press types: printable characters only, without a command modifier.
bool isTypedText(const QKeyEvent& event) {
  // A character outside the basic plane arrives as two surrogates, neither printable by itself, so
  // surrogates are let through. Alt is not excluded, since keyboard layouts use it to type
  // characters.
  const QString text = event.text();
  if (text.isEmpty()) return false;
  if (event.modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) return false;
  return std::all_of(text.begin(), text.end(), [](QChar c) { return c.isPrint() || c.isSurrogate(); });
}

}  // namespace

// ---- MessageEditorModel -----------------------------------------------------------------------

MessageEditorModel::MessageEditorModel(QObject* parent)
    : QObject(parent),
      _ownInput(std::make_unique<MessageInputController>(FormattedMessageText(),
                                                         []() -> QCoro::Task<bool> { co_return false; })),
      _input(_ownInput.get()) {
  bindInput();
}

// Null and the controller already shown are ignored. The old connections and the highlighter go
// before _ownInput is destroyed, as both are tied to its editor.
void MessageEditorModel::setInput(MessageInputController* input) {
  if (!input || input == _input) return;
  if (_input) {
    // The controller and its editor are separate senders, so each is disconnected. Otherwise
    // destroying _ownInput below would run the destroyed handler, and an outside controller that
    // lives on would keep driving this model.
    disconnect(_input, nullptr, this, nullptr);
    disconnect(&_input->editor(), nullptr, this, nullptr);
  }
  dropHighlighter();
  _input = input;
  _ownInput.reset();
  bindInput();
  if (_textArea) {
    // An item without such a property still works, only without inline formats.
    if (auto* document = _textArea->property("textDocument").value<QQuickTextDocument*>()) {
      _highlighter = new MessageSyntaxHighlighter(document->textDocument(), &_input->editor());
      applyPalette();
    }
  }
  // Sent without comparing, because the new editor may differ from the old one in this state.
  emit readOnlyChanged();
  syncView();
}

void MessageEditorModel::dropHighlighter() {
  MessageSyntaxHighlighter* highlighter = _highlighter;
  // The member is cleared before the deletion, so nothing called during it can reach the dying
  // highlighter.
  _highlighter = nullptr;
  if (!highlighter) return;
  if (!qGuiApp) {
    // Taken down after the application (a window left to the end of the program): unhooking it
    // would lay the text out again without a font database. It goes with its document instead,
    // and reads nothing any more.
    highlighter->detachController();
    return;
  }
  // Taking the formats off the document reports a text change, which must not reach the model.
  const bool syncing = _syncing;
  // The earlier value is put back rather than false, so that a call in the middle of a sync does
  // not lift its guard.
  _syncing = true;
  delete highlighter;
  _syncing = syncing;
}

void MessageEditorModel::bindInput() {
  // The highlighter reads the controller's editor: it goes with it.
  connect(_input, &QObject::destroyed, this, [this] {
    dropHighlighter();
    // The QPointer is already null when destroyed() is emitted, so readOnly() answers true to
    // whoever reads it now.
    emit readOnlyChanged();  // nothing can be edited any more
  });
  EditorController& editor = _input->editor();
  // The way back to the view for changes that did not start in the text area; undo() and redo()
  // rely on it, as they do not sync themselves.
  connect(&editor, &EditorController::changed, this, &MessageEditorModel::syncView);
  connect(&editor, &EditorController::keyboardRequested, this, [this] {
    // Focus comes first, since the input method serves the focused item.
    if (_textArea) _textArea->forceActiveFocus();
    if (QInputMethod* method = QGuiApplication::inputMethod()) method->show();
  });
  connect(&editor, &EditorController::keyboardHideRequested, this, [] {
    if (QInputMethod* method = QGuiApplication::inputMethod()) method->hide();
  });
  connect(&editor, &EditorController::valuePushRequested, this, [this] {
    // The view is brought up to date before the input method is reset and told to query again, so
    // that it reads the new text and cursor.
    syncView();
    if (QInputMethod* method = QGuiApplication::inputMethod()) {
      method->reset();
      method->update(Qt::ImQueryAll);
    }
  });
  connect(&editor, &EditorController::readOnlyChanged, this, &MessageEditorModel::readOnlyChanged);
}

MessageEditorModel::~MessageEditorModel() {
  *_alive = false;
  // _ownInput is destroyed below; still connected, its destroyed signal would call back into a
  // model that is being torn down.
  if (_input) disconnect(_input, nullptr, this, nullptr);
  // The highlighter lives with the text area's document but reads this model's editor.
  dropHighlighter();
  if (_textArea) _textArea->removeEventFilter(this);
  // Comes after the highlighter is dropped, which reads this controller's editor.
  _ownInput.reset();
}

void MessageEditorModel::componentComplete() {
  // A clipboard given through setClipboard() before completion is kept.
  if (_clipboard) return;
  try {
    _clipboard = services::providerScopeFor(this).read(platform::clipboardProvider);
  } catch (const StateError&) {
    // An editor shown outside the application (a preview) uses the system clipboard.
    _clipboard = std::make_shared<platform::PlatformClipboard>();
  }
}

// Moves the event filter, the connections and the highlighter from the old item to the new one.
// The old item must be released fully, or its events would still edit the document.
void MessageEditorModel::setTextArea(QQuickItem* item) {
  if (_textArea == item) return;
  if (_textArea) {
    _textArea->removeEventFilter(this);
    disconnect(_textArea, nullptr, this, nullptr);
  }
  dropHighlighter();
  _textArea = item;
  if (item) {
    item->installEventFilter(this);
    // Without this flag Qt Quick delivers no drag or drop events to the item, and the event filter
    // would never see them.
    item->setFlag(QQuickItem::ItemAcceptsDrops, true);
    // The item is known here only as a QQuickItem, whose C++ type lacks these signals, so they are
    // connected by name at run time.
    connect(item, SIGNAL(cursorPositionChanged()), this, SLOT(syncSelectionFromView()));
    connect(item, SIGNAL(selectionStartChanged()), this, SLOT(syncSelectionFromView()));
    connect(item, SIGNAL(selectionEndChanged()), this, SLOT(syncSelectionFromView()));
    connect(item, SIGNAL(textChanged()), this, SLOT(viewTextChanged()));
    if (auto* document = item->property("textDocument").value<QQuickTextDocument*>()) {
      // The history belongs to the editor controller; a second one in the text area would take
      // back changes in the mirror alone.
      document->textDocument()->setUndoRedoEnabled(false);
      _highlighter = new MessageSyntaxHighlighter(document->textDocument(), &_input->editor());
      applyPalette();
    }
    // The new area takes over the model's text and selection, whatever it held before.
    syncView();
  }
  emit textAreaChanged();
}

// No controller counts as read-only. paste(), undo() and redo() depend on this: they return before
// using the null pointer.
bool MessageEditorModel::readOnly() const { return !_input || _input->editor().readOnly(); }
void MessageEditorModel::setReadOnly(bool readOnly) {
  if (_input) _input->editor().setReadOnly(readOnly);
}

void MessageEditorModel::setLinkColor(const QColor& color) {
  _linkColor = color;
  applyPalette();
}
void MessageEditorModel::setCodeColor(const QColor& color) {
  _codeColor = color;
  applyPalette();
}
void MessageEditorModel::setSpoilerColor(const QColor& color) {
  _spoilerColor = color;
  applyPalette();
}
void MessageEditorModel::setDateColor(const QColor& color) {
  _dateColor = color;
  applyPalette();
}

void MessageEditorModel::applyPalette() {
  // The order must follow the fields of Palette: link, code, spoiler, date. All four are colors,
  // so the compiler would not notice a swap.
  if (_highlighter) _highlighter->setPalette({_linkColor, _codeColor, _spoilerColor, _dateColor});
  emit paletteChanged();
}

// The area gives an ordered start and end plus the cursor, so the direction is recovered from the
// cursor: start 2, end 5 and cursor 2 mean a backward selection with base 5 and extent 2.
TextSelection MessageEditorModel::viewSelection() const {
  if (!_textArea) return _input->editor().selection();
  const qsizetype cursor = _textArea->property("cursorPosition").toInt();
  const qsizetype start = _textArea->property("selectionStart").toInt();
  const qsizetype end = _textArea->property("selectionEnd").toInt();
  if (start == end) return TextSelection::collapsed(cursor);
  return cursor == start ? TextSelection{end, start} : TextSelection{start, end};
}

// While syncView() writes to the area the cursor passes through positions that nobody chose; the
// guard keeps them out of the editor.
void MessageEditorModel::syncSelectionFromView() {
  if (_syncing || !_textArea || !_input) return;
  _input->editor().updateSelection(viewSelection());
}

void MessageEditorModel::viewTextChanged() {
  // Nothing but the model changes the text: anything else is put back at once.
  if (_syncing || !_textArea || !_input) return;
  // The document's text ends with a closing line break that the area does not hold: "ab" in the
  // view matches "ab\n" in the model.
  if (_textArea->property("text").toString() + QLatin1Char('\n') != _input->editor().plainText()) syncView();
}

// Finds the common start and end of both texts and replaces only what lies between. View "abcd"
// and model "abXd" share a prefix of 2 and a suffix of 1, so 2..3 is removed and "X" inserted at
// 2.
void MessageEditorModel::syncView() {
  if (!_textArea || _syncing || !_input) return;
  // From here the area's text and cursor signals are ignored, and so is a nested call of this
  // method.
  _syncing = true;
  const EditorController& editor = _input->editor();
  const QString model = editor.plainText().chopped(1);
  const QString view = _textArea->property("text").toString();
  if (model != view) {
    qsizetype prefix = 0;
    const qsizetype shorter = std::min(model.size(), view.size());
    while (prefix < shorter && model[prefix] == view[prefix]) ++prefix;
    // Limited to what the prefix left over, so the two cannot overlap: for view "aa" and model
    // "aaa" the prefix takes 2, the suffix stays 0 and one "a" is inserted at 2.
    qsizetype suffix = 0;
    while (suffix < shorter - prefix && model[model.size() - 1 - suffix] == view[view.size() - 1 - suffix]) ++suffix;
    // Never split a surrogate pair.
    if (prefix > 0 && model[prefix - 1].isHighSurrogate()) --prefix;
    // A suffix that begins with a low surrogate has its high half in the replaced part; giving up
    // one unit rewrites the whole pair.
    if (suffix > 0 && model[model.size() - suffix].isLowSurrogate()) --suffix;
    const int removeEnd = int(view.size() - suffix);
    // Removal goes first, so the insertion below can use the same offset.
    if (removeEnd > prefix) QMetaObject::invokeMethod(_textArea, "remove", Q_ARG(int, int(prefix)), Q_ARG(int, removeEnd));
    const QString inserted = model.mid(prefix, model.size() - suffix - prefix);
    if (!inserted.isEmpty()) QMetaObject::invokeMethod(_textArea, "insert", Q_ARG(int, int(prefix)), Q_ARG(QString, inserted));
  }
  const TextSelection selection = editor.selection();
  if (viewSelection() != selection) {
    if (selection.isCollapsed()) {
      _textArea->setProperty("cursorPosition", int(selection.extent));
    } else {
      // Setting the cursor at the base and then extending to the extent keeps the direction: base
      // 5 and extent 2 leave the cursor at 2.
      _textArea->setProperty("cursorPosition", int(selection.base));
      QMetaObject::invokeMethod(_textArea, "moveCursorSelection", Q_ARG(int, int(selection.extent)));
    }
  }
  // Highlighting changes formats only, yet the text area reports it as a text change.
  if (_highlighter) _highlighter->refresh();
  _syncing = false;
  // Comes last because the rectangles are read from the area's layout, which must already hold the
  // new text and formats.
  updateBlocks();
}

// Joins neighbouring lines of the same kind into one block with a top and a height in the area's
// coordinates. Without an area or a controller the list becomes empty.
void MessageEditorModel::updateBlocks() {
  QVariantList blocks;
  if (_textArea && _input) {
    const QString plain = _input->editor().plainText();
    const Delta& delta = _input->editor().document()->toDelta();
    Q_UNUSED(delta);
    qsizetype lineStart = 0;
    QString currentKind;
    QRectF current;
    const auto rectAt = [this](qsizetype position) {
      QRectF rect;
      QMetaObject::invokeMethod(_textArea, "positionToRectangle", Q_RETURN_ARG(QRectF, rect), Q_ARG(int, int(position)));
      return rect;
    };
    // Closes the block being collected. It runs when the kind changes and once more after the
    // loop, as no later line ends the last block.
    const auto flush = [&] {
      if (currentKind.isEmpty()) return;
      blocks.append(QVariantMap{{QStringLiteral("kind"), currentKind},
                                {QStringLiteral("y"), current.top()},
                                {QStringLiteral("height"), current.height()}});
      currentKind.clear();
    };
    for (qsizetype n = plain.indexOf(QLatin1Char('\n')); n >= 0; n = plain.indexOf(QLatin1Char('\n'), n + 1)) {
      // Block formats sit on the line break that ends a line, so the attributes are read there and
      // not at the line's first character.
      const Attributes line = _input->editor().document()->attributesAt(n);
      // A line marked as both is shown as code.
      const QString kind = isTrue(line, keys::codeBlock)    ? QStringLiteral("code")
                           : isTrue(line, keys::blockquote) ? QStringLiteral("quote")
                                                            : QString();
      if (kind != currentKind) flush();
      if (!kind.isEmpty()) {
        const QRectF top = rectAt(lineStart);
        const QRectF bottom = rectAt(n);
        // Runs from the top of the line's first position to the bottom of its last, so a wrapped
        // line is covered in full: tops at 20 and 60 with rows 20 high give a height of 60. Only y
        // and height are used later.
        const QRectF lineRect(0, top.top(), 1, bottom.bottom() - top.top());
        current = currentKind.isEmpty() ? lineRect : current.united(lineRect);
        currentKind = kind;
      }
      lineStart = n + 1;
    }
    flush();
  }
  // syncView() comes here after each change, so an equal list sends no signal and QML redraws
  // nothing.
  if (blocks != _blocks) {
    _blocks = blocks;
    emit blocksChanged();
  }
}

// Returning true keeps an event from the text area, which would otherwise change its own text past
// the controller. Events the model forwards itself pass untouched.
bool MessageEditorModel::eventFilter(QObject* watched, QEvent* event) {
  if (watched != _textArea || _forwarding || !_input) return QObject::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::ShortcutOverride: {
      // Keys the editor handles itself must reach it as key presses, before any window shortcut.
      auto* key = static_cast<QKeyEvent*>(event);
      // The resolver expects a key press, so one is built from the override event. Accepting the
      // override makes Qt deliver the key as a normal press, which then reaches handleKey().
      if (resolveMessageFormatShortcut(QKeyEvent(QEvent::KeyPress, key->key(), key->modifiers(), key->text())) ||
          key->matches(QKeySequence::Undo) || key->matches(QKeySequence::Redo) || key->matches(QKeySequence::Copy) ||
          key->matches(QKeySequence::Cut) || key->matches(QKeySequence::Paste)) {
        event->accept();
        return true;
      }
      return false;
    }
    case QEvent::KeyPress: return handleKey(static_cast<QKeyEvent*>(event));
    case QEvent::InputMethod: return handleInputMethod(static_cast<QInputMethodEvent*>(event));
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      // The other buttons stay with the area, which places the cursor and selects by itself.
      if (mouse->button() != Qt::MiddleButton) return false;
      // The text goes in on release, but press and double click of the middle button are swallowed
      // too, so the area starts no paste of its own.
      if (event->type() == QEvent::MouseButtonRelease && !readOnly()) {
        // The primary selection of X11 goes through the gate like any paste.
        const QClipboard* clipboard = QGuiApplication::clipboard();
        const QString text = clipboard && clipboard->supportsSelection() ? clipboard->text(QClipboard::Selection) : QString();
        if (!text.isEmpty()) {
          int at = 0;
          QMetaObject::invokeMethod(_textArea, "positionAt", Q_RETURN_ARG(int, at), Q_ARG(qreal, mouse->position().x()),
                                    Q_ARG(qreal, mouse->position().y()));
          // Inserts at the pointer with length 0, so a selection elsewhere is not replaced.
          _input->editor().replaceText(at, 0, text);
        }
      }
      event->accept();
      return true;
    }
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      // Drag-enter and drag-move events both derive from QDropEvent, which makes this cast valid
      // for either.
      auto* drag = static_cast<QDropEvent*>(event);
      if (drag->mimeData()->hasText() && !readOnly()) drag->acceptProposedAction();
      return true;
    }
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      if (!readOnly() && drop->mimeData()->hasText()) {
        int at = 0;
        QMetaObject::invokeMethod(_textArea, "positionAt", Q_RETURN_ARG(int, at), Q_ARG(qreal, drop->position().x()),
                                  Q_ARG(qreal, drop->position().y()));
        _input->editor().replaceText(at, 0, drop->mimeData()->text());
        drop->acceptProposedAction();
      }
      // Consumed even when refused, so that the area does not insert the text itself.
      return true;
    }
    default: return false;
  }
}

// Offers the key in turn to focus movement, the format shortcuts, the controller and the standard
// commands, and only then treats it as an edit. False is returned only for keys the area may
// handle without changing text.
bool MessageEditorModel::handleKey(QKeyEvent* event) {
  // A message has no use for a tab character: Tab and Shift+Tab move along the focus chain, as
  // in any field, to the editor's buttons and on.
  if ((event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) &&
      !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
    // Shift+Tab can arrive as Backtab or as Tab with the Shift modifier; both go backward.
    const bool forward = event->key() == Qt::Key_Tab && !(event->modifiers() & Qt::ShiftModifier);
    QQuickItem* next = _textArea ? _textArea->nextItemInFocusChain(forward) : nullptr;
    if (next && next != _textArea) next->forceActiveFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
  }
  EditorController& editor = _input->editor();
  // During a composition the keys belong to the input method, so format shortcuts are left out.
  if (!_input->isComposing()) {
    // An opener set from outside takes precedence over the model's own dialogs.
    const MessageFormatShortcutContext context{[this](MessageFormatDialog dialog, EditorController& controller,
                                                      std::function<void()> done) {
      if (_dialogOpener) {
        _dialogOpener(dialog, controller, std::move(done));
      } else {
        openFormatDialog(dialog, std::move(done));
      }
    }};
    if (handleMessageFormatShortcut(context, editor, *event, [this] { _input->requestKeyboard(); })) return true;
  }
  // The controller may take the key, for instance Enter for sending; an Enter it leaves alone
  // becomes a line break further down.
  if (_input->handleKey(*event, _desktop, [this] { emit sendRequested(); })) return true;
  if (event->matches(QKeySequence::Undo)) return undo(), true;
  if (event->matches(QKeySequence::Redo)) return redo(), true;
  if (event->matches(QKeySequence::Copy)) return copy(), true;
  if (event->matches(QKeySequence::Cut)) return cut(), true;
  if (event->matches(QKeySequence::Paste)) return paste(), true;
  const bool editing = event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete ||
                       event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || isTypedText(*event) ||
                       event->matches(QKeySequence::DeleteStartOfWord) || event->matches(QKeySequence::DeleteEndOfWord);
  if (!editing) return false;  // navigation and selection stay with the text area
  // Swallowed rather than passed on, because the area would apply the edit to its own text.
  if (readOnly()) return true;
  const TextSelection selection = editor.selection();
  const QString& text = _input->published().text();
  if (event->matches(QKeySequence::DeleteStartOfWord) || event->matches(QKeySequence::DeleteEndOfWord)) {
    if (!selection.isCollapsed()) {
      replaceSelection(QString());
      return true;
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text);
    finder.setPosition(selection.extent);
    const bool back = event->matches(QKeySequence::DeleteStartOfWord);
    qsizetype other = back ? finder.toPreviousBoundary() : finder.toNextBoundary();
    // The finder returns -1 when there is no boundary left; the deletion then reaches to the start
    // or the end of the text. In "hello world" with the cursor at 11 the previous boundary is 6,
    // so 5 characters are removed from 6.
    if (other < 0) other = back ? 0 : text.size();
    editor.replaceText(std::min(other, selection.extent), std::abs(other - selection.extent), QString());
    return true;
  }
  if (event->key() == Qt::Key_Backspace) {
    _input->deletePrevious(selection, false);
  } else if (event->key() == Qt::Key_Delete) {
    if (selection.isCollapsed()) {
      // At the end of the text there is nothing to delete, and the key is still consumed.
      if (selection.extent >= text.size()) return true;
      QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
      finder.setPosition(selection.extent);
      // Steps over a whole grapheme, so a letter with a combining accent, two units long, goes in
      // one press instead of losing its accent.
      const qsizetype next = finder.toNextBoundary();
      editor.replaceText(selection.extent, (next < 0 ? selection.extent + 1 : next) - selection.extent, QString());
    } else {
      replaceSelection(QString());
    }
  } else if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    replaceSelection(QStringLiteral("\n"));
  } else {
    replaceSelection(event->text());
  }
  return true;
}

// Syncs even if the controller refused or altered the edit, so the area ends up equal to the
// document either way.
void MessageEditorModel::replaceSelection(const QString& text) {
  const TextSelection selection = _input->editor().selection();
  _input->editor().replaceText(selection.start(), selection.end() - selection.start(), text);
  syncView();
}

// Splits the event: the committed text goes to the controller, while the unfinished composition is
// passed on for the area to display.
bool MessageEditorModel::handleInputMethod(QInputMethodEvent* event) {
  EditorController& editor = _input->editor();
  if (!readOnly() && (!event->commitString().isEmpty() || event->replacementLength() > 0)) {
    const TextSelection selection = editor.selection();
    qsizetype start = selection.start();
    qsizetype length = selection.end() - selection.start();
    if (selection.isCollapsed()) {
      // The replacement start is relative to the cursor and may be negative: cursor 5, start -3
      // and length 3 replace 2..5. With a selection, that range is replaced instead.
      start = selection.extent + event->replacementStart();
      length = event->replacementLength();
    }
    editor.replaceText(start, length, event->commitString());
    syncView();
  }
  // The text area shows the composition itself; the document only learns its range.
  const QString preedit = event->preeditString();
  // Read after the commit, so the composing range begins behind the committed text: cursor 4 and a
  // preedit of 3 units give 4..7.
  const qsizetype caret = editor.selection().extent;
  if (preedit.isEmpty()) {
    editor.setComposingRange(-1, -1);
  } else {
    editor.setComposingRange(caret, caret + preedit.size());
  }
  // Carries no commit string, otherwise the area would insert the text a second time.
  QInputMethodEvent forwarded(preedit, event->attributes());
  // sendEvent() delivers at once, so the flag covers just this event on its way through the
  // filter.
  _forwarding = true;
  QCoreApplication::sendEvent(_textArea, &forwarded);
  _forwarding = false;
  event->accept();
  return true;
}

void MessageEditorModel::copy() {
  if (!_input) return;
  const TextSelection selection = _input->editor().selection();
  if (selection.isCollapsed() || !_clipboard) return;
  // The slice is taken from the delta rather than the plain text, so the formats can go to the
  // clipboard too.
  const Delta part = _input->editor().document()->toDelta().slice(selection.start(), selection.end());
  reportFailure(_clipboard->setData(clipboardEntriesFor(part)), QStringLiteral("copying from the message editor"));
}

void MessageEditorModel::cut() {
  const TextSelection selection = _input->editor().selection();
  if (selection.isCollapsed() || readOnly()) return;
  // Must precede the removal: copy() reads the live selection and builds its entries before it
  // returns.
  copy();
  replaceSelection(QString());
}

void MessageEditorModel::paste() {
  if (readOnly()) return;
  reportFailure(pasteFromClipboard(), QStringLiteral("pasting into the message editor"));
}

// Lets the editor's paste hook act first and reads the clipboard only if there is none or it did
// not handle the paste.
QCoro::Task<void> MessageEditorModel::pasteFromClipboard() {
  // The model may be destroyed during a wait. This pointer expires along with it, and has to be
  // checked after each co_await before a member is used.
  std::weak_ptr<bool> alive = _alive;
  EditorController::PasteHook hook = _input->editor().pasteHook();
  if (hook) {
    QCoro::Task<bool> intercepted = hook();
    const bool handled = co_await std::move(intercepted);
    if (alive.expired() || handled) co_return;
  }
  // The local copy keeps the clipboard alive during the read, even if the model drops or exchanges
  // its own.
  std::shared_ptr<platform::Clipboard> clipboard = _clipboard;
  if (!clipboard) co_return;
  QCoro::Task<ClipboardPaste> reading = readClipboardPaste(clipboard);
  const ClipboardPaste content = co_await std::move(reading);
  if (alive.expired()) co_return;
  // Read after the wait, so the content goes where the selection is now, not where it was when the
  // paste began.
  const TextSelection selection = _input->editor().selection();
  if (const auto* text = std::get_if<QString>(&content)) {
    _input->editor().replaceText(selection.start(), selection.end() - selection.start(), *text);
  } else if (const auto* delta = std::get_if<Delta>(&content)) {
    _input->editor().replaceText(selection.start(), selection.end() - selection.start(), *delta);
  } else if (const auto* embed = std::get_if<EmbedData>(&content)) {
    _input->editor().replaceText(selection.start(), selection.end() - selection.start(), *embed);
  }
  syncView();
}

void MessageEditorModel::undo() {
  if (readOnly()) return;
  _input->editor().breakUndoGroup();
  _input->editor().undo();
}

void MessageEditorModel::redo() {
  if (readOnly()) return;
  _input->editor().redo();
}

}  // namespace velmo::chats::editor

#include "moc_message_editor_model.cpp"
