/*
 * Turns pasted or typed content into changes that a message document can hold. A paste first goes
 * through sanitize, which filters attributes and then lets normalize settle the date atoms. The
 * edit functions afterwards compare the replaced range with the entities of the current text and
 * either compose one change into the controller or return false and leave the edit to the editor.
 * Date removals only retain text, so offsets measured before the edit stay valid while the partial
 * changes are composed.
 */
#include "features/chats/presentation/editor/clipboard/message_paste.h"

#include "core/text/text.h"
#include "features/chats/presentation/editor/document/message_document_codec.h"
#include "features/chats/presentation/editor/editing/message_format_ranges.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace velmo::chats::editor {

namespace {

// Only a real boolean true counts; a string, a number or a missing key does not switch a block on.
bool isTrue(const Attributes& attributes, const QString& key) {
  const QVariant* value = attributes.find(key);
  return value && value->typeId() == QMetaType::Bool && value->toBool();
}

// The date entities of `current` that the replacement of [i, e) touches: `i` strictly inside the
// label, or an overlap with [i, e).
QList<TextEntity> affectedDates(const FormattedMessageText& current, qsizetype i, qsizetype e) {
  // With a date at [5, 10), an insertion at 7 touches it, while insertions at 5 or 10 leave it
  // alone because they fall on its edges. Deleting [9, 12) touches it too.
  QList<TextEntity> out;
  for (const TextEntity& entity : current.entities()) {
    if (entity.type() != TextEntityType::dateTime) continue;
    const bool inside = entity.offset() < i && entity.end() > i;
    const bool overlaps = entity.end() > i && entity.offset() < e;
    if (inside || overlaps) out << entity;
  }
  return out;
}

// Builds a change that clears the date key and keeps the label's text. The entities must come in
// ascending order, since each retain is relative to the end of the previous one: dates at [3, 8)
// and [12, 15) give retain 3, clear 5, retain 4, clear 3.
Delta removeDates(const QList<TextEntity>& dates) {
  Delta change;
  qsizetype position = 0;
  for (const TextEntity& entity : dates) {
    // A change can only move forward, so an entity that starts inside one already cleared is
    // passed over.
    if (entity.offset() < position) continue;
    change.retain(entity.offset() - position);
    change.retain(entity.length(), Attributes{{keys::dateTime, QVariant()}});
    position = entity.end();
  }
  return change;
}

}  // namespace

// ---- MessageDeltaPaste ------------------------------------------------------------------------

MessagePasteResult MessageDeltaPaste::sanitize(const Delta& pasted) {
  Delta kept;
  bool removed = false;
  for (const DeltaOp& op : pasted.ops()) {
    // Content must consist of text inserts alone; a single embed, retain or delete refuses the
    // whole paste, not just that operation.
    if (!op.isInsert() || op.embed) return {Delta(), false, true};
    Attributes attributes;
    for (const auto& [key, value] : op.attributes) {
      if (!MessageDeltaAttributes::isSupported(key, value, true)) {
        removed = true;
        continue;
      }
      // A null on an insert carries no formatting, so dropping it is not reported as removed
      // formatting.
      if (isNullValue(value)) continue;
      attributes.insert(key, value);
    }
    // The language and the collapsible flag only qualify a block, so each goes when its block
    // attribute is not true. This has to follow the filter loop, which may just have dropped that
    // block attribute.
    if (attributes.contains(keys::codeLanguage) && !isTrue(attributes, keys::codeBlock)) {
      attributes.remove(keys::codeLanguage);
      removed = true;
    }
    if (attributes.contains(keys::expandableQuote) && !isTrue(attributes, keys::blockquote)) {
      attributes.remove(keys::expandableQuote);
      removed = true;
    }
    // A line cannot be both code and quote. Code wins, and the collapsible flag leaves together
    // with the quote it belongs to.
    if (isTrue(attributes, keys::codeBlock) && isTrue(attributes, keys::blockquote)) {
      attributes.remove(keys::blockquote);
      attributes.remove(keys::expandableQuote);
      removed = true;
    }
    if (!op.text.isEmpty()) kept.insert(op.text, attributes);
  }
  // Dates are judged after the filter, so an attribute that was just dropped, such as a colour, no
  // longer counts against a label.
  MessageMetadataPasteResult normalized = MessagePasteMetadata::normalize(kept);
  return {std::move(normalized.delta), removed || normalized.datesRemoved, false};
}

// ---- MessagePasteMetadata ---------------------------------------------------------------------

