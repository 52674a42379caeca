/*
 * Turns formatted message text into an editor delta and reads such a delta back into text with
 * entities. Inline styles sit on the characters they cover, while code blocks and quotes sit on
 * the line break that ends each of their lines. Writing cuts the text wherever the formatting can
 * change. Reading walks the operations, checks their attributes, and joins neighbouring pieces
 * into entities again. After an edit, only a window of whole lines is reread and spliced between
 * the earlier entities, and a full reading takes over when the window cannot be relied on.
 */
#include "features/chats/presentation/editor/document/message_document_codec.h"

#include "core/errors/errors.h"
#include "core/navigation/external_links.h"
#include "core/text/text.h"

#include <QRegularExpression>

#include <algorithm>

namespace velmo::chats::editor {

namespace {

// Points at the key instead of copying it. The address holds for the life of the process because
// the keys are namespace constants.
struct InlineKey {
  const QString* key;
  TextEntityType type;
};

// The order here is the vocabulary order: the writer inserts attributes by it, and the reader
// creates the entities of one operation by it.
const std::array<InlineKey, 8>& inlineKeyTable() {
  static const std::array<InlineKey, 8> table = {{{&keys::bold, TextEntityType::bold},
                                                   {&keys::italic, TextEntityType::italic},
                                                   {&keys::underline, TextEntityType::underline},
                                                   {&keys::strike, TextEntityType::strikethrough},
                                                   {&keys::code, TextEntityType::code},
                                                   {&keys::link, TextEntityType::link},
                                                   {&keys::spoiler, TextEntityType::spoiler},
                                                   {&keys::dateTime, TextEntityType::dateTime}}};
  return table;
}

// Looks through the inline table first. What is neither inline nor a code block gets the quote
// key, so a further block type would need its own case here.
const QString& keyOf(TextEntityType type) {
  for (const InlineKey& entry : inlineKeyTable()) {
    if (entry.type == type) return *entry.key;
  }
  return type == TextEntityType::codeBlock ? keys::codeBlock : keys::blockquote;
}

bool isKnownKey(const QString& key) {
  return inlineMessageKeys().contains(key) || key == keys::codeBlock || key == keys::blockquote ||
         key == keys::codeLanguage || key == keys::expandableQuote;
}

// Only a real Bool counts. An absent key, a null, the text "true" or the number 1 all read as
// false.
bool isTrue(const Attributes& attributes, const QString& key) {
  const QVariant* value = attributes.find(key);
  return value && value->typeId() == QMetaType::Bool && value->toBool();
}

// Shared by the whole process and changed without a lock, so ids stay distinct only while a single
// thread asks for them.
quint64 dateAtomCounter = 0;

}  // namespace

const QStringList& inlineMessageKeys() {
  static const QStringList list = [] {
    QStringList out;
    for (const InlineKey& entry : inlineKeyTable()) out << *entry.key;
    return out;
  }();
  return list;
}

// ---- MessageAttributes ------------------------------------------------------------------------

bool MessageAttributes::isValidAtomId(const QString& id) {
  // Anchored on the whole text: "$" would also match before a final line feed.
  static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_-]{1,48}")));
  return pattern.match(id).hasMatch();
}

