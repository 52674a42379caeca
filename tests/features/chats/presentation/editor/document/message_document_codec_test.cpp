/*
 * Checks the translation between formatted messages and editor deltas in both directions, together
 * with the attribute values it relies on. Fixed tables pin the exact deltas, entities and error
 * messages, while two seeded generators cover combinations nobody would list by hand. One writes
 * random valid texts and reads them back. The other edits a live controller at random and requires
 * that readChange, which starts from the previous reading, agrees with a full read after each
 * step, errors included. That comparison holds only while the previous reading belongs to the
 * document before the change, so a failed step is rolled back before the next.
 */
#include "features/chats/presentation/editor/editor_test_support.h"

#include "core/errors/errors.h"
#include "support/sanitizer_scale.h"

#include <random>
#include <typeinfo>

namespace velmo::chats::editor::test {
namespace {

using namespace Qt::StringLiterals;

// Random valid formatted texts: random lines of letters, emoji and spaces, random entities of
// every type, kept only when the domain accepts them.
class FormattedTextGenerator {
 public:
  explicit FormattedTextGenerator(quint64 seed) : _random(seed) {}

  std::optional<FormattedMessageText> next() {
    static const QStringList pieces = {u"a"_s, u"bc"_s, u" "_s, u"\n"_s, u"\U0001F600"_s, u"\u00E9"_s, u"xyz"_s};
    QString text;
    // Offsets count UTF-16 units, and the emoji takes two of them, so an entity boundary picked
    // below can fall in its middle.
    for (int i = pick(0, 14); i > 0; --i) text += pieces.at(pick(0, int(pieces.size()) - 1));
    QList<TextEntity> entities;
    for (int i = pick(0, 5); i > 0 && !text.isEmpty(); --i) {
      qsizetype start = pick(0, int(text.size()) - 1);
      qsizetype end = pick(int(start) + 1, int(text.size()));
      // The cast checks nothing, so the range 0 to 9 has to follow the entity types if one is
      // added or removed.
      const auto type = TextEntityType(pick(0, 9));
      if (isBlockEntityType(type)) {
        // Block entities are widened to whole lines. In "ab\ncd" a start of 4 finds the line break
        // at 2 and moves to 3. Start 0 is handled apart because lastIndexOf takes -1 as the last
        // character and would search the whole text.
        start = start == 0 ? 0 : text.lastIndexOf(u'\n', start - 1) + 1;
        // The search begins at the end already picked, so an end just behind a line break takes in
        // the following line: in "a\nb" an end of 2 becomes 3.
        const qsizetype newline = text.indexOf(u'\n', end);
        end = newline < 0 ? text.size() : newline;
        if (end <= start) continue;
      }
      switch (type) {
        case TextEntityType::link: entities << TextEntity::link(start, end - start, u"https://example.org/"_s); break;
        case TextEntityType::codeBlock:
          entities << TextEntity::codeBlock(start, end - start, pick(0, 1) ? std::optional(u"cpp"_s) : std::nullopt);
          break;
        case TextEntityType::blockquote: entities << TextEntity::blockquote(start, end - start, pick(0, 1)); break;
        case TextEntityType::dateTime:
          entities << TextEntity::dateTime(start, end - start,
                                           MessageDateTime(pick(-100000, 100000), MessageDateFormat(pick(0, 3))));
          break;
        default: entities << TextEntity(type, start, end - start);
      }
    }
    try {
      // The constructor is the judge of validity. A refused combination, such as entities that may
      // not overlap, comes back as nullopt and the caller skips it.
      return FormattedMessageText(text, entities);
    } catch (const ArgumentError&) {
      return std::nullopt;
    }
  }

