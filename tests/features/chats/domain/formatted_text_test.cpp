/*
 * Checks the text value that carries formatting entities: how a raw entity list is normalized or
 * refused, when two texts are equal or the same object, and what slicing, trimming and spoiler
 * masking do to text and entities. Several tests walk a local table of named cases. Validation is
 * reached both directly and through the constructor, and the two paths are held to the same lists.
 * Offsets and lengths count UTF-16 units and ranges are half open, so bold(0, 2) covers units 0
 * and 1.
 */
#include "features/chats/domain/formatted_message_text.h"

#include "core/errors/errors.h"
#include "domain_test_support.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <tuple>

namespace velmo::chats {
namespace {

using namespace velmo::chats::test;
using T = TextEntityType;

// Shares its format with kEvening and differs in the instant alone, so a conflict between the two
// dates comes from the seconds.
const MessageDateTime kNoon(1'700'000'000, MessageDateFormat::time);
const MessageDateTime kEvening(1'700'020'000, MessageDateFormat::time);

// The expected list is compared element by element, so it has to be written in the normalized
// order, whatever order the given list has.
struct ValidCase {
  const char* name;
  QString text;
  QList<TextEntity> given;
  QList<TextEntity> expected;
};

TEST(TextEntityValidation, MergesDeduplicatesAndSorts) {
  // The nine characters repeated four times make 36, cut to 32, the longest language accepted
  // here. They also cover the letters, digits and punctuation a language may hold; 33 characters
  // are refused in the error table.
  const QString language32 = QStringLiteral("aZ09_+#.-").repeated(4).left(32);
  // Ranges join when they touch or overlap: bold 2..5 and bold 0..4 become 0..5, so length 5.
  // Blocks also join over a single line feed: in "a\nb" the quotes 0..1 and 2..3 become 0..3 and
  // take in the break. In "a\n\nb" the gap from 1 to 3 is two units wide, so the code blocks stay
  // apart.
  const ValidCase cases[] = {
      {"touching bold ranges merge", "abcd", {bold(0, 2), bold(2, 2)}, {bold(0, 4)}},
      {"overlapping ranges keep the first offset and the larger end", "abcdef", {bold(2, 3), bold(0, 4)},
       {bold(0, 5)}},
      {"contained range merges into the outer one", "abcd", {bold(0, 4), bold(1, 2)}, {bold(0, 4)}},
      {"touching links with different targets stay apart",
       "abcd",
       {TextEntity::link(2, 2, "https://b"), TextEntity::link(0, 2, "https://a")},
       {TextEntity::link(0, 2, "https://a"), TextEntity::link(2, 2, "https://b")}},
      {"blockquotes on consecutive lines merge",
       "a\nb",
       {TextEntity::blockquote(0, 1), TextEntity::blockquote(2, 1)},
       {TextEntity::blockquote(0, 3)}},
      {"code blocks separated by an empty line stay apart",
       "a\n\nb",
       {TextEntity::codeBlock(3, 1), TextEntity::codeBlock(0, 1)},
       {TextEntity::codeBlock(0, 1), TextEntity::codeBlock(3, 1)}},
      {"bold does not merge across a line break", "a\nb", {bold(0, 1), bold(2, 1)}, {bold(0, 1), bold(2, 1)}},
      {"a repeated date collapses", "at noon",
       {TextEntity::dateTime(3, 4, kNoon), TextEntity::dateTime(3, 4, kNoon)},
       {TextEntity::dateTime(3, 4, kNoon)}},
      {"touching dates never merge", "ab",
       {TextEntity::dateTime(0, 1, kNoon), TextEntity::dateTime(1, 1, kNoon)},
       {TextEntity::dateTime(0, 1, kNoon), TextEntity::dateTime(1, 1, kNoon)}},
      {"longer first, then type order",
       "abcdef",
       {TextEntity::link(0, 2, "u"), italic(0, 2), bold(0, 4), spoiler(1, 5)},
       {bold(0, 4), italic(0, 2), TextEntity::link(0, 2, "u"), spoiler(1, 5)}},
      {"allowed overlaps: bold over part of a link, code inside italic, spoiler across a quote",
       "ab\ncd",
       {TextEntity::link(0, 2, "u"), bold(1, 3), italic(3, 2), code(4, 1), TextEntity::blockquote(0, 2), spoiler(1, 3)},
       {TextEntity::blockquote(0, 2), TextEntity::link(0, 2, "u"), bold(1, 3), spoiler(1, 3), italic(3, 2),
        code(4, 1)}},
      {"32-character language", "x", {TextEntity::codeBlock(0, 1, language32)},
       {TextEntity::codeBlock(0, 1, language32)}},
      {"blockquote up to the end of the text, expandable", "a\nquote", {TextEntity::blockquote(2, 5, true)},
       {TextEntity::blockquote(2, 5, true)}},
      {"surrogate pair covered whole", u(u"a\U0001F600b"), {bold(1, 2)}, {bold(1, 2)}},
      {"dates at the edge of the range", "x", {TextEntity::dateTime(0, 1, MessageDateTime(-8'640'000'000'000, MessageDateFormat::date))},
       {TextEntity::dateTime(0, 1, MessageDateTime(-8'640'000'000'000, MessageDateFormat::date))}},
  };
  // Each case runs in four forms: as given, already validated, reversed and sorted. A new case
  // therefore must not depend on the order of its entities.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The free function and the constructor are checked one after the other, so that neither can
    // start to normalize differently from the other.
    EXPECT_EQ(validatedTextEntities(c.text, c.given), c.expected);
    const FormattedMessageText formatted(c.text, c.given);
    EXPECT_EQ(formatted.entities(), c.expected);
    // A validated list is a fixed point, taken as it is rather than rebuilt.
    const QList<TextEntity> again = validatedTextEntities(c.text, formatted.entities());
    EXPECT_EQ(again, formatted.entities());
    // Equal contents are not enough here: isSharedWith compares the implicitly shared storage, so
    // a new list with the same entities would fail.
    EXPECT_TRUE(again.isSharedWith(formatted.entities()));
    // The order the entities come in changes nothing, also when they come sorted but still need
    // merging or collapsing.
    const QList<TextEntity> reversed(c.given.crbegin(), c.given.crend());
    EXPECT_EQ(validatedTextEntities(c.text, reversed), c.expected);
    // A sorted list is the input most easily mistaken for a finished one. Touching bolds 0..2 and
    // 2..4 are in order yet still have to become 0..4.
    QList<TextEntity> ordered = c.given;
    // Sorts by offset, then by length with the longer first, which the minus sign brings about,
    // then by the numeric value of the type. Bold 0..4 has the key (0, -4) and comes before italic
    // 0..2 with (0, -2). An outer range thus precedes an inner one that starts at the same place.
    std::stable_sort(ordered.begin(), ordered.end(), [](const TextEntity& a, const TextEntity& b) {
      return std::tuple(a.offset(), -a.length(), int(a.type())) < std::tuple(b.offset(), -b.length(), int(b.type()));
    });
    EXPECT_EQ(validatedTextEntities(c.text, ordered), c.expected);
  }
}

// Message, argument name and offending value are compared as exact strings, so rewording an error
// means changing this table too. An absent optional is expected as the word null.
struct ErrorCase {
  const char* name;
  QString text;
  QList<TextEntity> given;
  QString message;
  QString argument;
  QString value;
};

// Shows the order of the checks as well as their texts. Within one entity the range comes before
// the metadata, so a link with length 0 and a blank target reports the range.
TEST(TextEntityValidation, RefusesWithTheExactArgumentError) {
  const QString invalid = QStringLiteral("Invalid argument");
  const QString range = QStringLiteral("Invalid UTF-16 range");
  // Offset 1 plus this length does not fit in qsizetype, so a bounds check that adds the two would
  // overflow before it could compare.
  const qsizetype huge = std::numeric_limits<qsizetype>::max();
  // In the emoji text the surrogate halves are units 1 and 2, so a range may not start or end at
  // 2. Conflicts between two entities have no single argument to blame and expect an empty name
  // and value. For overlapping dates the message depends on the values: different instants are
  // conflicting metadata, while one instant over 3..7 and 4..7 counts as overlapping formatting.
  // One second above 8640000000000 is already out of range.
  const ErrorCase cases[] = {
      {"empty range", "abcd", {bold(1, 0)}, range, "entities", "TextEntity(bold, 1, 0)"},
      {"negative length", "abcd", {bold(2, -1)}, range, "entities", "TextEntity(bold, 2, -1)"},
      {"negative offset", "abcd", {bold(-1, 2)}, range, "entities", "TextEntity(bold, -1, 2)"},
      {"past the end", "abcd", {italic(2, 3)}, range, "entities", "TextEntity(italic, 2, 3)"},
      {"length that would overflow", "abcd", {bold(1, huge)}, range, "entities",
       QStringLiteral("TextEntity(bold, 1, %1)").arg(huge)},
      {"end between surrogate halves", u(u"a\U0001F600b"), {bold(0, 2)}, range, "entities", "TextEntity(bold, 0, 2)"},
      {"start between surrogate halves", u(u"a\U0001F600b"), {bold(2, 2)}, range, "entities", "TextEntity(bold, 2, 2)"},
      {"range checked before metadata", "abcd", {TextEntity::link(0, 0, "")}, range, "entities",
       "TextEntity(link, 0, 0)"},
      {"date label over two lines", "a\nb", {TextEntity::dateTime(0, 3, kNoon)},
       "Date labels must occupy one nonempty line", "date", "a\nb"},
      {"date label with a carriage return", "a\rb", {TextEntity::dateTime(0, 3, kNoon)},
       "Date labels must occupy one nonempty line", "date", "a\rb"},
      {"blank date label", u(u"x \u00A0\uFEFF y"), {TextEntity::dateTime(1, 4, kNoon)},
       "Date labels must occupy one nonempty line", "date", u(u" \u00A0\uFEFF ")},
      {"link without target", "ab", {TextEntity(T::link, 0, 2)}, "Link target is required", "url", "null"},
      {"link with a blank target", "ab", {TextEntity::link(0, 2, u(u" \u3000"))}, "Link target is required", "url",
       u(u" \u3000")},
      {"url on bold", "ab", {TextEntity(T::bold, 0, 2, QStringLiteral("https://x"))}, invalid, "url", "https://x"},
      {"language on code", "ab", {TextEntity(T::code, 0, 2, std::nullopt, QStringLiteral("cpp"))}, invalid,
       "language", "cpp"},
      {"language with a space", "ab", {TextEntity::codeBlock(0, 2, QStringLiteral("c pp"))}, invalid, "language",
       "c pp"},
      {"language of 33 characters", "ab", {TextEntity::codeBlock(0, 2, QString(33, QLatin1Char('a')))}, invalid,
       "language", QString(33, QLatin1Char('a'))},
      {"empty language", "ab", {TextEntity::codeBlock(0, 2, QString())}, invalid, "language", ""},
      {"language with a final line feed", "ab", {TextEntity::codeBlock(0, 2, QStringLiteral("rust\n"))}, invalid,
       "language", "rust\n"},
      {"expandable bold", "ab", {TextEntity(T::bold, 0, 2, std::nullopt, std::nullopt, true)}, invalid, "expandable",
       "true"},
      {"date on bold", "ab", {TextEntity(T::bold, 0, 2, std::nullopt, std::nullopt, false, kNoon)}, invalid, "date",
       "MessageDateTime(1700000000, time)"},
      {"date entity without date", "ab", {TextEntity(T::dateTime, 0, 2)}, invalid, "date", "null"},
      {"date out of range", "ab",
       {TextEntity::dateTime(0, 2, MessageDateTime(8'640'000'000'001, MessageDateFormat::date))}, invalid,
       "unixSeconds", "8640000000001"},
      {"blockquote starting mid-line", "ab\ncd", {TextEntity::blockquote(1, 1)}, "Block must span complete lines",
       "entities", "TextEntity(blockquote, 1, 1)"},
      {"code block ending mid-line", "ab\ncd", {TextEntity::codeBlock(0, 4)}, "Block must span complete lines",
       "entities", "TextEntity(codeBlock, 0, 4)"},
      {"carriage return is no line break for blocks", "ab\r\ncd", {TextEntity::codeBlock(0, 2)},
       "Block must span complete lines", "entities", "TextEntity(codeBlock, 0, 2)"},
      {"first failing entity in the given order decides", "abcd", {TextEntity(T::link, 0, 1), bold(0, 0)},
       "Link target is required", "url", "null"},
      {"links with different targets overlap", "abcd",
       {TextEntity::link(0, 3, "https://a"), TextEntity::link(2, 2, "https://b")},
       "Overlapping entities have conflicting metadata", "", ""},
      {"code block and blockquote", "a\nb", {TextEntity::codeBlock(0, 3), TextEntity::blockquote(2, 1)},
       "Code block and blockquote cannot overlap", "", ""},
      {"date under bold", "at noon", {bold(0, 5), TextEntity::dateTime(3, 4, kNoon)},
       "Date entities cannot overlap other formatting", "", ""},
      {"two dates with different values", "at noon",
       {TextEntity::dateTime(3, 4, kNoon), TextEntity::dateTime(3, 2, kEvening)},
       "Overlapping entities have conflicting metadata", "", ""},
      {"the same date over overlapping ranges", "at noon",
       {TextEntity::dateTime(3, 4, kNoon), TextEntity::dateTime(4, 3, kNoon)},
       "Date entities cannot overlap other formatting", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The error is caught by hand because EXPECT_THROW on its own would check the type and not the
    // three strings.
    try {
      validatedTextEntities(c.text, c.given);
      // A nonfatal failure, so the remaining cases still run when one list is wrongly accepted.
      ADD_FAILURE() << "accepted";
    } catch (const ArgumentError& error) {
      EXPECT_EQ(error.message(), c.message);
      EXPECT_EQ(error.name(), c.argument);
      EXPECT_EQ(error.value(), c.value);
    }
    // The constructor must not let through what the function refuses; here the exception type is
    // enough, as the contents were compared above.
    EXPECT_THROW(FormattedMessageText(c.text, c.given), ArgumentError);
  }
}

// The two lists differ as written, bold 0..2 with 2..5 against bold 0..5, and become equal through
// the merge in the constructor. Equality and hash therefore work on normalized entities.
TEST(FormattedMessageText, ValueEqualityWithObservableIdentity) {
  const FormattedMessageText a(QStringLiteral("hello"), {bold(0, 2), bold(2, 3)});
  const FormattedMessageText b(QStringLiteral("hello"), {bold(0, 5)});
  const FormattedMessageText copy = a;
  EXPECT_EQ(a, b);
  EXPECT_EQ(qHash(a), qHash(b));
  // Equal values from two constructions stay two objects, while a copy keeps the identity of its
  // source.
  EXPECT_FALSE(a.isSameObject(b));
  EXPECT_TRUE(a.isSameObject(copy));
  EXPECT_NE(a, FormattedMessageText(QStringLiteral("hello"), {italic(0, 5)}));
  EXPECT_NE(a, FormattedMessageText(QStringLiteral("hello")));
  EXPECT_NE(FormattedMessageText(QStringLiteral("x"), {TextEntity::link(0, 1, "a")}),
            FormattedMessageText(QStringLiteral("x"), {TextEntity::link(0, 1, "b")}));
  // A default-constructed text is the shared empty instance, not merely a text equal to it.
  EXPECT_TRUE(FormattedMessageText().isSameObject(FormattedMessageText::empty()));
  // Date values compare and hash by both fields; their instant is UTC.
  EXPECT_NE(MessageDateTime(90, MessageDateFormat::date), MessageDateTime(90, MessageDateFormat::time));
  // Hashes of unequal values may collide, so a hash is compared for the equal pair and not for the
  // date and time formats above.
  EXPECT_EQ(qHash(MessageDateTime(90, MessageDateFormat::date)), qHash(MessageDateTime(90, MessageDateFormat::date)));
  // 90 seconds after the epoch is one minute and thirty seconds past midnight on 1 January 1970.
  EXPECT_EQ(MessageDateTime(90, MessageDateFormat::date).utc(), DateTime::utc(1970, 1, 1, 0, 1, 30));
  EXPECT_TRUE(MessageDateTime(-90, MessageDateFormat::date).utc().isUtc());
  EXPECT_EQ(FormattedMessageText(QString()), FormattedMessageText::empty());
}

// Identity belongs to the construction, not to the characters it was given: a text built twice
// from one string, or rebuilt from another text's parts, is a new object.
TEST(FormattedMessageText, IdentityIsTheConstructionNotItsCharacters) {
  // One string for several texts: QString copies share their storage, so an identity taken from
  // the address of the characters would make these texts look like one object.
  const QString shared = QStringLiteral("hello there");
  const FormattedMessageText a(shared, {bold(0, 5)});
  const FormattedMessageText b(shared, {bold(0, 5)});
  // Takes both parts from an existing text, so the string and the already validated list may be
  // shared with it. That still has to count as a new construction.
  const FormattedMessageText rebuilt(a.text(), a.entities());
  EXPECT_EQ(a, b);
  EXPECT_EQ(a, rebuilt);
  EXPECT_FALSE(a.isSameObject(b));
  EXPECT_FALSE(a.isSameObject(rebuilt));
  EXPECT_FALSE(FormattedMessageText(QStringLiteral("x")).isSameObject(FormattedMessageText(QStringLiteral("x"))));

  // A copy outlives its source and stays the same object with the same entities.
  auto source = std::make_unique<FormattedMessageText>(shared, QList<TextEntity>{italic(6, 5)});
  const FormattedMessageText copy = *source;
  // A slice over the full length hands back the same object, so this one shares its identity with
  // the copy and, through it, with the source that is about to go.
  const FormattedMessageText sliceOfCopy = copy.sliced(0, shared.size());
  // Destroying the source before the checks is the point of the order: a copy that merely referred
  // to it would be left dangling.
  source.reset();
  EXPECT_TRUE(sliceOfCopy.isSameObject(copy));
  EXPECT_EQ(copy.entities(), QList<TextEntity>{italic(6, 5)});
  EXPECT_TRUE(FormattedMessageText(shared).entities().isEmpty());

  // Changing a string taken from a text leaves the text as it was.
  QString edited = a.text();
  // Writing through the non-const operator detaches the QString first, so the change lands in its
  // own storage and not in the characters the text holds.
  edited[0] = u'J';
  EXPECT_EQ(a.text(), shared);

  // Every empty text is the one empty instance.
  for (const QString& nothing : {QString(), QStringLiteral(""), shared.left(0)}) {
    // A null string, an empty literal and a zero-length cut differ inside QString, since the first
    // reports isNull, but must all lead to the same object.
    EXPECT_TRUE(FormattedMessageText(nothing).isSameObject(FormattedMessageText::empty()));
    EXPECT_TRUE(FormattedMessageText(nothing).isEmpty());
  }
}

// A slice is given by start and end, not by start and length. Entities are cut to that window and
// moved back by its start, and the result must again meet the rules of a validated list.
TEST(FormattedMessageText, SlicesEntitiesAlongWithTheText) {
  struct Case {
    const char* name;
    FormattedMessageText source;
    qsizetype start, end;
    FormattedMessageText expected;
  };
  // The bold covers "b", the line break and "c", so cuts on either side of the break change both
  // entities in different ways.
  const FormattedMessageText quoted(QStringLiteral("ab\ncd"), {TextEntity::blockquote(0, 5), bold(1, 3)});
  // Slicing 4..9 cuts bold 0..7 to 4..7 and moves it to 0..3, while italic 8..11 becomes 4..5.
  // Cutting can also change the order: from 4 on, bold 0..7 keeps 3 units and italic 2..11 keeps
  // 7, and as both now start at 0 the italic must come first. A blockquote that no longer spans
  // complete lines is dropped, whereas bold is just shortened.
  const Case cases[] = {
      {"entities are clamped and shifted", FormattedMessageText("hello world", {bold(0, 7), italic(8, 3)}), 4, 9,
       FormattedMessageText("o wor", {bold(0, 3), italic(4, 1)})},
      {"a whole first line keeps the blockquote", quoted, 0, 2,
       FormattedMessageText("ab", {TextEntity::blockquote(0, 2), bold(1, 1)})},
      {"a block cut after its line break is dropped", quoted, 0, 3, FormattedMessageText("ab\n", {bold(1, 2)})},
      {"from the second character the blockquote goes", quoted, 1, 5, FormattedMessageText("b\ncd", {bold(0, 3)})},
      {"an empty slice", quoted, 2, 2, FormattedMessageText::empty()},
      {"cut past every entity", FormattedMessageText("hello world\n", {bold(0, 5), italic(6, 5)}), 0, 11,
       FormattedMessageText("hello world", {bold(0, 5), italic(6, 5)})},
      {"ranges cut at the start line up again, the longer first",
       FormattedMessageText("hello world", {bold(0, 7), italic(2, 9), spoiler(3, 2)}), 4, 11,
       FormattedMessageText("o world", {italic(0, 7), bold(0, 3), spoiler(0, 1)})},
      {"a whole date may be selected", FormattedMessageText("at noon", {TextEntity::dateTime(3, 4, kNoon)}), 2, 7,
       FormattedMessageText(" noon", {TextEntity::dateTime(1, 4, kNoon)})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.source.sliced(c.start, c.end), c.expected);
  }

  // With nothing cut off, the same object comes back, so identity can tell a caller that nothing
  // changed.
  EXPECT_TRUE(quoted.sliced(0, 5).isSameObject(quoted));
  const FormattedMessageText dated("at noon", {TextEntity::dateTime(3, 4, kNoon)});
  const FormattedMessageText emoji(u(u"a\U0001F600b"));
  // Holds its text by reference, so the texts have to be named objects that outlive the table; a
  // temporary would dangle.
  struct Bad {
    const FormattedMessageText& text;
    qsizetype start, end;
    const char* message;
  };
  // The date covers 3..7, so ending at 5 or starting at 4 would split it, and it raises an error
  // where bold would be shortened. The emoji text has 4 units and valid boundaries at 0, 1, 3 and
  // 4.
  const Bad bad[] = {
      {dated, 0, 5, "A date entity cannot be partially selected"},
      {dated, 4, 7, "A date entity cannot be partially selected"},
      {emoji, 0, 2, "Slice must use valid UTF-16 boundaries"},
      {emoji, 2, 4, "Slice must use valid UTF-16 boundaries"},
      {emoji, 3, 1, "Slice must use valid UTF-16 boundaries"},
      {emoji, -1, 1, "Slice must use valid UTF-16 boundaries"},
      {emoji, 0, 5, "Slice must use valid UTF-16 boundaries"},
  };
  for (const auto& b : bad) {
    SCOPED_TRACE(b.message);
    try {
      b.text.sliced(b.start, b.end);
      ADD_FAILURE() << "sliced " << b.start << ".." << b.end;
    } catch (const ArgumentError& error) {
      EXPECT_EQ(error.message(), QString::fromLatin1(b.message));
      // Slice errors name no argument, since the fault may lie in the start, the end or their
      // order.
      EXPECT_TRUE(error.name().isEmpty());
    }
  }
}

// Code and dates protect the whitespace they cover, while bold does not, so the entities decide
// how far trimming may go.
TEST(FormattedMessageText, TrimsWhitespaceButKeepsProtectedRangesWhole) {
  struct Case {
    const char* name;
    FormattedMessageText source;
    FormattedMessageText expected;
  };
  // In "  word  " the bold covers 0..6; trimming keeps 2..6 and the bold shrinks to 0..4. In "  a
  // " the code covers 0..3, so the two leading spaces stay and the uncovered one at 3 goes. The
  // date covers 3..9, including two spaces, and moves to 2..8 once the first space is gone.
  const Case cases[] = {
      {"spaces around a word", FormattedMessageText("  word  ", {bold(0, 6)}), FormattedMessageText("word", {bold(0, 4)})},
      {"the whole whitespace set", FormattedMessageText(u(u"\u3000\uFEFF\u2028\t a\u0085\u00A0\u205F\r\n")),
       FormattedMessageText("a")},
      {"zero-width space is not whitespace", FormattedMessageText(u(u"\u200Ba ")), FormattedMessageText(u(u"\u200Ba"))},
      {"code keeps its leading spaces", FormattedMessageText("  a ", {code(0, 3)}),
       FormattedMessageText("  a", {code(0, 3)})},
      {"a code block keeps its trailing line break", FormattedMessageText("\nx\n\n", {TextEntity::codeBlock(1, 1)}),
       FormattedMessageText("x", {TextEntity::codeBlock(0, 1)})},
      {"a date keeps its inner spaces", FormattedMessageText(" at  noon  ", {TextEntity::dateTime(3, 6, kNoon)}),
       FormattedMessageText("at  noon", {TextEntity::dateTime(2, 6, kNoon)})},
      {"only whitespace", FormattedMessageText(" \n\t ", {bold(0, 4)}), FormattedMessageText::empty()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.source.trimmed(), c.expected);
  }

  // Already tight text comes back as the same object, not as an equal copy.
  const FormattedMessageText tight("word", {bold(0, 4)});
  EXPECT_TRUE(tight.trimmed().isSameObject(tight));
  EXPECT_TRUE(FormattedMessageText("   ").trimmed().isSameObject(FormattedMessageText::empty()));
  // Whitespace alone normally trims to the empty instance, but here the code covers both units, so
  // nothing may be removed.
  const FormattedMessageText codeSpaces("  ", {code(0, 2)});
  EXPECT_TRUE(codeSpaces.trimmed().isSameObject(codeSpaces));
}

// The mask has one bullet for each hidden UTF-16 unit, so the string keeps its length and offsets
// into the original still fit.
TEST(FormattedMessageText, MasksSpoilersUnitByUnit) {
  const QString bullet(QChar(0x2022));
  EXPECT_EQ(maskSpoilers(FormattedMessageText("abcdefgh", {spoiler(2, 6)})), "ab" + bullet.repeated(6));
  // The emoji is one character but two units, hence two bullets; bold over the whole text hides
  // nothing.
  EXPECT_EQ(maskSpoilers(FormattedMessageText(u(u"x\U0001F600y"), {spoiler(1, 2), bold(0, 4)})),
            "x" + bullet.repeated(2) + "y");
  EXPECT_EQ(maskSpoilers(FormattedMessageText("a b c", {spoiler(0, 1), spoiler(4, 1)})),
            bullet + " b " + bullet);
  EXPECT_EQ(maskSpoilers(FormattedMessageText("plain", {bold(0, 5)})), "plain");
}

}  // namespace
}  // namespace velmo::chats