// The exact inverse of encodeDate, except that the id may be absent. Anything malformed gives none
// instead of throwing, so isSupported can use it as a test.
std::optional<MessageDateTime> MessageAttributes::decodeDate(const QVariant& value) {
  if (value.typeId() != QMetaType::QString) return std::nullopt;
  const QStringList fields = value.toString().split(QLatin1Char(':'));
  if (fields.size() != 2 && fields.size() != 3) return std::nullopt;
  // split keeps empty fields, so a trailing colon after the format yields an empty third field,
  // which fails the id pattern.
  if (fields.size() == 3 && !isValidAtomId(fields[2])) return std::nullopt;
  bool ok = false;
  const qint64 seconds = fields[0].toLongLong(&ok);
  // Printing the number back and comparing admits one spelling per value: "+5", "05" and "-0" all
  // parse, but print as "5", "5" and "0" and are refused.
  if (!ok || seconds > MessageDateTime::kMaxUnixSeconds || seconds < -MessageDateTime::kMaxUnixSeconds ||
      QString::number(seconds) != fields[0]) {
    return std::nullopt;
  }
  // The position of a name in the table is the enum value, and encodeDate indexes the same table,
  // so names and enumerators must keep the same order.
  const auto& names = EnumNames<MessageDateFormat>::names;
  for (size_t i = 0; i < names.size(); ++i) {
    if (fields[1] == QLatin1String(names[i])) return MessageDateTime(seconds, MessageDateFormat(i));
  }
  return std::nullopt;
}

// Range and id are checked before writing, so the result passes decodeDate. The id is always
// written, although decoding can do without it.
QString MessageAttributes::encodeDate(const MessageDateTime& date, const QString& atomId) {
  if (date.unixSeconds() > MessageDateTime::kMaxUnixSeconds || date.unixSeconds() < -MessageDateTime::kMaxUnixSeconds) {
    throw ArgumentError(QStringLiteral("Date seconds are out of range"), QStringLiteral("unixSeconds"),
                        QString::number(date.unixSeconds()));
  }
  if (!isValidAtomId(atomId)) {
    throw ArgumentError(QStringLiteral("Invalid date atom id"), QStringLiteral("atomId"), atomId);
  }
  return QString::number(date.unixSeconds()) + QLatin1Char(':') +
         QLatin1String(EnumNames<MessageDateFormat>::names[size_t(date.format())]) + QLatin1Char(':') + atomId;
}

// Increments first, so the first id is "edit_1". A fresh id gives two adjacent dates with the same
// time and format different atom texts, which keeps the reader from joining them.
QString MessageAttributes::nextDateAtomId() { return QStringLiteral("edit_") + QString::number(++dateAtomCounter); }

// The type is tested first because QVariant would also turn a number into text.
bool MessageAttributes::isValidLanguage(const QVariant& value) {
  return value.typeId() == QMetaType::QString && isValidCodeLanguage(value.toString());
}

// ---- MessageDeltaAttributes -------------------------------------------------------------------

bool MessageDeltaAttributes::isSupported(const QString& key, const QVariant& value, bool safeLinks) {
  if (!isKnownKey(key)) return false;
  // A null passes for every known key, so code that runs after validation must still test for a
  // set value or the right type before using one.
  if (isNullValue(value)) return true;
  if (key == keys::link) {
    if (value.typeId() != QMetaType::QString || text::isBlank(value.toString())) return false;
    // The stricter link test runs only on request. validate leaves safeLinks at false, so reading
    // a document requires only a link text that is not blank.
    return !safeLinks || navigation::parseExternalLink(value.toString()).has_value();
  }
  if (key == keys::dateTime) return MessageAttributes::decodeDate(value).has_value();
  if (key == keys::codeLanguage) return MessageAttributes::isValidLanguage(value);
  // The remaining keys are switches, and either Bool value is accepted.
  return value.typeId() == QMetaType::Bool;
}

// Entries are checked one by one first, then in combination, since a language or expandable flag
// can be valid alone and still lack its block.
void MessageDeltaAttributes::validate(const Attributes& attributes) {
  for (const auto& [key, value] : attributes) {
    if (!isSupported(key, value)) {
      throw FormatError(QStringLiteral("Unsupported message formatting: ") + key + QLatin1Char('.'));
    }
  }
  const QVariant* language = attributes.find(keys::codeLanguage);
  // A null language needs no block. A code-block value of false counts as no block, so a language
  // beside it throws.
  if (language && !isNullValue(*language) && !isTrue(attributes, keys::codeBlock)) {
    throw FormatError(QStringLiteral("Code language requires a code block."));
  }
  if (isTrue(attributes, keys::expandableQuote) && !isTrue(attributes, keys::blockquote)) {
    throw FormatError(QStringLiteral("Expandable metadata requires a blockquote."));
  }
}