MessageMetadataPasteResult MessagePasteMetadata::normalize(const Delta& pasted) {
  // Pasted lines of code blocks and quotes, where no date may stand.
  QList<std::pair<qsizetype, qsizetype>> blockLines;
  // Block attributes sit on the newline that ends a line, so a line's kind is known only when its
  // newline is reached. For "ab\ncd\n" with code on the second newline, the recorded range is [3,
  // 5). Text after the last newline belongs to no recorded line.
  qsizetype offset = 0;
  qsizetype lineStart = 0;
  for (const DeltaOp& op : pasted.ops()) {
    if (op.isInsert() && !op.embed) {
      for (qsizetype i = 0; i < op.text.size(); ++i) {
        if (op.text[i] != QLatin1Char('\n')) continue;
        const qsizetype n = offset + i;
        if (isTrue(op.attributes, keys::codeBlock) || isTrue(op.attributes, keys::blockquote)) {
          blockLines.append({lineStart, n});
        }
        lineStart = n + 1;
      }
    }
    if (op.isInsert()) offset += op.length();
  }
  // Bad atoms are collected before anything is written, because one bad piece condemns every
  // operation with the same atom text. A label of which only half is bold thus loses its date
  // entirely instead of keeping a fragment.
  QSet<QString> invalid;
  offset = 0;
  for (const DeltaOp& op : pasted.ops()) {
    if (!op.isInsert()) continue;
    const QVariant* atom = op.attributes.find(keys::dateTime);
    const qsizetype start = offset;
    const qsizetype end = offset + op.length();
    offset = end;
    if (!atom || atom->typeId() != QMetaType::QString) continue;
    // A label must be non-blank text on one line, outside code and quotes, with no other attribute
    // set. An attribute that is present but false does no harm.
    bool bad = op.embed.has_value() || op.text.contains(QLatin1Char('\n')) || text::isBlank(op.text);
    for (const auto& [from, to] : blockLines) bad = bad || (start < to && from < end);
    for (const auto& [key, value] : op.attributes) {
      if (key != keys::dateTime && isSetValue(value)) bad = true;
    }
    if (bad) invalid.insert(atom->toString());
  }
  Delta out;
  // Maps each original atom to its new encoding, so pieces that shared an atom still share one
  // afterwards, while the fresh id keeps them distinct from the date they were copied from.
  QHash<QString, QString> retagged;
  for (const DeltaOp& op : pasted.ops()) {
    if (!op.isInsert()) {
      out.push(op);
      continue;
    }
    DeltaOp next = op;
    const QVariant* atom = op.attributes.find(keys::dateTime);
    if (atom && atom->typeId() == QMetaType::QString) {
      const QString text = atom->toString();
      if (invalid.contains(text)) {
        next.attributes.remove(keys::dateTime);
      } else if (const auto date = MessageAttributes::decodeDate(text)) {
        auto it = retagged.find(text);
        if (it == retagged.end()) {
          it = retagged.insert(text, MessageAttributes::encodeDate(*date, MessageAttributes::nextDateAtomId()));
        }
        next.attributes.insert(keys::dateTime, *it);
      }
    }
    out.push(next);
  }
  return {std::move(out), !invalid.isEmpty()};
}

// ---- MessageMetadataEdit ----------------------------------------------------------------------