 private:
  // Both ends are included, and low must not be above high. The seed fixes the engine's numbers,
  // but how the distribution maps them is left to the standard library, so the cases can differ
  // between toolchains.
  int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(_random); }
  std::mt19937_64 _random;
};

TEST(MessageDocumentCodecTest, WrittenTextsReadBackEqual) {
  FormattedTextGenerator generator(18);
  int checked = 0;
  for (int i = 0; i < 3000; ++i) {
    const auto text = generator.next();
    if (!text) continue;
    ++checked;
    const Delta delta = MessageDeltaWriter::writeDelta(*text);
    // Stops at the first mismatch and prints the delta, since the random text alone would not show
    // which runs were written.
    ASSERT_EQ(MessageDeltaReader::readDelta(delta), *text) << debugString(delta).toStdString();
  }
  EXPECT_GT(checked, 1000);  // the generator must mostly produce valid texts to mean anything
}

TEST(MessageDocumentCodecTest, WriterCases) {
  // The empty message is the single line break.
  EXPECT_EQ(MessageDeltaWriter::writeDelta(FormattedMessageText()), Delta().insert("\n"));
  EXPECT_EQ(MessageDeltaReader::readDelta(Delta().insert("\n")), FormattedMessageText());
  // A block whose first line is empty puts the key on both line breaks and reads back as one entity.
  const FormattedMessageText block(u"\nabc"_s, {TextEntity::codeBlock(0, 4)});
  const A code{{"code-block", true}};
  EXPECT_EQ(MessageDeltaWriter::writeDelta(block), Delta().insert("\n", code).insert("abc").insert("\n", code));
  EXPECT_EQ(MessageDeltaReader::readDelta(MessageDeltaWriter::writeDelta(block)), block);
  // Two adjacent equal dates get ids of their own ranges and stay two entities.
  const MessageDateTime date(60, MessageDateFormat::date);
  const FormattedMessageText dates(u"aaaaabbbbb"_s, {TextEntity::dateTime(0, 5, date), TextEntity::dateTime(5, 5, date)});
  EXPECT_EQ(MessageDeltaWriter::writeDelta(dates), Delta()
                                                     .insert("aaaaa", A{{"velmo-date-time", "60:date:entity_0_5"}})
                                                     .insert("bbbbb", A{{"velmo-date-time", "60:date:entity_5_5"}})
                                                     .insert("\n"));
  // The ids are what keeps the two dates apart: runs that carry the same atom are read as one
  // label, so with equal ids this would be one date of length 10.
  EXPECT_EQ(MessageDeltaReader::readDelta(MessageDeltaWriter::writeDelta(dates)).entities().size(), 2);
}

TEST(MessageDocumentCodecTest, ReaderCases) {
  const A code{{"code-block", true}};
  struct Case {
    const char* name;
    Delta delta;
    FormattedMessageText expected;
  };
  // Blocks join when their line attributes agree. With equal languages "a\nb" is one entity of
  // length 3 that includes the line break between the lines; with different ones there are two of
  // length 1 and the break belongs to neither. An empty code line alone would need an entity of
  // length 0, so it gives none.
  const std::vector<Case> cases = {
      {"one label in two runs is one date",
       Delta().insert("ab", A{{"velmo-date-time", "5:time:x"}}).insert("cd", A{{"velmo-date-time", "5:time:x"}}).insert("\n"),
       FormattedMessageText(u"abcd"_s, {TextEntity::dateTime(0, 4, MessageDateTime(5, MessageDateFormat::time))})},
      {"different languages are two blocks",
       Delta().insert("a").insert("\n", A{{"code-block", true}, {"velmo-code-language", "cpp"}}).insert("b").insert(
           "\n", A{{"code-block", true}, {"velmo-code-language", "go"}}),
       FormattedMessageText(u"a\nb"_s, {TextEntity::codeBlock(0, 1, u"cpp"_s), TextEntity::codeBlock(2, 1, u"go"_s)})},
      {"equal languages are one block",
       Delta().insert("a").insert("\n", A{{"code-block", true}, {"velmo-code-language", "cpp"}}).insert("b").insert(
           "\n", A{{"code-block", true}, {"velmo-code-language", "cpp"}}),
       FormattedMessageText(u"a\nb"_s, {TextEntity::codeBlock(0, 3, u"cpp"_s)})},
      {"a single empty code line gives nothing", Delta().insert("\n", code), FormattedMessageText()},
      {"bold false is no entity", Delta().insert("ab", A{{"bold", false}}).insert("\n"), FormattedMessageText(u"ab"_s)},
      {"bold on the final line break is ignored", Delta().insert("ab").insert("\n", A{{"bold", true}}),
       FormattedMessageText(u"ab"_s)},
      {"expandable quote", Delta().insert("q").insert("\n", A{{"blockquote", true}, {"velmo-expandable-quote", true}}),
       FormattedMessageText(u"q"_s, {TextEntity::blockquote(0, 1, true)})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MessageDeltaReader::readDelta(c.delta), c.expected);
  }
}

TEST(MessageDocumentCodecTest, ReaderErrorsCarryTheirExactMessages) {
  struct Case {
    const char* name;
    Delta delta;
    QString message;
  };
  // Where several things are wrong, the order of checks decides the message: bold passes, color
  // fails, and size is never reported. This is why the attribute map must keep its insertion
  // order.
  const std::vector<Case> cases = {
      {"embed", Delta().insertEmbed({{"image", "x"}}).insert("\n"), u"Messages support textual Delta inserts only."_s},
      {"retain", Delta().retain(2), u"Messages support textual Delta inserts only."_s},
      {"no final newline", Delta().insert("ab"), u"A message document must end with a newline."_s},
      {"no operations", Delta(), u"A message document must end with a newline."_s},
      {"heading", Delta().insert("a").insert("\n", A{{"header", 1}}), u"Unsupported message formatting: header."_s},
      {"first failing key in map order", Delta().insert("a", A{{"bold", true}, {"color", "red"}, {"size", 3}}).insert("\n"),
       u"Unsupported message formatting: color."_s},
      {"blank link", Delta().insert("a", A{{"link", "  "}}).insert("\n"), u"Unsupported message formatting: link."_s},
      {"language without block", Delta().insert("a").insert("\n", A{{"velmo-code-language", "cpp"}}),
       u"Code language requires a code block."_s},
      {"expandable without quote", Delta().insert("a").insert("\n", A{{"velmo-expandable-quote", true}}),
       u"Expandable metadata requires a blockquote."_s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      MessageDeltaReader::readDelta(c.delta);
      ADD_FAILURE() << "no error";
    } catch (const FormatError& error) {
      EXPECT_EQ(error.message(), c.message);
    }
  }
  // Entities that the domain refuses keep the domain's error.
  EXPECT_THROW(MessageDeltaReader::readDelta(
                   Delta().insert("a").insert("\n", A{{"code-block", true}, {"blockquote", true}})),
               ArgumentError);
  // The atom itself is valid, as the id may be left out. What the domain refuses is a date label
  // that runs over a line break.
  EXPECT_THROW(MessageDeltaReader::readDelta(
                   Delta().insert("a\nb", A{{"velmo-date-time", "1:date"}}).insert("\n")),
               ArgumentError);
}

// A reading of the whole document, or the message of what it throws.
struct Reading {
  // Either text is set and error is empty, or the reverse. Equality compares both, so two readings
  // that fail in different ways do not count as equal.
  std::optional<FormattedMessageText> text;
  QString error;
  friend bool operator==(const Reading&, const Reading&) = default;
};
// GoogleTest finds this function by argument-dependent lookup when it prints a failed comparison,
// so it must stay in the namespace of Reading.
void PrintTo(const Reading& reading, std::ostream* os) {
  if (reading.text) {
    PrintTo(*reading.text, os);
  } else {
    *os << reading.error.toStdString();
  }
}
template <typename Read>
Reading readingOf(Read read) {
  try {
    return {read(), {}};
  } catch (const VelmoError& error) {
    // The dynamic type goes in front of the message, so two error classes with the same words
    // still differ. The name's spelling depends on the compiler, which does no harm because it is
    // compared within one run.
    return {std::nullopt, QString::fromLatin1(typeid(error).name()) + u": "_s + error.message()};
  }
}

// Random edits of a document, each the way the editor composes them: text with line breaks typed
// in any style, removals, styles and line formats over ranges (an unsupported one now and then),
// and undo and redo, which compose whole earlier changes again.
class EditGenerator {
 public:
  explicit EditGenerator(quint64 seed) : _random(seed) {}