// ---- MessageDeltaWriter -----------------------------------------------------------------------

Delta MessageDeltaWriter::writeDelta(const FormattedMessageText& message) {
  const QString& text = message.text();
  const QList<TextEntity>& entities = message.entities();
  // Checked before anything is built. In "ab\ncd" a quote over [0, 2) passes because a line break
  // follows it, while [0, 1) throws because "b" does. The comparisons with 0 and the text size
  // come first to keep the index in bounds.
  for (const TextEntity& entity : entities) {
    if (isBlockEntityType(entity.type())) {
      const bool startsLine = entity.offset() == 0 || text[entity.offset() - 1] == QLatin1Char('\n');
      const bool endsLine = entity.end() == text.size() || text[entity.end()] == QLatin1Char('\n');
      if (!startsLine || !endsLine) throw FormatError(QStringLiteral("Block message entities must cover complete lines."));
    }
    if (entity.type() == TextEntityType::dateTime && !entity.date()) {
      throw FormatError(QStringLiteral("A date entity requires metadata."));
    }
  }
  // The added line break belongs to the document, not the message. It carries the block attributes
  // of the last line, and gives an empty message one line.
  const QString document = text + QLatin1Char('\n');
  // Collects each position where attributes may change, with every line break cut out on its own.
  // For "ab\nc" with bold over [1, 4) the cuts are 0 to 5, giving the pieces "a", "b", a break,
  // "c" and the final break.
  QList<qsizetype> cuts = {0, document.size()};
  for (const TextEntity& entity : entities) cuts << entity.offset() << entity.end();
  for (qsizetype i = 0; i < document.size(); ++i) {
    if (document[i] == QLatin1Char('\n')) cuts << i << i + 1;
  }
  std::sort(cuts.begin(), cuts.end());
  // Entities and line breaks often share a bound, and a repeated cut would produce an empty
  // insert.
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());

  Delta delta;
  // Holds the entities that can still format the current piece. It is filled in list order and
  // stops at the first entity starting later, so the message must keep its entities sorted by
  // offset.
  QList<qsizetype> active;  // indices into entities
  qsizetype nextEntity = 0;
  qsizetype lineStart = 0;
  for (qsizetype c = 0; c + 1 < cuts.size(); ++c) {
    const qsizetype s = cuts[c];
    const qsizetype e = cuts[c + 1];
    // A block ending exactly at s stays for one more piece, because the line break at its end is
    // what carries its attributes. An inline entity ending there is finished.
    active.removeIf([&](qsizetype i) {
      const TextEntity& entity = entities[i];
      return isBlockEntityType(entity.type()) ? entity.end() < s : entity.end() <= s;
    });
    while (nextEntity < entities.size() && entities[nextEntity].offset() <= s) active << nextEntity++;
    const bool isNewline = e - s == 1 && document[s] == QLatin1Char('\n');
    Attributes attributes;
    // Inline keys in vocabulary order, then line keys.
    for (const InlineKey& entry : inlineKeyTable()) {
      for (qsizetype i : active) {
        const TextEntity& entity = entities[i];
        if (entity.type() != entry.type || entity.end() <= s) continue;
        switch (entity.type()) {
          case TextEntityType::link:
            attributes.insert(keys::link, *entity.url());
            break;
          case TextEntityType::dateTime:
            // The id comes from the entity's range, so all pieces of a date share one atom text. A
            // date at 4 of length 10, half of it bold, is written as two pieces with
            // "entity_4_10", which the reader joins again.
            attributes.insert(keys::dateTime,
                              MessageAttributes::encodeDate(*entity.date(), QStringLiteral("entity_%1_%2")
                                                                                .arg(entity.offset())
                                                                                .arg(entity.length())));
            break;
          default:
            attributes.insert(*entry.key, true);
        }
      }
    }
    // Block attributes go only on the line break. A code block over "ab" becomes a plain "ab"
    // followed by a break with the code-block key and, if there is one, the language.
    if (isNewline) {
      for (TextEntityType type : {TextEntityType::codeBlock, TextEntityType::blockquote}) {
        for (qsizetype i : active) {
          const TextEntity& entity = entities[i];
          if (entity.type() != type || entity.offset() > lineStart || entity.end() < s) continue;
          attributes.insert(keyOf(type), true);
          if (type == TextEntityType::codeBlock && entity.language()) attributes.insert(keys::codeLanguage, *entity.language());
          if (type == TextEntityType::blockquote && entity.expandable()) attributes.insert(keys::expandableQuote, true);
        }
      }
      // Moved only after the block test above, which needs the start of the line that this break
      // ends.
      lineStart = e;
    }
    delta.insert(document.mid(s, e - s), attributes);
  }
  return delta;
}