bool MessageMetadataEdit::replace(EditorController& controller, qsizetype i, qsizetype n, const QString& t,
                                  const FormattedMessageText& current, std::optional<TextSelection> selection) {
  // Line breaks are looked up in the controller's own text, since the newline at i carries the
  // attributes of the line being ended.
  const QString plain = controller.plainText();
  // Enter on the empty last line of a code block with a language or of a collapsible quote ends
  // the block instead of adding a line.
  if (t == QStringLiteral("\n") && n == 0 && i >= 0 && i < plain.size() && plain[i] == QLatin1Char('\n') &&
      (i == 0 || plain[i - 1] == QLatin1Char('\n'))) {
    const Attributes line = controller.document()->attributesAt(i);
    const QVariant* language = line.find(keys::codeLanguage);
    const bool hasLanguage = language && language->typeId() == QMetaType::QString;
    if (hasLanguage || isTrue(line, keys::expandableQuote)) {
      // The block goes on if the next line is of the same kind; then Enter adds an ordinary line.
      // For "a\n\n" with i = 2 there is no further newline, so the block ends here.
      bool continues = false;
      const qsizetype nextNewline = plain.indexOf(QLatin1Char('\n'), i + 1);
      if (nextNewline >= 0) {
        const Attributes next = controller.document()->attributesAt(nextNewline);
        continues = (isTrue(line, keys::codeBlock) && isTrue(next, keys::codeBlock)) ||
                    (isTrue(line, keys::blockquote) && isTrue(next, keys::blockquote));
      }
      if (!continues) {
        Delta change;
        // Clearing the attributes on the newline turns the empty line into a normal one. No text
        // is added, so the cursor stays at i.
        change.retain(i).retain(1, Attributes{{keys::codeBlock, QVariant()},
                                              {keys::blockquote, QVariant()},
                                              {keys::codeLanguage, QVariant()},
                                              {keys::expandableQuote, QVariant()}});
        controller.compose(change, TextSelection::collapsed(i));
        return true;
      }
    }
  }
  // The end is held within the message text, so an overlong n deletes nothing beyond it. The clamp
  // requires i to be no greater than the text's size.
  const qsizetype e = std::clamp<qsizetype>(i + n, i, current.text().size());
  const QList<TextEntity> dates = affectedDates(current, i, e);
  bool spoiler = false;
  // An explicit typing style decides first, even when it switches the spoiler off. Otherwise the
  // new text inherits a spoiler that covers i and reaches at least to e: with one at [2, 8),
  // inserting at 2 inherits it and inserting at 8 does not.
  if (const QVariant* typed = controller.typingStyle().find(keys::spoiler)) {
    spoiler = isSetValue(*typed);
  } else {
    for (const TextEntity& entity : current.entities()) {
      if (entity.type() == TextEntityType::spoiler && entity.offset() <= i && entity.end() > i && entity.end() >= e) {
        spoiler = true;
      }
    }
  }
  if (dates.isEmpty() && !spoiler) return false;

  Attributes attributes;
  if (spoiler) attributes.insert(keys::spoiler, true);
  // The typing style overrides the style found at the spot. Only the listed inline keys are
  // copied, so neither a date nor a block attribute passes to the new text.
  const Attributes style = composeAttributes(controller.styleAt(i, e - i), controller.typingStyle(), true);
  for (const QString& key : {keys::bold, keys::italic, keys::underline, keys::strike, keys::code, keys::link}) {
    const QVariant* value = style.find(key);
    if (value && !isNullValue(*value)) attributes.insert(key, *value);
  }
  Delta change = removeDates(dates);
  Delta replacement;
  replacement.retain(i);
  if (!t.isEmpty()) replacement.insert(t, attributes);
  replacement.remove(e - i);
  // The dates are cleared across their whole labels, including parts outside the replaced range,
  // and the replacement follows in the same change. For i = 4, n = 2 and "x" the second part is
  // retain 4, insert "x", delete 2, and the cursor lands at 5.
  change = change.compose(replacement);
  controller.compose(change, selection.value_or(TextSelection::collapsed(i + t.size())));
  return true;
}

bool MessageMetadataEdit::replacePaste(EditorController& controller, qsizetype i, qsizetype n, const Delta& pasted,
                                       const FormattedMessageText& current, std::optional<TextSelection> selection) {
  const qsizetype e = std::clamp<qsizetype>(i + n, i, current.text().size());
  const QList<TextEntity> dates = affectedDates(current, i, e);
  bool carriesDates = false;
  // Counts what the paste inserts, an embed as one, to place the cursor behind it when the caller
  // names no selection.
  qsizetype pastedLength = 0;
  for (const DeltaOp& op : pasted.ops()) {
    const QVariant* atom = op.attributes.find(keys::dateTime);
    if (atom && !isNullValue(*atom)) carriesDates = true;
    if (op.isInsert()) pastedLength += op.length();
  }
  if (dates.isEmpty() && !carriesDates) return false;
  Delta change = removeDates(dates);
  if (carriesDates) {
    // A date may not stand in code or a quote, so the target lines give up their block attributes
    // when the paste brings one. The line change is built from the unedited document, whose
    // positions still hold because clearing dates moves no text.
    change = change.compose(MessageFormatRanges::lineDelta(controller, TextSelection{i, e},
                                                           Attributes{{keys::codeBlock, QVariant()},
                                                                      {keys::blockquote, QVariant()},
                                                                      {keys::codeLanguage, QVariant()},
                                                                      {keys::expandableQuote, QVariant()}}));
  }
  Delta replacement;
  replacement.retain(i);
  for (const DeltaOp& op : pasted.ops()) replacement.push(op);
  replacement.remove(e - i);
  change = change.compose(replacement);
  controller.compose(change, selection.value_or(TextSelection::collapsed(i + pastedLength)));
  return true;
}

}  // namespace velmo::chats::editor