  // Styles may reach the final line break; removals stop before it, as the editor's input does.
  void edit(EditorController& controller) {
    // The length counts the final line break, so the index may be that break itself but never lies
    // behind it.
    const qsizetype length = controller.document()->length();
    const qsizetype index = pick(0, int(length) - 1);
    const qsizetype span = pick(0, std::min(12, int(length - index)));
    // Keeps the final line break out of removals. For "hello\n" with index 3 and span 3, the
    // length is 6 and only 6 - 1 - 3 = 2 characters may go.
    const qsizetype removable = std::min(span, length - 1 - index);
    // Of ten equal chances undo and redo get one each, removal and formatting two each, and
    // insertion the remaining four, so documents tend to keep enough text to work on.
    switch (pick(0, 9)) {
      case 0:
        controller.undo();
        return;
      case 1:
        controller.redo();
        return;
      case 2:
      case 3:
        // With nothing to remove, no change is composed, and the caller then compares readings of
        // a document that stayed the same.
        if (removable > 0) controller.compose(Delta().retain(index).remove(removable), TextSelection::collapsed(index));
        return;
      case 4:
      case 5:
        // A span of 0 is raised to 1 so that the format touches something. That stays inside the
        // document, because index is at most length - 1.
        controller.compose(Delta().retain(index).retain(std::max<qsizetype>(span, 1), style()), TextSelection::collapsed(index));
        return;
      default:
        // Half of the insertions also remove the characters after them, which makes the change a
        // replacement.
        controller.compose(Delta().retain(index).insert(piece(), style()).remove(pick(0, 1) ? removable : 0),
                           TextSelection::collapsed(index));
    }
  }

