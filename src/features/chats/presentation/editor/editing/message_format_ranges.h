#pragma once

#include "features/chats/domain/formatted_message_text.h"
#include "features/chats/presentation/editor/document/delta.h"
#include "features/chats/presentation/editor/document/editor_controller.h"

namespace velmo::chats::editor {

// A range of the document [start, end) as the formatting commands see it; keeps the direction of
// the editor's selection.
struct LineRange {
  qsizetype start = 0;
  qsizetype end = 0;  // offset of the "\n" ending the last line
};

// The ranges the formatting commands act on and the changes they compose.
class MessageFormatRanges {
 public:
  // The editor's selection clamped to the message text and, when not empty, widened over every
  // date label it overlaps. Reads the text from the document.
  static TextSelection selection(const EditorController& controller);
  static TextSelection selection(const EditorController& controller, const FormattedMessageText& text);
  // From the start of the line holding the selection start to the "\n" ending the line holding
  // its end; a non-empty selection ending right after a "\n" does not take in the next line.
  static LineRange lines(const EditorController& controller, TextSelection selection);
  // Sets `attributes` on the "\n" of every line of the selection's line range.
  static Delta lineDelta(const EditorController& controller, TextSelection selection, const Attributes& attributes);
  // Sets `attributes` on every character of the selection except line breaks.
  static Delta inlineDelta(const EditorController& controller, TextSelection selection, const Attributes& attributes);
  // The attributes of the document operation holding the "\n" that ends the line of `offset`.
  static Attributes lineAttributes(const EditorController& controller, qsizetype offset);
  // Removes the date key from every date label of `text` that overlaps [start, end).
  static Delta clearDates(const FormattedMessageText& text, qsizetype start, qsizetype end);
};

}  // namespace velmo::chats::editor
