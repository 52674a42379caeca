/*
 * Translates between a message, which is text plus entities with offsets, and the editor's delta,
 * where formatting is attributes on inserted text. The writer cuts the text at entity edges and
 * newlines and gives each piece its attributes; the reader walks the operations and joins
 * neighbouring pieces back into entities. Inline styles sit on the characters they cover, block
 * styles on the newline ending each line. The delta always has one final newline that the message
 * lacks: the writer adds it and the reader requires and removes it. Both directions share the
 * inline key table and the date encoding.
 */
#include "features/chats/presentation/editor/message_document_codec.h"

#include "core/errors/errors.h"
#include "core/navigation/external_links.h"
#include "core/text/text.h"

#include <QRegularExpression>

#include <algorithm>

namespace velmo::chats::editor {

namespace {

struct InlineKey {
  const QString* key;
  TextEntityType type;
};

// The order of this table is the order in which the writer inserts inline attributes and the
// reader looks for them.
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

// A type that is neither in the table nor codeBlock falls through to blockquote, so callers pass
// only types that have a key.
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

// Only a real boolean true counts: a string "true" or a number 1 is treated as not set.
bool isTrue(const Attributes& attributes, const QString& key) {
  const QVariant* value = attributes.find(key);
  return value && value->typeId() == QMetaType::Bool && value->toBool();
}

// Shared by the whole process and starting again with it, so the ids it yields are distinct only
// within one run.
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

// Accepts "seconds:format" with an optional third field, the atom id. Anything else gives nullopt
// rather than an exception, which lets isSupported() use this as its test.
std::optional<MessageDateTime> MessageAttributes::decodeDate(const QVariant& value) {
  if (value.typeId() != QMetaType::QString) return std::nullopt;
  const QStringList fields = value.toString().split(QLatin1Char(':'));
  if (fields.size() != 2 && fields.size() != 3) return std::nullopt;
  if (fields.size() == 3 && !isValidAtomId(fields[2])) return std::nullopt;
  bool ok = false;
  const qint64 seconds = fields[0].toLongLong(&ok);
  // Printing the number again and comparing admits one spelling per value: "007" parses as 7 but
  // prints as "7", so it is refused.
  if (!ok || seconds > MessageDateTime::kMaxUnixSeconds || seconds < -MessageDateTime::kMaxUnixSeconds ||
      QString::number(seconds) != fields[0]) {
    return std::nullopt;
  }
  const auto& names = EnumNames<MessageDateFormat>::names;
  for (size_t i = 0; i < names.size(); ++i) {
    // The index of the name becomes the enum value, and encodeDate() indexes the same array by
    // enum value, so the names must stay in enumerator order.
    if (fields[1] == QLatin1String(names[i])) return MessageDateTime(seconds, MessageDateFormat(i));
  }
  return std::nullopt;
}

// The range and id checks mirror those of decodeDate(), so a string produced here can be read
// back. An id can't contain a colon, which keeps the split into three fields unambiguous.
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

// Gives "edit_1", "edit_2" and so on. The writer's own ids start with "entity_", so the two kinds
// can't collide.
QString MessageAttributes::nextDateAtomId() { return QStringLiteral("edit_") + QString::number(++dateAtomCounter); }

bool MessageAttributes::isValidLanguage(const QVariant& value) {
  return value.typeId() == QMetaType::QString && isValidCodeLanguage(value.toString());
}

// ---- MessageDeltaAttributes -------------------------------------------------------------------

bool MessageDeltaAttributes::isSupported(const QString& key, const QVariant& value, bool safeLinks) {
  if (!isKnownKey(key)) return false;
  // Null is accepted for every known key, before the type checks, as it carries no value to test.
  if (isNullValue(value)) return true;
  if (key == keys::link) {
    if (value.typeId() != QMetaType::QString || text::isBlank(value.toString())) return false;
    // With safeLinks off, a non-blank string is enough; with it on, the link must also parse as an
    // external link.
    return !safeLinks || navigation::parseExternalLink(value.toString()).has_value();
  }
  if (key == keys::dateTime) return MessageAttributes::decodeDate(value).has_value();
  if (key == keys::codeLanguage) return MessageAttributes::isValidLanguage(value);
  return value.typeId() == QMetaType::Bool;
}

// Checks each attribute alone first, then the pairs that depend on each other: a language needs a
// code block and an expandable flag needs a blockquote, both on the same operation.
void MessageDeltaAttributes::validate(const Attributes& attributes) {
  for (const auto& [key, value] : attributes) {
    if (!isSupported(key, value)) {
      throw FormatError(QStringLiteral("Unsupported message formatting: ") + key + QLatin1Char('.'));
    }
  }
  const QVariant* language = attributes.find(keys::codeLanguage);
  if (language && !isNullValue(*language) && !isTrue(attributes, keys::codeBlock)) {
    throw FormatError(QStringLiteral("Code language requires a code block."));
  }
  if (isTrue(attributes, keys::expandableQuote) && !isTrue(attributes, keys::blockquote)) {
    throw FormatError(QStringLiteral("Expandable metadata requires a blockquote."));
  }
}

// ---- MessageDeltaWriter -----------------------------------------------------------------------

Delta MessageDeltaWriter::writeDelta(const FormattedMessageText& message) {
  // Everything that could make the output invalid is checked before the delta is built. A block
  // entity must start at the text's start or after a newline, and end at the text's end or before
  // one, because the delta can only mark whole lines.
  const QString& text = message.text();
  const QList<TextEntity>& entities = message.entities();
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
  const QString document = text + QLatin1Char('\n');
  // Attributes can change only at these positions. For "abc\nd" with bold on 1-3, the cuts are 0,
  // 1, 3, 4, 5 and 6, giving the pieces "a", "bc", "\n", "d" and the added "\n". Each newline is
  // isolated so that it alone can carry line attributes.
  QList<qsizetype> cuts = {0, document.size()};
  for (const TextEntity& entity : entities) cuts << entity.offset() << entity.end();
  for (qsizetype i = 0; i < document.size(); ++i) {
    if (document[i] == QLatin1Char('\n')) cuts << i << i + 1;
  }
  std::sort(cuts.begin(), cuts.end());
  // unique() removes only adjacent duplicates, hence the sort before it. Without this step, edges
  // that coincide would produce empty pieces.
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());