  Attributes style() {
    // Styles are picked without regard to what they land on, so line keys reach letters and inline
    // keys reach line breaks. The two dates differ in their id alone, to test whether neighbouring
    // labels stay apart, and the null entries take formats away again. The header is a key the
    // reader refuses, which provides failing documents.
    static const std::vector<Attributes> styles = {
        A{},
        A{{"bold", true}},
        A{{"bold", null}},
        A{{"italic", true}, {"bold", true}},
        A{{"code", true}},
        A{{"link", "https://example.org/a"}},
        A{{"link", "https://example.org/b"}},
        A{{"velmo-spoiler", true}},
        A{{"velmo-date-time", "100:date:edit_1"}},
        A{{"velmo-date-time", "100:date:edit_2"}},
        A{{"code-block", true}},
        A{{"code-block", true}, {"velmo-code-language", "cpp"}},
        A{{"code-block", null}, {"velmo-code-language", null}},
        A{{"blockquote", true}},
        A{{"blockquote", true}, {"velmo-expandable-quote", true}},
        A{{"blockquote", null}, {"velmo-expandable-quote", null}},
        A{{"header", 1}},
    };
    return styles[size_t(pick(0, int(styles.size()) - 1))];
  }

  QString piece() {
    static const QStringList pieces = {u"a"_s, u"bc"_s, u" "_s, u"\n"_s, u"xy\nz"_s, u"\n\n"_s, u"\U0001F600"_s, u"noon"_s};
    return pieces.at(pick(0, int(pieces.size()) - 1));
  }

  int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(_random); }

 private:
  std::mt19937_64 _random;
};

