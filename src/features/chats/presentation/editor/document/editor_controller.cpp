/*
 * Turns editing requests into deltas, applies them to a document and keeps the caret, typing style
 * and undo history in step. The document holds its content twice, as a delta and as plain text;
 * its compose() updates both and hands back the inverse. replaceText() clamps the range, asks the
 * gate and builds a change, then the controller's compose() takes a rollback snapshot, applies the
 * change, files the inverse and emits changed(). Undo and redo move steps between two stacks, each
 * applied step yielding the inverse for the other stack. Carets are clamped to length() - 1, just
 * before the closing line break.
 */
#include "features/chats/presentation/editor/document/editor_controller.h"

#include "core/errors/errors.h"

#include <QDateTime>

#include <algorithm>

namespace velmo::chats::editor {

namespace {

const QString kNewline = QStringLiteral("\n");
// styleForInsertion() strips this key from both the inherited and the typing style, so text typed
// beside a run that has it does not join that run. styleAt() still reports it.
const QString kDateKey = QStringLiteral("velmo-date-time");

}  // namespace

// Splits keys into line and inline ones by exact match. A line key missing from this list would
// count as inline: typed text would inherit it and new line breaks would not copy it.
bool isLineAttributeKey(const QString& key) {
  static const QStringList keys = {QStringLiteral("code-block"), QStringLiteral("blockquote"),
                                   QStringLiteral("velmo-code-language"), QStringLiteral("velmo-expandable-quote"),
                                   QStringLiteral("header"), QStringLiteral("list"), QStringLiteral("indent"),
                                   QStringLiteral("align"), QStringLiteral("direction")};
  return keys.contains(key);
}

// ---- EditorDocument ---------------------------------------------------------------------------

EditorDocument::EditorDocument(Delta content) {
  // Checked before the content is taken over, because offsets in the plain text match the delta
  // only when every operation is an insert.
  for (const DeltaOp& op : content.ops()) {
    if (!op.isInsert()) throw ArgumentError(QStringLiteral("A document holds inserts only"), QStringLiteral("content"));
  }
  _content = std::move(content);
  _plainText = _content.plainText();
  // Empty content becomes a single "\n", so length() is at least 1 and the clamps to length() - 1
  // have a valid range.
  if (!_plainText.endsWith(QLatin1Char('\n'))) {
    _content.insert(kNewline);
    _plainText += QLatin1Char('\n');
  }
}

Delta EditorDocument::compose(const Delta& change) {
  // Has to come before the content is rewritten: the removed text and the replaced attributes can
  // be read only from the old content.
  const Delta inverse = change.invert(_content);
  const qsizetype oldLength = _plainText.size();
  // Counts the units of the old text that the change walks over. Inserts use up none of them.
  qsizetype reach = 0;
  for (const DeltaOp& op : change.ops()) {
    if (!op.isInsert()) reach += op.count;
  }
  // A plain retain only moves along; every other operation rewrites what it covers.
  qsizetype oldAt = 0;
  // Two cursors, one in the old text and one in the new. For retain 2, insert "X", remove 1, the
  // insert sets start 2, oldEnd 2, newEnd 3, and the removal moves oldEnd to 3: old [2, 3) became
  // new [2, 3).
  qsizetype newAt = 0;
  _lastChange = {};
  bool acted = false;
  for (const DeltaOp& op : change.ops()) {
    const bool plainRetain = op.isRetain() && op.attributes.isEmpty();
    if (!plainRetain && !acted) {
      acted = true;
      // One start serves both texts, since only plain retains came before it and they move both
      // cursors equally.
      _lastChange.start = oldAt;
    }
    if (op.isRetain()) {
      oldAt += op.count;
      newAt += op.count;
    } else if (op.isRemove()) {
      oldAt += op.count;
    } else {
      newAt += op.length();
    }
    if (!plainRetain) {
      _lastChange.oldEnd = oldAt;
      _lastChange.newEnd = newAt;
    }
  }
  if (!acted) _lastChange = {0, 0, 0};
  if (reach <= _plainText.size()) {
    // Only what the change reaches is rewritten, in the operations and in the text, so that a
    // keystroke costs the same in a long draft as in a short one.
    _content.composeInPlace(change);
    qsizetype at = 0;
    for (const DeltaOp& op : change.ops()) {
      if (op.isRetain()) {
        at += op.count;
      } else if (op.isRemove()) {
        // The cursor stays put, as the text after the removed part has moved up to it.
        _plainText.remove(at, op.count);
      } else {
        // An embed takes one unit, matching its length in the delta; otherwise later offsets in
        // the text and the operations would drift apart.
        const QString inserted = op.embed ? QString(QChar(0xFFFC)) : op.text;
        _plainText.insert(at, inserted);
        at += inserted.size();
      }
    }
  } else {
    // A change that reaches past the end goes through the full compose. The text is derived again
    // and the whole document is reported as rewritten.
    _content = _content.compose(change);
    _plainText = _content.plainText();
    _lastChange = {0, oldLength, _plainText.size()};
  }
  if (!_plainText.endsWith(QLatin1Char('\n'))) {
    // The final line break is part of every document.
    _content.insert(kNewline);
    _plainText += QLatin1Char('\n');
    // The range is widened to both ends to cover the added break. Removing all of "ab\n" leaves
    // "\n" and reports start 0, oldEnd 3, newEnd 1.
    _lastChange = {std::min(_lastChange.start, oldLength), oldLength, _plainText.size()};
  }
  ++_revision;
  return inverse;
}

// Walks the operations from the start, so the cost grows with the index. With operations of
// lengths 3 and 2, index 3 fails 3 < 3 and matches 3 < 5, giving the second one.
Attributes EditorDocument::attributesAt(qsizetype index) const {
  qsizetype offset = 0;
  for (const DeltaOp& op : _content.ops()) {
    const qsizetype length = op.length();
    if (index < offset + length) return op.attributes;
    offset += length;
  }
  return {};
}

// ---- EditorController -------------------------------------------------------------------------

EditorController::EditorController(std::shared_ptr<EditorDocument> document, TextSelection selection,
                                   QObject* parent)
    : QObject(parent), _document(std::move(document)), _clock([] { return QDateTime::currentMSecsSinceEpoch(); }) {
  // The document must not be null, as its length is read here.
  const qsizetype last = _document->length() - 1;
  _selection = {std::clamp<qsizetype>(selection.base, 0, last), std::clamp<qsizetype>(selection.extent, 0, last)};
}

EditorController::~EditorController() = default;

void EditorController::setDocument(std::shared_ptr<EditorDocument> document, TextSelection selection) {
  _document = std::move(document);
  _undo.clear();
  _redo.clear();
  // The snapshot's inverse was made for the previous document and would not fit the new one.
  _rollback.reset();
  breakUndoGroup();
  _typingStyle = {};
  _typingStyleForced = false;
  const qsizetype last = _document->length() - 1;
  _selection = {std::clamp<qsizetype>(selection.base, 0, last), std::clamp<qsizetype>(selection.extent, 0, last)};
  emit changed();
}

void EditorController::updateSelection(TextSelection selection) {
  const qsizetype last = _document->length() - 1;
  selection = {std::clamp<qsizetype>(selection.base, 0, last), std::clamp<qsizetype>(selection.extent, 0, last)};
  // Returning early keeps the typing style when the same selection is reported again; a style just
  // toggled at the caret would otherwise be lost.
  if (selection == _selection) return;
  _selection = selection;
  _typingStyle = {};
  _typingStyleForced = false;
  emit changed();
}

void EditorController::setTypingStyle(const Attributes& style) {
  for (const auto& [key, value] : style) _typingStyle.insert(key, value);
  emit changed();
}

// The flag protects the style through one compose() call. updateSelection() with a different
// selection still clears it.
void EditorController::forceTypingStyle(const Attributes& style) {
  _typingStyle = style;
  _typingStyleForced = true;
  emit changed();
}

void EditorController::setReadOnly(bool readOnly) {
  if (_readOnly == readOnly) return;
  _readOnly = readOnly;
  emit readOnlyChanged();
  emit changed();
}

// Stored as given, without clamping and without emitting changed().
void EditorController::setComposingRange(qsizetype start, qsizetype end) {
  _composingStart = start;
  _composingEnd = end;
}

// Looks for the first "\n" at or after the index and keeps only its line keys, since a line break
// may carry inline keys too.
Attributes EditorController::lineAttributesAt(qsizetype index) const {
  const QString& text = _document->plainText();
  const qsizetype newline = text.indexOf(QLatin1Char('\n'), std::clamp<qsizetype>(index, 0, text.size() - 1));
  Attributes out;
  if (newline < 0) return out;
  for (const auto& [key, value] : _document->attributesAt(newline)) {
    if (isLineAttributeKey(key)) out.insert(key, value);
  }
  return out;
}

Attributes EditorController::styleAt(qsizetype index, qsizetype length) const {
  const QString& text = _document->plainText();
  index = std::clamp<qsizetype>(index, 0, text.size() - 1);
  length = std::clamp<qsizetype>(length, 0, text.size() - index);
  Attributes out;
  if (length == 0) {
    qsizetype source = -1;
    // The character to the left wins, so a caret at the end of a bold word reports bold. On an
    // empty line both tests fail and only line keys and the typing style remain.
    if (index > 0 && text[index - 1] != QLatin1Char('\n')) {
      source = index - 1;
    } else if (text[index] != QLatin1Char('\n')) {
      source = index;
    }
    if (source >= 0) {
      for (const auto& [key, value] : _document->attributesAt(source)) {
        if (!isLineAttributeKey(key)) out.insert(key, value);
      }
    }
    for (const auto& [key, value] : lineAttributesAt(index)) out.insert(key, value);
    return composeAttributes(out, _typingStyle, false);
  }
  // Inline keys common to every character of the range, then line keys common to every line.
  std::optional<Attributes> inlineCommon;
  std::optional<Attributes> lineCommon;
  // The first call seeds the common set and later calls only shrink it, dropping keys that are
  // absent or have another value.
  const auto intersect = [](std::optional<Attributes>& common, const Attributes& attributes, bool line) {
    Attributes filtered;
    for (const auto& [key, value] : attributes) {
      if (isLineAttributeKey(key) == line) filtered.insert(key, value);
    }
    if (!common) {
      common = std::move(filtered);
      return;
    }
    for (const QString& key : common->keys()) {
      const QVariant* value = filtered.find(key);
      if (!value || *value != *common->find(key)) common->remove(key);
    }
  };
  qsizetype offset = 0;
  const qsizetype end = index + length;
  for (const DeltaOp& op : _document->toDelta().ops()) {
    const qsizetype opEnd = offset + op.length();
    if (opEnd > index && offset < end) {
      const qsizetype from = std::max(offset, index) - offset;
      const qsizetype to = std::min(opEnd, end) - offset;
      bool hasText = false;
      // An operation whose covered part is only line breaks is skipped; an unstyled "\n" between
      // two bold lines would otherwise clear bold from the result.
      for (qsizetype i = from; i < to && !hasText; ++i) hasText = op.embed || op.text[i] != QLatin1Char('\n');
      if (hasText) intersect(inlineCommon, op.attributes, false);
    }
    offset = opEnd;
    if (offset >= end) break;
  }
  // Lines: each "\n" that ends a line touched by the range.
  qsizetype lineEnd = text.indexOf(QLatin1Char('\n'), index);
  while (lineEnd >= 0) {
    intersect(lineCommon, _document->attributesAt(lineEnd), true);
    // For "ab\ncd\n", the range [0, 3) stops after the break at 2, while [0, 4) also takes in the
    // break at 5.
    if (lineEnd + 1 >= end) break;  // the next line starts at or after the range's end
    lineEnd = text.indexOf(QLatin1Char('\n'), lineEnd + 1);
  }
  if (inlineCommon) out = *inlineCommon;
  if (lineCommon) {
    for (const auto& [key, value] : *lineCommon) out.insert(key, value);
  }
  return out;
}

Attributes EditorController::styleForInsertion(qsizetype index) const {
  const QString& text = _document->plainText();
  index = std::clamp<qsizetype>(index, 0, text.size() - 1);
  qsizetype source = -1;
  if (index > 0 && text[index - 1] != QLatin1Char('\n')) {
    source = index - 1;
  } else if (text[index] != QLatin1Char('\n')) {
    source = index;
  }
  Attributes inherited;
  if (source >= 0) {
    for (const auto& [key, value] : _document->attributesAt(source)) {
      if (!isLineAttributeKey(key) && key != kDateKey) inherited.insert(key, value);
    }
  }
  Attributes style = composeAttributes(inherited, _typingStyle, false);
  style.remove(kDateKey);
  // The typing style may hold line keys as well; they belong on line breaks, not on typed
  // characters.
  for (const QString& key : style.keys()) {
    if (isLineAttributeKey(key)) style.remove(key);
  }
  return style;
}

// Expects a range already clamped by replaceText(). The offsets refer to the old text, so the
// styles are read from the document before anything is applied.
Delta EditorController::textChange(qsizetype index, qsizetype length, const QString& text) const {
  Delta change;
  change.retain(index);
  if (!text.isEmpty()) {
    const Attributes inlineStyle = styleForInsertion(index);
    // A new line break copies the attributes of the line it splits.
    const Attributes lineStyle = lineAttributesAt(index + length);
    qsizetype from = 0;
    // "a\nb" gives "a", a break, then "b". Text ending in a break makes one last pass with from
    // equal to the size, which inserts nothing and leaves the loop.
    while (from <= text.size()) {
      const qsizetype newline = text.indexOf(QLatin1Char('\n'), from);
      const qsizetype pieceEnd = newline < 0 ? text.size() : newline;
      if (pieceEnd > from) change.insert(text.mid(from, pieceEnd - from), inlineStyle);
      if (newline < 0) break;
      change.insert(kNewline, lineStyle);
      from = newline + 1;
    }
  }
  change.remove(length);
  return change;
}

bool EditorController::replaceText(qsizetype index, qsizetype length, const ReplacementData& data,
                                   std::optional<TextSelection> selection, bool ignoreFocus) {
  Q_UNUSED(ignoreFocus);
  const qsizetype size = _document->length();
  index = std::clamp<qsizetype>(index, 0, size - 1);
  length = std::clamp<qsizetype>(length, 0, size - index);
  // The gate sees the clamped range, and its refusal leaves the document and selection untouched.
  if (_gate && !_gate(index, length, data)) return false;
  Delta change;
  qsizetype inserted = 0;
  if (const auto* text = std::get_if<QString>(&data)) {
    change = textChange(index, length, *text);
    inserted = text->size();
  } else if (const auto* delta = std::get_if<Delta>(&data)) {
    change.retain(index);
    for (const DeltaOp& op : delta->ops()) {
      // Only inserts are taken from the data; its retains and removals would act on text outside
      // the requested range.
      if (op.isInsert()) {
        change.push(op);
        inserted += op.length();
      }
    }
    change.remove(length);
  } else if (const auto* embed = std::get_if<EmbedData>(&data)) {
    change.retain(index).insertEmbed(embed->value).remove(length);
    inserted = 1;
  } else {
    change.retain(index).remove(length);
  }
  // With nothing to change and no selection given, the caret just moves to the index. With a
  // selection, compose() sets it without adding an undo step.
  if (change.chop().isEmpty() && !selection) {
    updateSelection(TextSelection::collapsed(index));
    return true;
  }
  // Replacing 2 units at index 3 with "abc" puts the caret at 6.
  compose(change, selection.value_or(TextSelection::collapsed(index + inserted)));
  return true;
}

void EditorController::compose(const Delta& change, TextSelection selection) {
  const TextSelection before = _selection;
  Delta effective = change;
  effective.chop();
  if (!effective.isEmpty()) {
    // The snapshot must precede record() and the clearing of the redo stack, as it copies both
    // histories. Its inverse is filled in once the document has produced it.
    remember(before);
    const Delta inverse = _document->compose(effective);
    _rollback->inverse = inverse;
    record(inverse, before, _clock());
    // Redo steps were built for the document as it stood before this change.
    _redo.clear();
  }
  const qsizetype last = _document->length() - 1;
  _selection = {std::clamp<qsizetype>(selection.base, 0, last), std::clamp<qsizetype>(selection.extent, 0, last)};
  if (!_typingStyleForced) _typingStyle = {};
  _typingStyleForced = false;
  emit changed();
}

void EditorController::record(const Delta& inverse, TextSelection before, qint64 at) {
  // The window slides: changes at 1000, 1400 and 1800 ms form one step, while a gap of exactly 500
  // starts a new one. A clock that has gone backwards also starts a new one.
  if (!_undo.empty() && at - _lastChangeAt < kUndoJoinWindowMs && at >= _lastChangeAt) {
    // Joined with the previous step: undo the newer change first, then the older one.
    _undo.back().change = inverse.compose(_undo.back().change);
  } else {
    _undo.push_back({inverse, before});
  }
  _lastChangeAt = at;
}

void EditorController::applyHistory(std::vector<UndoStep>& from, std::vector<UndoStep>& to) {
  if (from.empty() || _readOnly) return;
  UndoStep step = std::move(from.back());
  from.pop_back();
  const TextSelection current = _selection;
  remember(current);
  // The step itself is back on its stack when this change is rolled back.
  if (&from == &_undo) {
    // The step is already popped, hence the + 1: with three steps the stack now holds two and the
    // snapshot records three.
    _rollback->undoSize = _undo.size() + 1;
    _rollback->top = step;
  } else {
    _rollback->redo.push_back(step);
  }
  const Delta inverse = _document->compose(step.change);
  _rollback->inverse = inverse;
  to.push_back({inverse, current});
  // Keeps the next edit from being joined to a step that redo has just put on the undo stack.
  breakUndoGroup();
  const qsizetype last = _document->length() - 1;
  _selection = {std::clamp<qsizetype>(step.selection.base, 0, last),
                std::clamp<qsizetype>(step.selection.extent, 0, last)};
  _typingStyle = {};
  _typingStyleForced = false;
  emit changed();
}

// Copies the top undo step as well as the stack size, because record() may merge into that step
// without changing the size.
void EditorController::remember(TextSelection before) {
  Rollback rollback;
  rollback.undoSize = _undo.size();
  if (!_undo.empty()) rollback.top = _undo.back();
  rollback.redo = _redo;
  rollback.selection = before;
  rollback.lastChangeAt = _lastChangeAt;
  _rollback = std::move(rollback);
}

bool EditorController::rollBackLastChange() {
  if (!_rollback) return false;
  Rollback rollback = std::move(*_rollback);
  // Consumed on use, so a second call returns false until another change is made.
  _rollback.reset();
  // Calls the document directly, so the rollback records no history of its own; the document's
  // revision still goes up.
  _document->compose(rollback.inverse);
  // Cuts off a step added by the change, or adds an empty place for one that undo popped; the
  // saved top step then fills the last place.
  _undo.resize(std::min(_undo.size(), rollback.undoSize), UndoStep{});
  while (_undo.size() < rollback.undoSize) _undo.push_back(UndoStep{});
  if (rollback.top && !_undo.empty()) _undo.back() = *rollback.top;
  _redo = std::move(rollback.redo);
  _lastChangeAt = rollback.lastChangeAt;
  const qsizetype last = _document->length() - 1;
  _selection = {std::clamp<qsizetype>(rollback.selection.base, 0, last),
                std::clamp<qsizetype>(rollback.selection.extent, 0, last)};
  emit changed();
  return true;
}

void EditorController::undo() { applyHistory(_undo, _redo); }
void EditorController::redo() { applyHistory(_redo, _undo); }

// Later calls do nothing. Clearing the callbacks releases whatever they captured; the document and
// selection stay readable.
void EditorController::dispose() {
  if (_disposed) return;
  _disposed = true;
  _gate = {};
  _pasteHook = {};
  _undo.clear();
  _redo.clear();
}

}  // namespace velmo::chats::editor

#include "moc_editor_controller.cpp"