std::shared_ptr<EditorDocument> MessageDeltaWriter::write(const FormattedMessageText& text) {
  return std::make_shared<EditorDocument>(writeDelta(text));
}

// ---- MessageDeltaReader -----------------------------------------------------------------------

namespace {

// A run of lines as [start, end), where end is the position of the last line's break. The language
// is set only for code, and expandable only for quotes.
struct BlockRange {
  TextEntityType type;
  qsizetype start;
  qsizetype end;
  std::optional<QString> language;
  bool expandable;
};

// What the operations give over [from, to) of a document, read as if the document began at
// `from` (a line start): the inline entities in the order they are made, and the block ranges,
// one per run of lines (a range may be empty, for a block that is one empty line). `first` is the
// operation that holds `from` and `firstOffset` where it starts. Throws FormatError for an
// operation outside the vocabulary.
struct DeltaReading {
  QList<TextEntity> found;
  QList<BlockRange> pending;
};

// Run before readRange on a window, because readRange measures operations by their text and its
// offsets would not fit an embed or a non-insert. Only operations that touch the window are looked
// at.
void checkTextInserts(const QList<DeltaOp>& ops, qsizetype first, qsizetype firstOffset, qsizetype to) {
  for (qsizetype k = first, offset = firstOffset; k < ops.size() && offset < to; offset += ops[k++].length()) {
    if (!ops[k].isInsert() || ops[k].embed) throw FormatError(QStringLiteral("Messages support textual Delta inserts only."));
  }
}

// Handles each operation twice: first its inline attributes over the characters, then its line
// breaks for blocks. textLength leaves out the final break, so inline entities stop before it,
// while the break scan may include it.
DeltaReading readRange(const QList<DeltaOp>& ops, qsizetype textLength, qsizetype from, qsizetype to, qsizetype first,
                       qsizetype firstOffset) {
  DeltaReading reading;
  QList<TextEntity>& found = reading.found;
  QList<BlockRange>& pending = reading.pending;
  // For each type, the index in `found` of its newest entity, or -1. It is indexed by enum value,
  // so the inline types must stay below 10.
  std::array<qsizetype, 10> latest;
  latest.fill(-1);
  // The date value holds only seconds and format, so the id needed for the joining test is kept
  // here.
  QHash<qsizetype, QString> atomTexts;  // entity index -> atom text of a date

  qsizetype offset = firstOffset;
  qsizetype lineStart = from;
  for (qsizetype k = first; k < ops.size() && offset < to; ++k) {
    const DeltaOp& op = ops[k];
    const Attributes& attributes = op.attributes;
    // Must come before the values are used: the date below is dereferenced on the strength of this
    // check.
    MessageDeltaAttributes::validate(attributes);
    const qsizetype length = op.text.size();
    // Clips the operation to the window. With `from` at 10, an operation at 8 of length 6 counts
    // as [10, 14).
    const qsizetype start = std::max(offset, from);
    const qsizetype end = std::min({offset + length, textLength, to});
    if (end > start) {
      for (const InlineKey& entry : inlineKeyTable()) {
        const QVariant* value = attributes.find(*entry.key);
        if (!value || !isSetValue(*value)) continue;
        std::optional<TextEntity> entity;
        QString atom;
        switch (entry.type) {
          case TextEntityType::link:
            entity = TextEntity::link(start, end - start, value->toString());
            break;
          case TextEntityType::dateTime:
            atom = value->toString();
            entity = TextEntity::dateTime(start, end - start, *MessageAttributes::decodeDate(*value));
            break;
          default:
            entity = TextEntity(entry.type, start, end - start);
        }
        const qsizetype previous = latest[size_t(entry.type)];
        // Extends the previous entity when style and position continue. "ab" in bold followed by
        // "cd" in bold and italic gives bold [0, 4) and italic [2, 4). Dates must also have the
        // same atom text, so two separate dates side by side stay two.
        if (previous >= 0 && found[previous].sameStyleAs(*entity) && found[previous].end() == start &&
            (entry.type != TextEntityType::dateTime || atomTexts.value(previous) == atom)) {
          found[previous] = found[previous].withRange(found[previous].offset(), end - found[previous].offset());
        } else {
          found << *entity;
          latest[size_t(entry.type)] = found.size() - 1;
          if (entry.type == TextEntityType::dateTime) atomTexts.insert(found.size() - 1, atom);
        }
      }
    }
    // The window's bounds as positions within this operation's own text; with `from` at 10 and the
    // operation at 8, the scan starts at index 2.
    const qsizetype firstUnit = std::max<qsizetype>(0, from - offset);
    const qsizetype endUnit = std::min(length, to - offset);
    for (qsizetype i = firstUnit; i < endUnit; ++i) {
      if (op.text[i] != QLatin1Char('\n')) continue;
      const qsizetype n = offset + i;
      for (TextEntityType type : {TextEntityType::codeBlock, TextEntityType::blockquote}) {
        if (!isTrue(attributes, keyOf(type))) continue;
        std::optional<QString> language;
        bool expandable = false;
        if (type == TextEntityType::codeBlock) {
          const QVariant* value = attributes.find(keys::codeLanguage);
          if (value && value->typeId() == QMetaType::QString) language = value->toString();
        } else {
          expandable = isTrue(attributes, keys::expandableQuote);
        }
        if (!pending.isEmpty()) {
          BlockRange& last = pending.last();
          // Joins lines of one block. For two quoted lines "a" and "b" the first range is [0, 1);
          // the next line starts at 2, which is 1 + 1, so the range grows to [0, 3). A different
          // language or expandable flag starts a new one.
          if (last.type == type && last.language == language && last.expandable == expandable &&
              last.end + 1 == lineStart) {
            last.end = n;
            continue;
          }
        }
        pending.append({type, lineStart, n, language, expandable});
      }
      lineStart = n + 1;
    }
    offset += length;
  }
  return reading;
}

void appendBlocks(QList<TextEntity>& entities, const QList<BlockRange>& pending) {
  for (const BlockRange& range : pending) {
    // A block made of one empty line has no characters to cover, so it yields no entity and is
    // lost in the message.
    if (range.end <= range.start) continue;
    if (range.type == TextEntityType::codeBlock) {
      entities << TextEntity::codeBlock(range.start, range.end - range.start, range.language);
    } else {
      entities << TextEntity::blockquote(range.start, range.end - range.start, range.expandable);
    }
  }
}

// The final break is required and then cut off, so "\n" reads as an empty message and an entirely
// empty text throws.
FormattedMessageText readOps(const Delta& delta, const QString& documentText) {
  if (!documentText.endsWith(QLatin1Char('\n'))) {
    throw FormatError(QStringLiteral("A message document must end with a newline."));
  }
  const qsizetype textLength = documentText.size() - 1;
  DeltaReading reading = readRange(delta.ops(), textLength, 0, documentText.size(), 0, 0);
  appendBlocks(reading.found, reading.pending);
  return FormattedMessageText(documentText.left(textLength), reading.found);
}

}  // namespace