TEST(MessageDocumentCodecTest, ReadingAroundAChangeEqualsReadingTheWholeDocument) {
  EditGenerator edits(67);
  int compared = 0;
  int failed = 0;
  // The thresholds at the end are multiples of this number, so they stay meaningful when the run
  // is scaled.
  const int documents = velmo::test::sanitizerScale(150, 40);
  for (int document = 0; document < documents; ++document) {
    // Lines in every style to begin with, so that most changes leave lines on both sides.
    Delta start;
    for (int line = 0; line < 16; ++line) {
      Delta longer = start;
      longer.insert(edits.piece(), edits.style()).insert(u"\n"_s, edits.style());
      // A line is kept only if the document still reads with it, so a refused style costs that one
      // line and not the whole start.
      if (readingOf([&] { return MessageDeltaReader::readDelta(longer); }).text) start = longer;
    }
    EditorController controller(std::make_shared<EditorDocument>(start));
    // The reading that the first readChange builds on. From here on it must match the document as
    // it was before the latest change.
    FormattedMessageText previous = MessageDeltaReader::read(*controller.document());
    for (int step = 0; step < 120; ++step) {
      edits.edit(controller);
      const EditorDocument& changed = *controller.document();
      // The full read is the reference. Both reads are wrapped, so an error in one and a text in
      // the other is a mismatch like any other.
      const Reading whole = readingOf([&] { return MessageDeltaReader::read(changed); });
      const Reading around = readingOf([&] { return MessageDeltaReader::readChange(changed, previous); });
      ASSERT_EQ(around, whole) << "document " << document << " step " << step << ": "
                               << debugString(changed.toDelta()).toStdString();
      ++compared;
      if (whole.text) {
        previous = *whole.text;
      } else {
        // The editor never keeps a document that does not read as a message.
        ++failed;
        // Without the rollback the next change would build on a document that has no reading, and
        // readChange would have nothing valid to start from.
        ASSERT_TRUE(controller.rollBackLastChange());
        // A full read of the restored document, so the value carried into the next step does not
        // depend on the function under test.
        previous = MessageDeltaReader::read(*controller.document());
        // The rollback is a change of its own, read around it as well.
        ASSERT_EQ(readingOf([&] { return MessageDeltaReader::readChange(*controller.document(), previous); }).text,
                  previous);
      }
    }
  }
  // Both kinds of outcome must be common for the comparison to mean anything.
  EXPECT_GT(failed, documents);
  // Each document takes up to 120 steps, so on average more than half of them must leave a
  // readable message.
  EXPECT_GT(compared - failed, documents * 60);
}