  Delta delta;
  QList<qsizetype> active;  // indices into entities
  // Moves forward only, so the entities must be ordered by offset: one listed too late would
  // become active after its first piece had been written.
  qsizetype nextEntity = 0;
  qsizetype lineStart = 0;
  for (qsizetype c = 0; c + 1 < cuts.size(); ++c) {
    const qsizetype s = cuts[c];
    const qsizetype e = cuts[c + 1];
    active.removeIf([&](qsizetype i) {
      const TextEntity& entity = entities[i];
      // A block entity stays active one step longer, because the newline that carries its
      // attributes lies exactly at its end. For a quote on 0-2 of "ab", that newline is at 2.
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
            // An entity at offset 5 with length 4 gets the id "entity_5_4". Pieces of one date
            // share the id and are joined again on reading, while two adjacent dates with equal
            // values stay apart.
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
    if (isNewline) {
      for (TextEntityType type : {TextEntityType::codeBlock, TextEntityType::blockquote}) {
        for (qsizetype i : active) {
          const TextEntity& entity = entities[i];
          // The entity must reach back to the start of the current line and on to its newline, so
          // a line gets the attributes only when it is covered completely.
          if (entity.type() != type || entity.offset() > lineStart || entity.end() < s) continue;
          attributes.insert(keyOf(type), true);
          if (type == TextEntityType::codeBlock && entity.language()) attributes.insert(keys::codeLanguage, *entity.language());
          if (type == TextEntityType::blockquote && entity.expandable()) attributes.insert(keys::expandableQuote, true);
        }
      }
      // Moved on only after the line's attributes are settled, since the test above needs the
      // start of the line being closed.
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
// Expects textual inserts only, and documentText must equal their texts joined in order; both
// callers check the operations first.
FormattedMessageText readOps(const Delta& delta, const QString& documentText);
}  // namespace

// The document keeps its text up to date with every change: it is not gathered again from the
// operations.
FormattedMessageText MessageDeltaReader::read(const EditorDocument& document) {
  for (const DeltaOp& op : document.toDelta().ops()) {
    if (!op.isInsert() || op.embed) throw FormatError(QStringLiteral("Messages support textual Delta inserts only."));
  }
  return readOps(document.toDelta(), document.plainText());
}

FormattedMessageText MessageDeltaReader::readDelta(const Delta& delta) {
  QString documentText;
  for (const DeltaOp& op : delta.ops()) {
    if (!op.isInsert() || op.embed) throw FormatError(QStringLiteral("Messages support textual Delta inserts only."));
    documentText += op.text;
  }
  return readOps(delta, documentText);
}

namespace {

FormattedMessageText readOps(const Delta& delta, const QString& documentText) {
  // This also rejects a document with no text at all; an empty message is a single newline.
  if (!documentText.endsWith(QLatin1Char('\n'))) {
    throw FormatError(QStringLiteral("A message document must end with a newline."));
  }
  const QString text = documentText.left(documentText.size() - 1);
  const qsizetype textLength = text.size();

  struct BlockRange {
    TextEntityType type;
    qsizetype start;
    qsizetype end;
    std::optional<QString> language;
    bool expandable;
  };
  QList<TextEntity> found;
  // Holds, for each entity type, the index in found of its newest entity, or -1. It is indexed by
  // enum value, so a new entity type may need a larger array.
  std::array<qsizetype, 10> latest;
  latest.fill(-1);
  QHash<qsizetype, QString> atomTexts;  // entity index -> atom text of a date
  QList<BlockRange> pending;

  qsizetype offset = 0;
  qsizetype lineStart = 0;
  for (const DeltaOp& op : delta.ops()) {
    const Attributes& attributes = op.attributes;
    MessageDeltaAttributes::validate(attributes);
    const qsizetype length = op.text.size();
    const qsizetype start = offset;
    // Keeps inline entities off the final newline, which isn't part of the message: a bold "hi\n"
    // at offset 0 gives a range of 0-2, not 0-3.
    const qsizetype end = std::min(offset + length, textLength);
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
        // Joins a style that runs on through a change in another one: bold "ab" followed by bold
        // italic "cd" gives one bold entity 0-4 and one italic entity 2-4. Dates must also have
        // the same encoded string, atom id included.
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
    // One operation may hold several newlines, and its line attributes apply to each line that
    // ends within it.
    for (qsizetype i = 0; i < length; ++i) {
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
          // Continues the last block if the style matches and it ended at the newline just before
          // this line. For "a\nb\n" as code, the first range is 0-1 and the next line starts at 2,
          // so it grows to 0-3 and covers "a\nb".
          if (last.type == type && last.language == language && last.expandable == expandable &&
              last.end + 1 == lineStart) {
            last.end = n;
            continue;
          }
        }
        // The range stops before the line's own newline, so a block on the last line never reaches
        // past the message text.
        pending.append({type, lineStart, n, language, expandable});
      }
      lineStart = n + 1;
    }
    offset += length;
  }
  for (const BlockRange& range : pending) {
    // A block made of a single empty line has no characters to cover, so no entity is created for
    // it.
    if (range.end <= range.start) continue;
    if (range.type == TextEntityType::codeBlock) {
      found << TextEntity::codeBlock(range.start, range.end - range.start, range.language);
    } else {
      found << TextEntity::blockquote(range.start, range.end - range.start, range.expandable);
    }
  }
  return FormattedMessageText(text, found);
}

}  // namespace

}  // namespace velmo::chats::editor