// The document keeps its text up to date with every change: it is not gathered again from the
// operations.
FormattedMessageText MessageDeltaReader::read(const EditorDocument& document) {
  // The whole document is checked first, so an embed anywhere is reported ahead of any unsupported
  // attribute.
  for (const DeltaOp& op : document.toDelta().ops()) {
    if (!op.isInsert() || op.embed) throw FormatError(QStringLiteral("Messages support textual Delta inserts only."));
  }
  return readOps(document.toDelta(), document.plainText());
}

// A bare delta has no ready text, so it is gathered while the operations are checked.
FormattedMessageText MessageDeltaReader::readDelta(const Delta& delta) {
  QString documentText;
  for (const DeltaOp& op : delta.ops()) {
    if (!op.isInsert() || op.embed) throw FormatError(QStringLiteral("Messages support textual Delta inserts only."));
    documentText += op.text;
  }
  return readOps(delta, documentText);
}

FormattedMessageText MessageDeltaReader::readChange(const EditorDocument& document, const FormattedMessageText& previous) {
  const QString& documentText = document.plainText();
  const qsizetype textLength = documentText.size() - 1;
  const EditorDocument::ChangedRange change = document.lastChange();
  // How far everything after the change has moved: replacing 2 characters with 5 gives 3.
  // Positions before the change are equal in both documents.
  const qsizetype shift = change.newEnd - change.oldEnd;
  // If the lengths do not add up, `previous` is not the text from before this change and its
  // entities cannot be reused.
  if (previous.text().size() + shift != textLength || change.start < 0 || change.start > textLength) {
    return read(document);
  }

  // The window: whole lines around the change, widened until no entity of the previous reading
  // crosses its bounds (a block holds the line break of its last line too). [from, to) in this
  // document is [from, to - shift) in the previous one.
  const auto lineStart = [&](qsizetype position) {
    // Searching from position - 1 makes a line start map to itself. Position 0 is handled apart
    // because lastIndexOf takes -1 as the last character.
    return position <= 0 ? 0 : documentText.lastIndexOf(QLatin1Char('\n'), position - 1) + 1;
  };
  // Gives the position after the line's break, or 0 when no break follows, which is what the test
  // of `to` below catches.
  const auto lineEnd = [&](qsizetype position) { return documentText.indexOf(QLatin1Char('\n'), position) + 1; };
  qsizetype from = lineStart(change.start);
  // newEnd - 1 is the last new character. A pure deletion has none, so the line at the start of
  // the change is used.
  qsizetype to = lineEnd(std::max(change.start, change.newEnd - 1));
  if (to <= 0) return read(document);
  const QList<TextEntity>& old = previous.entities();
  // The furthest reach of the entities up to each one, in their order (by offset).
  std::vector<qsizetype> furthest(size_t(old.size()));
  // A running maximum, since an early long entity may reach past later short ones. It never
  // decreases, which the binary search below depends on.
  for (qsizetype k = 0; k < old.size(); ++k) {
    const qsizetype reach = old[k].end() + (isBlockEntityType(old[k].type()) ? 1 : 0);
    furthest[size_t(k)] = k == 0 ? reach : std::max(furthest[size_t(k) - 1], reach);
  }
  const auto startingBefore = [&old](qsizetype position) {
    return qsizetype(std::lower_bound(old.cbegin(), old.cend(), position,
                                      [](const TextEntity& entity, qsizetype p) { return entity.offset() < p; }) -
                     old.cbegin());
  };
  // The first entity that reaches past `from` starts the window's first line.
  for (;;) {
    // Finds the first earlier entity reaching past `from` and moves `from` to the start of its
    // line. With `from` at 6, a quote over [0, 8) reaches 9 and moves it to 0. Each round moves
    // `from` back, so the loop ends.
    const auto before = furthest.cbegin() + startingBefore(from);
    const auto crossing = std::upper_bound(furthest.cbegin(), before, from);
    if (crossing == before) break;
    from = lineStart(old[crossing - furthest.cbegin()].offset());
  }
  // The furthest reach of the entities that start before `to` ends its last line.
  for (qsizetype before = startingBefore(to - shift); before > 0 && furthest[size_t(before) - 1] > to - shift;
       before = startingBefore(to - shift)) {
    // Reaches are positions in the previous text, so the shift is added. With `to` at 5 and a
    // shift of 1, an old quote over [0, 9) reaches 10; its break is now at 10 and `to` becomes 11.
    to = lineEnd(furthest[size_t(before) - 1] - 1 + shift);
  }
  const qsizetype previousTo = to - shift;

  try {
    const QList<DeltaOp>& ops = document.toDelta().ops();
    // Skips operations that end at or before `from`, leaving the one that holds it and its start
    // offset.
    qsizetype first = 0;
    qsizetype firstOffset = 0;
    while (first < ops.size() && firstOffset + ops[first].length() <= from) firstOffset += ops[first++].length();
    checkTextInserts(ops, first, firstOffset, to);
    DeltaReading reading = readRange(ops, textLength, from, to, first, firstOffset);

    // A block that goes on across a bound merges with the line beyond it, which its line break
    // formats even when the line is empty and so shows in no entity: then the whole document is
    // read instead. An inline run that goes on across a bound comes out in two touching pieces,
    // which validation joins as the whole reading would (a date, which is never joined, cannot
    // hold a line break).
    const auto attributesAt = [&](qsizetype position) -> const Attributes& {
      // Starts at the window's first operation when it can, and at the beginning only for a
      // position before it. The position must lie inside the document, since the walk has no other
      // stop.
      qsizetype k = 0;
      qsizetype offset = 0;
      if (position >= firstOffset) {
        k = first;
        offset = firstOffset;
      }
      while (offset + ops[k].length() <= position) offset += ops[k++].length();
      return ops[k].attributes;
    };
    // Compares only the type, so neighbouring blocks with different languages also lead to a full
    // reading, which costs time but gives the same result.
    const auto sharesBlock = [&](const BlockRange& range, qsizetype lineBreak) {
      return isTrue(attributesAt(lineBreak), keyOf(range.type));
    };
    if (!reading.pending.isEmpty()) {
      const BlockRange& firstBlock = reading.pending.first();
      // from - 1 is the line break just before the window; the test below looks at the break of
      // the first line after it.
      if (from > 0 && firstBlock.start == from && sharesBlock(firstBlock, from - 1)) return read(document);
      const BlockRange& lastBlock = reading.pending.last();
      if (to <= textLength && lastBlock.end + 1 == to && sharesBlock(lastBlock, lineEnd(to) - 1)) return read(document);
    }

    QList<TextEntity> window = std::move(reading.found);
    appendBlocks(window, reading.pending);
    // Blocks were appended after the inline entities, so the window must be sorted before it is
    // placed between the old ones.
    std::sort(window.begin(), window.end(), isOrderedBefore);
    QList<TextEntity> entities;
    entities.reserve(old.size() + window.size());
    qsizetype k = 0;
    // Entities before the window are kept as they are, those starting inside it are replaced, and
    // later ones move by the shift: one at 20 with a shift of 1 goes to 21 with its length
    // unchanged. The widening above ensures that none straddles a bound.
    for (; k < old.size() && old[k].offset() < from; ++k) entities.append(old[k]);
    while (k < old.size() && old[k].offset() < previousTo) ++k;
    entities.append(window);
    for (; k < old.size(); ++k) entities.append(old[k].withRange(old[k].offset() + shift, old[k].length()));
    return FormattedMessageText(documentText.left(textLength), std::move(entities));
  } catch (const std::exception&) {
    // Whatever the document holds that a message cannot, the whole reading tells it as always.
    return read(document);
  }
}

}  // namespace velmo::chats::editor
