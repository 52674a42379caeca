#pragma once

#include "features/chats/presentation/editor/document/delta.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <variant>

namespace velmo::chats::editor {

// A document of the editor: a delta of inserts that always ends with "\n", with a revision that
// grows with every composed change. A replaced document is a new object, so identity tells a
// swapped document from an edited one.
class EditorDocument {
 public:
  // `content` must consist of inserts only; a missing final "\n" is added.
  explicit EditorDocument(Delta content = {});

  const Delta& toDelta() const { return _content; }
  // The text, final "\n" included.
  const QString& plainText() const { return _plainText; }
  qsizetype length() const { return _plainText.size(); }
  int revision() const { return _revision; }
  bool isClosed() const { return _closed; }
  void close() { _closed = true; }

  // Applies a change; returns the change that undoes it.
  Delta compose(const Delta& change);

  // What the last composed change rewrote, in units of the plain text: [start, oldEnd) of the
  // text before it became [start, newEnd). Text whose attributes changed counts as rewritten.
  struct ChangedRange {
    qsizetype start = 0;
    qsizetype oldEnd = 0;
    qsizetype newEnd = 0;
  };
  const ChangedRange& lastChange() const { return _lastChange; }

  // The attributes of the character at `index` (empty past the end).
  Attributes attributesAt(qsizetype index) const;

 private:
  Delta _content;
  QString _plainText;
  ChangedRange _lastChange;
  int _revision = 0;
  bool _closed = false;
};

// A selection over a document: base and extent; collapsed when they are equal. Offsets are
// UTF-16 units.
struct TextSelection {
  qsizetype base = 0;
  qsizetype extent = 0;

  static TextSelection collapsed(qsizetype offset) { return {offset, offset}; }
  qsizetype start() const { return std::min(base, extent); }
  qsizetype end() const { return std::max(base, extent); }
  bool isCollapsed() const { return base == extent; }
  bool isBackward() const { return extent < base; }
  friend bool operator==(const TextSelection&, const TextSelection&) = default;
};

// The data of a replacement: removal only (null), text, a rich delta, or an embedded object.
struct EmbedData {
  QVariantMap value;
  friend bool operator==(const EmbedData&, const EmbedData&) = default;
};
using ReplacementData = std::variant<std::monostate, QString, Delta, EmbedData>;

// The controller of one rich-text editor: the document, the selection, the style toggled for the
// next typed text, the read-only and no-keyboard flags, the replace-text gate, the clipboard-paste
// hook, the input method's composing range and the undo history.
//
// Undo: every composed change records its inverse. Changes that follow the previous one within
// kUndoJoinWindowMs are joined into one step, so a typed word is undone at once rather than
// letter by letter; breakUndoGroup() makes the next change start a step of its own (formatting
// commands call it before and after their change so that each is exactly one step).
class EditorController : public QObject {
  Q_OBJECT

 public:
  static constexpr qint64 kUndoJoinWindowMs = 500;

  // Answers whether the editor may apply a replacement of [index, index + length) itself.
  using ReplaceTextGate = std::function<bool(qsizetype index, qsizetype length, const ReplacementData& data)>;
  // Runs before the editor pastes from the clipboard; true means the paste was handled.
  using PasteHook = std::function<QCoro::Task<bool>()>;
  using Clock = std::function<qint64()>;

  explicit EditorController(std::shared_ptr<EditorDocument> document, TextSelection selection = {},
                            QObject* parent = nullptr);
  ~EditorController() override;

  const std::shared_ptr<EditorDocument>& document() const { return _document; }
  // Replaces the document (a new identity); the undo history starts afresh.
  void setDocument(std::shared_ptr<EditorDocument> document, TextSelection selection);
  QString plainText() const { return _document->plainText(); }

  const TextSelection& selection() const { return _selection; }
  // Moves the selection (clamped to the document); a moved caret forgets the typing style.
  void updateSelection(TextSelection selection);

  // The style of the next typed text on top of what it inherits. Entries with null values remove
  // inherited keys. setTypingStyle merges; forceTypingStyle replaces and survives the next
  // selection update that comes from the change itself.
  const Attributes& typingStyle() const { return _typingStyle; }
  void setTypingStyle(const Attributes& style);
  void forceTypingStyle(const Attributes& style);

