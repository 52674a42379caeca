/*
 * Turns the editor's selection into ranges and builds attribute changes over them. The document
 * ends with a "\n" that is not part of the message, so the message is one shorter than the
 * document and a scan for the end of a line finds one. Commands call selection first and pass its
 * result on to the others. The deltas only retain text, which is why callers can compose several
 * of them built from the same offsets.
 */
#include "features/chats/presentation/editor/editing/message_format_ranges.h"

#include "features/chats/presentation/editor/document/message_document_codec.h"

#include <algorithm>

namespace velmo::chats::editor {

TextSelection MessageFormatRanges::selection(const EditorController& controller) {
  return selection(controller, MessageDeltaReader::read(*controller.document()));
}

TextSelection MessageFormatRanges::selection(const EditorController& controller, const FormattedMessageText& text) {
  const qsizetype length = controller.document()->length() - 1;
  const TextSelection raw = controller.selection();
  qsizetype start = std::clamp<qsizetype>(raw.start(), 0, length);
  qsizetype end = std::clamp<qsizetype>(raw.end(), start, length);
  if (start == end) {
    return TextSelection::collapsed(start);
  }
  // With a label at 5 to 10, a selection of 7 to 12 becomes 5 to 12. One of 10 to 12 only touches
  // the label and stays as it is.
  for (const TextEntity& entity : text.entities()) {
    if (entity.type() != TextEntityType::dateTime) continue;
    if (entity.offset() < end && entity.end() > start) {
      start = std::min(start, entity.offset());
      end = std::max(end, entity.end());
    }
  }
  // Swapping the two ends keeps the selection backward; start() and end() still give the smaller
  // and larger offset.
  return raw.isBackward() ? TextSelection{end, start} : TextSelection{start, end};
}

LineRange MessageFormatRanges::lines(const EditorController& controller, TextSelection selection) {
  const QString text = controller.plainText();
  const qsizetype last = text.size() - 1;
  const qsizetype selectionStart = std::clamp<qsizetype>(selection.start(), 0, last);
  qsizetype selectionEnd = std::clamp<qsizetype>(selection.end(), selectionStart, last);
  // In "ab\ncd\n" a selection of 0 to 3 ends just behind the first "\n". Stepping back to 2 gives
  // the line range 0 to 2, without "cd".
  if (selectionEnd > selectionStart && text[selectionEnd - 1] == QLatin1Char('\n')) --selectionEnd;
  // Offset 0 is handled apart because lastIndexOf takes -1 as "from the last character" and would
  // find the end of the text.
  const qsizetype start = selectionStart == 0 ? 0 : text.lastIndexOf(QLatin1Char('\n'), selectionStart - 1) + 1;
  qsizetype end = text.indexOf(QLatin1Char('\n'), selectionEnd);
  if (end < 0) end = last;
  return {start, end};
}

Delta MessageFormatRanges::lineDelta(const EditorController& controller, TextSelection selection,
                                     const Attributes& attributes) {
  const QString text = controller.plainText();
  const LineRange range = lines(controller, selection);
  Delta change;
  change.retain(range.start);
  qsizetype from = range.start;
  // The bound is inclusive because range.end is itself a "\n" to be marked. For "ab\ncd\n" and the
  // range 0 to 5 this retains 2, marks 1, retains 2, marks 1.
  for (qsizetype i = range.start; i <= range.end && i < text.size(); ++i) {
    if (text[i] != QLatin1Char('\n')) continue;
    change.retain(i - from);
    change.retain(1, attributes);
    from = i + 1;
  }
  return change.chop();
}

Delta MessageFormatRanges::inlineDelta(const EditorController& controller, TextSelection selection,
                                       const Attributes& attributes) {
  const QString text = controller.plainText();
  const qsizetype start = std::clamp<qsizetype>(selection.start(), 0, text.size());
  const qsizetype end = std::clamp<qsizetype>(selection.end(), start, text.size());
  Delta change;
  change.retain(start);
  qsizetype from = start;
  for (qsizetype i = start; i < end; ++i) {
    if (text[i] != QLatin1Char('\n')) continue;
    change.retain(i - from, attributes);
    change.retain(1);
    from = i + 1;
  }
  change.retain(end - from, attributes);
  // For a caret only the leading plain retain is left, and chop drops it, giving an empty change.
  return change.chop();
}

Attributes MessageFormatRanges::lineAttributes(const EditorController& controller, qsizetype offset) {
  const QString text = controller.plainText();
  offset = std::clamp<qsizetype>(offset, 0, text.size() - 1);
  const qsizetype newline = text.indexOf(QLatin1Char('\n'), offset);
  if (newline < 0) return {};
  return controller.document()->attributesAt(newline);
}

// A label is cleared whole even if the range covers only part of it. For labels at 3 to 6 and 9 to
// 12 the change retains 3, clears 3, retains 3, clears 3.
Delta MessageFormatRanges::clearDates(const FormattedMessageText& text, qsizetype start, qsizetype end) {
  Delta change;
  qsizetype position = 0;
  for (const TextEntity& entity : text.entities()) {
    if (entity.type() != TextEntityType::dateTime) continue;
    if (entity.offset() >= end || entity.end() <= start) continue;
    // Retains only move forward, so a label starting before the position already reached is passed
    // over.
    if (entity.offset() < position) continue;
    change.retain(entity.offset() - position);
    change.retain(entity.length(), Attributes{{keys::dateTime, QVariant()}});
    position = entity.end();
  }
  return change.chop();
}

}  // namespace velmo::chats::editor