TEST(MessageDocumentCodecTest, DateAtoms) {
  struct Case {
    QString atom;
    std::optional<MessageDateTime> expected;
  };
  const auto date = [](qint64 s, MessageDateFormat f) { return std::optional(MessageDateTime(s, f)); };
  // An atom is seconds, format name and an optional id, joined by colons. The seconds reach
  // 8640000000000 either way and have a single spelling, so a leading zero, a plus sign, a space
  // or hex digits are refused. The format name is case-sensitive. If the second colon is there, an
  // id must follow: an empty one, one of 49 characters or one with a dot, a further colon or a
  // line feed fails.
  const std::vector<Case> cases = {
      {u"10:date"_s, date(10, MessageDateFormat::date)},
      {u"-10:relative:edit_1"_s, date(-10, MessageDateFormat::relative)},
      {u"8640000000000:time:a"_s, date(8'640'000'000'000, MessageDateFormat::time)},
      {u"-8640000000000:dateTime:a"_s, date(-8'640'000'000'000, MessageDateFormat::dateTime)},
      {u"8640000000001:time"_s, std::nullopt},
      {u"-8640000000001:time"_s, std::nullopt},
      {u"010:date"_s, std::nullopt},
      {u"+10:date"_s, std::nullopt},
      {u" 10:date"_s, std::nullopt},
      {u"0x10:date"_s, std::nullopt},
      {u"10:Date"_s, std::nullopt},
      {u"10:date:"_s, std::nullopt},
      {u"10:date:a:b"_s, std::nullopt},
      {u"10"_s, std::nullopt},
      {u"10:date:"_s + QString(49, u'a'), std::nullopt},
      {u"10:date:a.b"_s, std::nullopt},
      {u"10:date:edit_1\n"_s, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(MessageAttributes::decodeDate(c.atom), c.expected) << c.atom.toStdString();
  // A number is not an atom even though it could be turned into text.
  EXPECT_FALSE(MessageAttributes::decodeDate(QVariant(10)));

  EXPECT_EQ(MessageAttributes::encodeDate(MessageDateTime(-5, MessageDateFormat::relative), u"edit_3"_s),
            u"-5:relative:edit_3"_s);
  try {
    // One second past the limit that decodeDate accepts. If encoding let it through, the label
    // written could not be read back.
    MessageAttributes::encodeDate(MessageDateTime(8'640'000'000'001, MessageDateFormat::date), u"a"_s);
    ADD_FAILURE();
  } catch (const ArgumentError& error) {
    EXPECT_EQ(error.name(), u"unixSeconds"_s);
    EXPECT_EQ(error.value(), u"8640000000001"_s);
  }
  EXPECT_THROW(MessageAttributes::encodeDate(MessageDateTime(1, MessageDateFormat::date), u"edit_1\n"_s),
               ArgumentError);
  try {
    MessageAttributes::encodeDate(MessageDateTime(1, MessageDateFormat::date), u"a b"_s);
    ADD_FAILURE();
  } catch (const ArgumentError& error) {
    // The error names the argument at fault and carries its value, so the two kinds of bad input
    // can be told apart.
    EXPECT_EQ(error.name(), u"atomId"_s);
    EXPECT_EQ(error.value(), u"a b"_s);
  }
  const QString first = MessageAttributes::nextDateAtomId();
  EXPECT_TRUE(first.startsWith(u"edit_"_s));
  // Two calls must give different ids, because neighbouring labels with the same atom would be
  // read as one date.
  EXPECT_NE(MessageAttributes::nextDateAtomId(), first);
}

TEST(MessageDocumentCodecTest, LanguagesAndSupportedValues) {
  // The last entry has 32 characters, the longest length accepted here; the list of invalid ones
  // has its counterpart with 33.
  for (const QString& valid : {u"cpp"_s, u"c++"_s, u"c#"_s, u"objective-c"_s, u"a.b_c"_s, QString(32, u'x')}) {
    EXPECT_TRUE(MessageAttributes::isValidLanguage(valid)) << valid.toStdString();
  }
  // The whole text must match: a final line feed is not a line end to skip.
  for (const QString& invalid :
       {QString(), u"c pp"_s, u" cpp"_s, u"cp/p"_s, QString(33, u'x'), u"язык"_s, u"rust\n"_s, u"rust\r\n"_s}) {
    EXPECT_FALSE(MessageAttributes::isValidLanguage(invalid)) << invalid.toStdString();
  }
  // A null stands for removing a key, so it is accepted for a key the messages know, whatever
  // values that key takes, but not for an unknown one such as header.
  EXPECT_TRUE(MessageDeltaAttributes::isSupported(u"bold"_s, QVariant()));
  EXPECT_FALSE(MessageDeltaAttributes::isSupported(u"header"_s, QVariant()));
  EXPECT_FALSE(MessageDeltaAttributes::isSupported(u"bold"_s, u"yes"_s));
  EXPECT_TRUE(MessageDeltaAttributes::isSupported(u"link"_s, u"javascript:alert(1)"_s));
  // The third argument adds a check of the link's scheme. Without it the same value passes, as the
  // line before shows.
  EXPECT_FALSE(MessageDeltaAttributes::isSupported(u"link"_s, u"javascript:alert(1)"_s, true));
  EXPECT_TRUE(MessageDeltaAttributes::isSupported(u"link"_s, u"https://example.org"_s, true));
}

}  // namespace
}  // namespace velmo::chats::editor::test
