/*
 * Turns formatting commands and key presses into changes of a message document. A formatting
 * command reads the document as a formatted message, takes the selection widened over date labels
 * from MessageFormatRanges, builds one Delta out of date-clearing, inline and line parts, and
 * passes it to apply. Line formats live on the "\n" that ends a line and inline formats on the
 * characters between, so quote and code block commands write the line keys together to keep the
 * two exclusive. The shortcut functions at the end first resolve a key event to an enum value and
 * then run the matching command, or hand links and dates to a dialog opener.
 */
#include "features/chats/presentation/editor/editing/message_format_commands.h"

#include "core/errors/errors.h"
#include "core/navigation/external_links.h"
#include "core/text/text.h"
#include "features/chats/presentation/editor/clipboard/message_paste.h"
#include "features/chats/presentation/editor/document/message_document_codec.h"
#include "features/chats/presentation/editor/editing/message_format_ranges.h"

#include <QKeyEvent>

namespace velmo::chats::editor {

namespace {

// The type is checked before the value because QVariant::toBool also converts numbers and strings.
// A missing key, a null variant and a value such as the number 1 all count as off.
bool isTrue(const Attributes& attributes, const QString& key) {
  const QVariant* value = attributes.find(key);
  return value && value->typeId() == QMetaType::Bool && value->toBool();
}

// One undo step: never joined with the typing before or after it.
void apply(EditorController& controller, const Delta& change, TextSelection selection) {
  controller.breakUndoGroup();
  controller.compose(change, selection);
  controller.breakUndoGroup();
}

// Line commands act on whole lines, so dates must go from the whole lines too. With the selection
// alone, a date label elsewhere on a touched line would stay a date inside the new quote or code
// block.
Delta clearDatesOnLines(const EditorController& controller, const FormattedMessageText& text, TextSelection s) {
  const LineRange lines = MessageFormatRanges::lines(controller, s);
  return MessageFormatRanges::clearDates(text, lines.start, lines.end);
}

// A null value in a change deletes the key when the change is composed, whereas leaving the key
// out would keep whatever the text already has.
const QVariant kNull;

}  // namespace

// The style over the whole selection decides the direction: when styleAt reports the key as true
// the change nulls it, otherwise it sets it on the selected text.
void MessageFormatCommands::toggle(EditorController& controller, const QString& key) {
  const FormattedMessageText text = MessageDeltaReader::read(*controller.document());
  const TextSelection s = MessageFormatRanges::selection(controller, text);
  // A caret has no text to restyle, so the toggle goes into the typing style and returns without
  // composing a change.
  if (s.isCollapsed()) {
    const bool on = isTrue(controller.styleAt(s.start(), 0), key);
    Attributes style;
    style.insert(key, on ? kNull : QVariant(true));
    controller.setTypingStyle(style);
    return;
  }
  const bool on = isTrue(controller.styleAt(s.start(), s.end() - s.start()), key);
  Attributes attributes;
  attributes.insert(key, on ? kNull : QVariant(true));
  // Both parts are built from the same unchanged document. They can be composed one after the
  // other because clearing dates only retains text: no offset moves, so the positions of the
  // second part still hold.
  const Delta change = MessageFormatRanges::clearDates(text, s.start(), s.end())
                           .compose(MessageFormatRanges::inlineDelta(controller, s, attributes));
  apply(controller, change, s);
}

// The line holding the selection start decides for every selected line. If the first of two lines
// is quoted and the second is plain, both end up plain; the other way round, both end up quoted.
void MessageFormatCommands::toggleQuote(EditorController& controller) {
  const FormattedMessageText text = MessageDeltaReader::read(*controller.document());
  const TextSelection s = MessageFormatRanges::selection(controller, text);
  const bool on = isTrue(MessageFormatRanges::lineAttributes(controller, s.start()), keys::blockquote);
  // The other three line keys are nulled in both directions. A code block that becomes a quote
  // therefore keeps no stale language, and toggling an expandable quote, which also carries the
  // blockquote key, leaves a plain line.
  const Attributes attributes{{keys::blockquote, on ? kNull : QVariant(true)},
                              {keys::codeBlock, kNull},
                              {keys::codeLanguage, kNull},
                              {keys::expandableQuote, kNull}};
  apply(controller, clearDatesOnLines(controller, text, s).compose(MessageFormatRanges::lineDelta(controller, s, attributes)),
        s);
}

bool MessageFormatCommands::isExpandableQuote(const EditorController& controller) {
  return isTrue(MessageFormatRanges::lineAttributes(controller, controller.selection().start()), keys::expandableQuote);
}

// Switches between the two kinds of quote and does not take the quote away, since blockquote is
// set either way. A plain line becomes an expandable quote; a second call turns it into an
// ordinary quote, and toggleQuote then makes it plain again.
void MessageFormatCommands::toggleExpandableQuote(EditorController& controller) {
  const FormattedMessageText text = MessageDeltaReader::read(*controller.document());
  const TextSelection s = MessageFormatRanges::selection(controller, text);
  const Attributes attributes{{keys::blockquote, true},
                              {keys::codeBlock, kNull},
                              {keys::codeLanguage, kNull},
                              {keys::expandableQuote, isExpandableQuote(controller) ? kNull : QVariant(true)}};
  apply(controller, clearDatesOnLines(controller, text, s).compose(MessageFormatRanges::lineDelta(controller, s, attributes)),
        s);
}

// A line break inside the selection chooses the format. Selecting "foo" within a line toggles
// inline code, and a caret takes the same path to the typing style. Selecting "ab\ncd" toggles a
// code block on both lines, because inline attributes are not put on line breaks.
void MessageFormatCommands::toggleMonospace(EditorController& controller) {
  const FormattedMessageText text = MessageDeltaReader::read(*controller.document());
  const TextSelection s = MessageFormatRanges::selection(controller, text);
  const QString plain = controller.plainText();
  if (!plain.mid(s.start(), s.end() - s.start()).contains(QLatin1Char('\n'))) {
    toggle(controller, keys::code);
    return;
  }
  const bool on = isTrue(MessageFormatRanges::lineAttributes(controller, s.start()), keys::codeBlock);
  const LineRange lines = MessageFormatRanges::lines(controller, s);
  const TextSelection l{lines.start, lines.end};
  // The language is nulled even when the block is switched on, so a block made here starts without
  // one; setCodeLanguage adds it.
  const Attributes attributes{{keys::codeBlock, on ? kNull : QVariant(true)},
                              {keys::blockquote, kNull},
                              {keys::expandableQuote, kNull},
                              {keys::codeLanguage, kNull}};
  apply(controller,
        MessageFormatRanges::clearDates(text, lines.start, lines.end)
            .compose(MessageFormatRanges::lineDelta(controller, l, attributes)),
        s);
}

void MessageFormatCommands::setLink(EditorController& controller, const std::optional<QString>& target) {
  // Checked before the document is read, so a refused target leaves the text, the selection and
  // the undo history as they were.
  if (target && !navigation::parseExternalLink(*target)) {
    throw ArgumentError(QStringLiteral("The link target is not a safe link"), QStringLiteral("url"), *target);
  }
  const FormattedMessageText text = MessageDeltaReader::read(*controller.document());
  const TextSelection s = MessageFormatRanges::selection(controller, text);
  // There is no text to carry the link, so a caret is a silent no-op, unlike in toggle, which
  // would set the typing style.
  if (s.isCollapsed()) return;
  // Inline code is nulled in both directions, so the range loses it when a link is set and also
  // when one is only removed.
  const Attributes attributes{{keys::link, target ? QVariant(*target) : kNull}, {keys::code, kNull}};
  apply(controller,
        MessageFormatRanges::clearDates(text, s.start(), s.end())
            .compose(MessageFormatRanges::inlineDelta(controller, s, attributes)),
        s);
}

// The lines become a code block in every case that does not throw, even with no language given. "
// cpp " is stored as "cpp"; a blank string ends up like nullopt and nulls the language key. The
// error carries the untrimmed input.
void MessageFormatCommands::setCodeLanguage(EditorController& controller, const std::optional<QString>& language) {
  std::optional<QString> trimmed;
  if (language) {
    const QString value = text::trimmed(*language);
    if (!value.isEmpty()) {
      if (!MessageAttributes::isValidLanguage(value)) {
        throw ArgumentError(QStringLiteral("Invalid code language"), QStringLiteral("language"), *language);
      }
      trimmed = value;
    }
  }
  const FormattedMessageText text = MessageDeltaReader::read(*controller.document());
  const TextSelection s = MessageFormatRanges::selection(controller, text);
  const Attributes attributes{{keys::codeBlock, true},
                              {keys::blockquote, kNull},
                              {keys::expandableQuote, kNull},
                              {keys::codeLanguage, trimmed ? QVariant(*trimmed) : kNull}};
  apply(controller, clearDatesOnLines(controller, text, s).compose(MessageFormatRanges::lineDelta(controller, s, attributes)),
        s);
}

// Looks only at the line of the selection start, whatever the other selected lines hold. A
// language value that is not a string reads as none.
std::optional<QString> MessageFormatCommands::currentCodeLanguage(const EditorController& controller) {
  const Attributes line = MessageFormatRanges::lineAttributes(controller, controller.selection().start());
  const QVariant* value = line.find(keys::codeLanguage);
  if (value && value->typeId() == QMetaType::QString) return value->toString();
  return std::nullopt;
}

// Replaces the selection with the label and leaves the caret right behind it. Since the selection
// is widened over date labels, inserting over part of an existing date replaces that label whole.
void MessageFormatCommands::insertDate(EditorController& controller, const MessageDateTime& date, const QString& label) {
  if (text::isBlank(label) || label.contains(QLatin1Char('\n'))) {
    throw ArgumentError(QStringLiteral("A date label must be one non-blank line"), QStringLiteral("text"), label);
  }
  const QString atom = MessageAttributes::encodeDate(date, MessageAttributes::nextDateAtomId());
  const FormattedMessageText text = MessageDeltaReader::read(*controller.document());
  const TextSelection s = MessageFormatRanges::selection(controller, text);
  Delta replacement;
  // With the selection at 2 to 5 and a label of five characters, this keeps 2, inserts 5 and
  // removes 3, and the caret lands at 7. A caret removes nothing.
  replacement.retain(s.start()).insert(label, Attributes{{keys::dateTime, atom}}).remove(s.end() - s.start());
  // The line keys are cleared first because lineDelta counts offsets in the text before the
  // replacement. Composed the other way round, its retains would run over shifted text and hit the
  // wrong characters. Clearing them puts the label on a plain line, neither quote nor code.
  const Delta change = MessageFormatRanges::lineDelta(controller, s,
                                                      Attributes{{keys::codeBlock, kNull},
                                                                 {keys::blockquote, kNull},
                                                                 {keys::codeLanguage, kNull},
                                                                 {keys::expandableQuote, kNull}})
                           .compose(replacement);
  apply(controller, change, TextSelection::collapsed(s.start() + label.size()));
}

void MessageFormatCommands::clearFormatting(EditorController& controller) {
  const FormattedMessageText text = MessageDeltaReader::read(*controller.document());
  const TextSelection s = MessageFormatRanges::selection(controller, text);
  Attributes inlineNulls;
  for (const QString& key : inlineMessageKeys()) inlineNulls.insert(key, kNull);
  const Delta change = MessageFormatRanges::inlineDelta(controller, s, inlineNulls)
                           .compose(MessageFormatRanges::lineDelta(controller, s,
                                                                   Attributes{{keys::codeBlock, kNull},
                                                                              {keys::blockquote, kNull},
                                                                              {keys::expandableQuote, kNull},
                                                                              {keys::codeLanguage, kNull}}));
  // For a caret the inline part of the change is empty, so only the line keys are cleared by it
  // and the inline styles have to be cleared through the typing style. That is set on both sides
  // of apply: it holds while the change is composed and still stands afterwards.
  if (s.isCollapsed()) controller.forceTypingStyle(inlineNulls);
  apply(controller, change, s);
  if (s.isCollapsed()) controller.forceTypingStyle(inlineNulls);
}

// Returns whether the edit was made. On false nothing has been replaced yet, and the caller does
// the plain replacement itself, as MessageInputController does. That caller passes its last
// published reading as `current`.
bool MessageFormatCommands::replacePreservingMetadata(EditorController& controller, qsizetype index, qsizetype length,
                                                      const QString& text, const FormattedMessageText& current,
                                                      std::optional<TextSelection> selection) {
  return MessageMetadataEdit::replace(controller, index, length, text, current, selection);
}

// The same contract for pasted content. The input controller hands in the sanitised delta here,
// not the raw one.
bool MessageFormatCommands::replacePastePreservingMetadata(EditorController& controller, qsizetype index,
                                                           qsizetype length, const Delta& pasted,
                                                           const FormattedMessageText& current,
                                                           std::optional<TextSelection> selection) {
  return MessageMetadataEdit::replacePaste(controller, index, length, pasted, current, selection);
}

// ---- shortcuts --------------------------------------------------------------------------------

std::optional<MessageFormatShortcut> resolveMessageFormatShortcut(const QKeyEvent& event) {
  // Auto-repeat is ignored because most of these commands are toggles: holding Ctrl+B would
  // otherwise switch bold on and off for as long as the key is down.
  if (event.type() != QEvent::KeyPress || event.isAutoRepeat()) return std::nullopt;
  const Qt::KeyboardModifiers modifiers = event.modifiers();
#ifdef Q_OS_MACOS
  // On macOS, Qt reports Cmd as ControlModifier and the physical Control key as MetaModifier, so
  // either of them counts here.
  const bool command = modifiers & (Qt::ControlModifier | Qt::MetaModifier);
#else
  const bool command = modifiers & Qt::ControlModifier;
#endif
  if (!command) return std::nullopt;
  const bool shift = modifiers & Qt::ShiftModifier;
  const int key = event.key();
  // The two tables do not overlap. Ctrl+Shift+B resolves to none, and so does Ctrl+M without
  // Shift.
  if (!shift) {
    switch (key) {
      case Qt::Key_B: return MessageFormatShortcut::bold;
      case Qt::Key_I: return MessageFormatShortcut::italic;
      case Qt::Key_U: return MessageFormatShortcut::underline;
      case Qt::Key_K: return MessageFormatShortcut::link;
      default: return std::nullopt;
    }
  }
  switch (key) {
    case Qt::Key_X: return MessageFormatShortcut::strike;
    case Qt::Key_Period:
    case Qt::Key_Greater: return MessageFormatShortcut::quote;
    case Qt::Key_M: return MessageFormatShortcut::monospace;
    case Qt::Key_P: return MessageFormatShortcut::spoiler;
    case Qt::Key_N: return MessageFormatShortcut::clear;
    case Qt::Key_D: return MessageFormatShortcut::date;
    default: return std::nullopt;
  }
}

bool handleMessageFormatShortcut(const MessageFormatShortcutContext& context, EditorController& controller,
                                 const QKeyEvent& event, const std::function<void()>& done) {
  const auto shortcut = resolveMessageFormatShortcut(event);
  if (!shortcut) return false;
  if (controller.readOnly()) return true;
  // Calling an empty std::function throws, so a caller that passes no `done` needs this check.
  const auto finish = [&] {
    if (done) done();
  };
  switch (*shortcut) {
    case MessageFormatShortcut::bold: MessageFormatCommands::toggle(controller, keys::bold); break;
    case MessageFormatShortcut::italic: MessageFormatCommands::toggle(controller, keys::italic); break;
    case MessageFormatShortcut::underline: MessageFormatCommands::toggle(controller, keys::underline); break;
    case MessageFormatShortcut::strike: MessageFormatCommands::toggle(controller, keys::strike); break;
    case MessageFormatShortcut::spoiler: MessageFormatCommands::toggle(controller, keys::spoiler); break;
    case MessageFormatShortcut::quote: MessageFormatCommands::toggleQuote(controller); break;
    case MessageFormatShortcut::monospace: MessageFormatCommands::toggleMonospace(controller); break;
    case MessageFormatShortcut::clear: MessageFormatCommands::clearFormatting(controller); break;
    case MessageFormatShortcut::link:
    case MessageFormatShortcut::date:
      // The command has not happened yet when this returns, so `done` goes to the opener and
      // finish is not called. Without an opener the key press is still consumed.
      if (context.showDialog) {
        context.showDialog(*shortcut == MessageFormatShortcut::link ? MessageFormatDialog::link : MessageFormatDialog::date,
                           controller, done);
      }
      return true;
  }
  finish();
  return true;
}

}  // namespace velmo::chats::editor
