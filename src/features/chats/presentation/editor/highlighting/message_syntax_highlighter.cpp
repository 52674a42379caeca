/*
 * Paints message formatting onto a text document that mirrors the editor's content. refresh()
 * flattens the controller's delta into runs of document offsets, and highlightBlock(), which Qt
 * calls for a block being repainted, cuts those runs down to that block. The runs are a snapshot,
 * so refresh() must follow a change of the document before they match it again. Block positions
 * are compared directly with delta offsets, so both documents must hold the same characters at the
 * same positions.
 */
#include "features/chats/presentation/editor/highlighting/message_syntax_highlighter.h"

#include "features/chats/presentation/editor/document/message_document_codec.h"

#include <QFontDatabase>
#include <QTextDocument>

namespace velmo::chats::editor {

namespace {

bool attributeSet(const Attributes& attributes, const QString& key) {
  const QVariant* value = attributes.find(key);
  return value && value->typeId() == QMetaType::Bool && value->toBool();
}

}  // namespace

MessageSyntaxHighlighter::MessageSyntaxHighlighter(QTextDocument* document, const EditorController* controller)
    : QSyntaxHighlighter(document), _controller(controller), _fixed(QFontDatabase::systemFont(QFontDatabase::FixedFont)) {}

void MessageSyntaxHighlighter::setPalette(const Palette& palette) {
  _palette = palette;
  rehighlight();
}

void MessageSyntaxHighlighter::refresh() {
  _runs.clear();
  if (!_controller) return;
  qsizetype offset = 0;
  for (const DeltaOp& op : _controller->document()->toDelta().ops()) {
    const qsizetype end = offset + op.length();
    if (!op.attributes.isEmpty()) _runs.push_back({offset, end, op.attributes});
    offset = end;
  }
  rehighlight();
}

void MessageSyntaxHighlighter::highlightBlock(const QString& text) {
  if (!_controller) return;
  const qsizetype blockStart = currentBlock().position();
  const qsizetype blockEnd = blockStart + text.size();
  const QString& plain = _controller->plainText();
  // Code block lines are set in the fixed font as a whole.
  if (blockEnd < plain.size()) {
    // A line's block attributes are carried by its newline, which sits at blockEnd, one past the
    // block's text.
    if (attributeSet(_controller->document()->attributesAt(blockEnd), keys::codeBlock)) {
      QTextCharFormat code;
      code.setFontFamilies(_fixed.families());
      setFormat(0, int(text.size()), code);
    }
  }
  // Runs are sorted and don't overlap, so the search lands on the first one ending after
  // blockStart: with runs 0-5 and 5-9 and a block at 5, that is the second.
  auto it = std::lower_bound(_runs.begin(), _runs.end(), blockStart, [](const Run& run, qsizetype at) { return run.end <= at; });
  for (; it != _runs.end() && it->start < blockEnd; ++it) {
    const qsizetype from = std::max(it->start, blockStart) - blockStart;
    const qsizetype to = std::min(it->end, blockEnd) - blockStart;
    if (to <= from) continue;
    // setFormat() replaces the whole format, so starting from the one already set keeps the fixed
    // font of a code block.
    QTextCharFormat format = this->format(int(from));
    const Attributes& a = it->attributes;
    if (attributeSet(a, keys::bold)) format.setFontWeight(QFont::Bold);
    if (attributeSet(a, keys::italic)) format.setFontItalic(true);
    if (attributeSet(a, keys::underline)) format.setFontUnderline(true);
    if (attributeSet(a, keys::strike)) format.setFontStrikeOut(true);
    if (attributeSet(a, keys::code)) {
      format.setFontFamilies(_fixed.families());
      format.setForeground(_palette.code);
    }
    if (const QVariant* link = a.find(keys::link); link && isSetValue(*link)) {
      format.setForeground(_palette.link);
      format.setFontUnderline(true);
    }
    if (attributeSet(a, keys::spoiler)) format.setBackground(_palette.spoiler);
    if (const QVariant* date = a.find(keys::dateTime); date && isSetValue(*date)) {
      format.setForeground(_palette.date);
      format.setUnderlineStyle(QTextCharFormat::DotLine);
    }
    setFormat(int(from), int(to - from), format);
  }
}

}  // namespace velmo::chats::editor

#include "moc_message_syntax_highlighter.cpp"