  // The style common to [index, index + length): inline keys set on every character of the range
  // (line breaks excluded) plus line keys set on every line it touches; for a caret, the inline
  // style of the character before it (or after it at a line start), its line's keys and the
  // typing style.
  Attributes styleAt(qsizetype index, qsizetype length) const;
  Attributes selectionStyle() const { return styleAt(_selection.start(), _selection.end() - _selection.start()); }

  bool readOnly() const { return _readOnly; }
  void setReadOnly(bool readOnly);
  bool noKeyboardRequest() const { return _noKeyboardRequest; }
  void setNoKeyboardRequest(bool value) { _noKeyboardRequest = value; }

  void setReplaceTextGate(ReplaceTextGate gate) { _gate = std::move(gate); }
  void setPasteHook(PasteHook hook) { _pasteHook = std::move(hook); }
  const PasteHook& pasteHook() const { return _pasteHook; }
  void setClock(Clock clock) { _clock = std::move(clock); }

  // The input method's composing range (-1, -1 when none).
  qsizetype composingStart() const { return _composingStart; }
  qsizetype composingEnd() const { return _composingEnd; }
  void setComposingRange(qsizetype start, qsizetype end);

  // Replaces [index, index + length) by `data` after asking the gate; returns whether the change
  // was made. Text takes the editor's own style rules (see styleForInsertion); a delta is inserted
  // as it is; null only removes. `selection` is set afterwards (the caret after the new content
  // when none).
  bool replaceText(qsizetype index, qsizetype length, const ReplacementData& data,
                   std::optional<TextSelection> selection = std::nullopt, bool ignoreFocus = false);

  // Composes a change into the document and sets the selection; records undo and notifies.
  void compose(const Delta& change, TextSelection selection);

  // The attributes that text typed at `index` takes: the inline keys of its neighbour (the
  // character before it, or after it at a line start), never the date key, then the typing style.
  Attributes styleForInsertion(qsizetype index) const;

  bool canUndo() const { return !_undo.empty(); }
  bool canRedo() const { return !_redo.empty(); }
  void undo();
  void redo();
  // The next change starts a new undo step.
  void breakUndoGroup() { _lastChangeAt = std::numeric_limits<qint64>::min() / 2; }

  // Asks the view to focus the editor and show the keyboard, and to push the model's value back
  // to the platform input connection after a refused edit.
  void requestKeyboard() { emit keyboardRequested(); }
  void hideKeyboard() { emit keyboardHideRequested(); }
  void pushValueToInput() { emit valuePushRequested(); }

  // Takes back the last change of the document (composed, undone or redone) as if it had never
  // been made, history included; false when there is nothing to take back.
  bool rollBackLastChange();

  bool isDisposed() const { return _disposed; }
  void dispose();

 signals:
  // After every change of the document, the selection or the style.
  void changed();
  void keyboardRequested();
  void keyboardHideRequested();
  void valuePushRequested();
  void readOnlyChanged();

 private:
  struct UndoStep {
    Delta change;  // applied to go back (or forward)
    TextSelection selection;
  };
  struct Rollback {
    Delta inverse;
    size_t undoSize = 0;
    std::optional<UndoStep> top;
    std::vector<UndoStep> redo;
    TextSelection selection;
    qint64 lastChangeAt = 0;
  };
  void remember(TextSelection before);
  void record(const Delta& inverse, TextSelection before, qint64 at);
  void applyHistory(std::vector<UndoStep>& from, std::vector<UndoStep>& to);
  Delta textChange(qsizetype index, qsizetype length, const QString& text) const;
  Attributes lineAttributesAt(qsizetype index) const;

  std::shared_ptr<EditorDocument> _document;
  TextSelection _selection;
  Attributes _typingStyle;
  bool _typingStyleForced = false;
  bool _readOnly = false;
  bool _noKeyboardRequest = false;
  bool _disposed = false;
  qsizetype _composingStart = -1;
  qsizetype _composingEnd = -1;
  ReplaceTextGate _gate;
  PasteHook _pasteHook;
  Clock _clock;
  std::vector<UndoStep> _undo;
  std::vector<UndoStep> _redo;
  qint64 _lastChangeAt = std::numeric_limits<qint64>::min() / 2;
  std::optional<Rollback> _rollback;
};

// The attribute keys that belong to lines (they sit on the "\n" that ends a line).
bool isLineAttributeKey(const QString& key);

}  // namespace velmo::chats::editor
