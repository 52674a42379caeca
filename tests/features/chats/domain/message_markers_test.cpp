/*
 * Checks how typed markers such as ** or a code fence become formatting entities. The scanner
 * finds marker pairs, parseMessageMarkers removes the delimiters and adds entities, and
 * normalizeMessageInput trims the parsed result. Entities already in the input must move with the
 * text or keep a pair from being used. Where nothing applies, the very same text object has to
 * come back.
 */
#include "features/chats/domain/message_markers.h"

#include "domain_test_support.h"

namespace velmo::chats {
namespace {

using namespace velmo::chats::test;
using T = TextEntityType;

struct ParseCase {
  const char* name;
  FormattedMessageText input;
  FormattedMessageText expected;
};

// Text without entities, so any entity in a result comes from the markers.
FormattedMessageText plain(const QString& text) { return FormattedMessageText(text); }

TEST(MessageMarkers, TurnsMarkerPairsIntoEntities) {
  // Each removed delimiter moves what follows: in "**ab** cd" four units go, so italic at 7 lands
  // at 3. A backslash stays in the text even when it escapes a marker, which is why "a\\**b"
  // counts 5 units. An even number of backslashes escapes nothing. An entity that covered just a
  // delimiter has no units left and disappears.
  const ParseCase cases[] = {
      {"bold", plain("say **word** now"), FormattedMessageText("say word now", {bold(4, 4)})},
      {"italic", plain("__word__"), FormattedMessageText("word", {italic(0, 4)})},
      {"strike-through", plain("~~word~~"), FormattedMessageText("word", {entity(T::strikethrough, 0, 4)})},
      {"spoiler", plain("||word||"), FormattedMessageText("word", {spoiler(0, 4)})},
      {"code", plain("run `ls -la` here"), FormattedMessageText("run ls -la here", {code(4, 6)})},
      {"whitespace is content too", plain("** **"), FormattedMessageText(" ", {bold(0, 1)})},
      {"nested different markers", plain("**__a__**"), FormattedMessageText("a", {bold(0, 1), italic(0, 1)})},
      {"the first later run closes a pair", plain("**a**b**c**"), FormattedMessageText("abc", {bold(0, 1), bold(2, 1)})},
      {"an escaped closing run is passed over", plain("**a\\**b**"), FormattedMessageText("a\\**b", {bold(0, 5)})},
      {"two backslashes do not escape", plain("\\\\**w**"), FormattedMessageText("\\\\w", {bold(2, 1)})},
      {"the closing is never taken from inside code", plain("**a `**` b**"),
       FormattedMessageText("a ** b", {bold(0, 6), code(2, 2)})},
      {"markers inside code stay literal", plain("`**a**`"), FormattedMessageText("**a**", {code(0, 5)})},
      {"markers around a surrogate pair", plain(u(u"||\U0001F600||")), FormattedMessageText(u(u"\U0001F600"), {spoiler(0, 2)})},
      {"existing entities move with the text", FormattedMessageText("**ab** cd", {italic(7, 2)}),
       FormattedMessageText("ab cd", {bold(0, 2), italic(3, 2)})},
      {"an existing range covering the whole pair", FormattedMessageText("**a**", {italic(0, 5)}),
       FormattedMessageText("a", {bold(0, 1), italic(0, 1)})},
      {"an existing range inside the content", FormattedMessageText("**abc**", {italic(3, 1)}),
       FormattedMessageText("abc", {bold(0, 3), italic(1, 1)})},
      {"an existing entity made only of delimiters is dropped", FormattedMessageText("x **a**", {italic(2, 2), italic(0, 7)}),
       FormattedMessageText("x a", {italic(0, 3), bold(2, 1)})},
      {"markers next to an existing link still work", FormattedMessageText("**a** link", {TextEntity::link(6, 4, "u")}),
       FormattedMessageText("a link", {bold(0, 1), TextEntity::link(2, 4, "u")})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parseMessageMarkers(c.input), c.expected);
  }
}

TEST(MessageMarkers, ParsesFencedCodeBlocks) {
  // The line break before the closing fence stays in the text but outside the block: the two-line
  // sample has 14 units and a block of 13. A closing fence must stand on its own line, be exactly
  // three backticks long and not lie in existing code.
  const ParseCase cases[] = {
      {"multi-line with language", plain("```cpp\nint x;\nint y;\n```"),
       FormattedMessageText("int x;\nint y;\n", {TextEntity::codeBlock(0, 13, QStringLiteral("cpp"))})},
      {"language is trimmed", plain("``` c++ \r\nx\n```"),
       FormattedMessageText("x\n", {TextEntity::codeBlock(0, 1, QStringLiteral("c++"))})},
      {"multi-line without language, text around", plain("before\n```\ncode\n```\nafter"),
       FormattedMessageText("before\ncode\n\nafter", {TextEntity::codeBlock(7, 4)})},
      {"a longer run may not close, the next fence line does", plain("```\na\n````\n```"),
       FormattedMessageText("a\n````\n", {TextEntity::codeBlock(0, 6)})},
      {"one-line fence", plain("```text```"), FormattedMessageText("text", {TextEntity::codeBlock(0, 4)})},
      {"one-line fence alone on a middle line", plain("a\n```x```\nb"),
       FormattedMessageText("a\nx\nb", {TextEntity::codeBlock(2, 1)})},
      {"inline markers outside a fence", plain("**a**\n```\n**b**\n```"),
       FormattedMessageText("a\n**b**\n", {bold(0, 1), TextEntity::codeBlock(2, 5)})},
      {"a fence line inside existing code does not close", FormattedMessageText("```\na\n```\nb\n```\n", {code(6, 3)}),
       FormattedMessageText("a\n```\nb\n\n", {TextEntity::codeBlock(0, 7), code(2, 3)})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parseMessageMarkers(c.input), c.expected);
  }
  // Parsing leaves two line breaks after the block, one from before the closing fence and one from
  // after it; neither is covered by the block, so trimming removes both.
  EXPECT_EQ(normalizeMessageInput(plain("```cpp\nint x;\n```\n")),
            FormattedMessageText("int x;", {TextEntity::codeBlock(0, 6, QStringLiteral("cpp"))}));
}

TEST(MessageMarkers, ReturnsTheInputObjectWhenNothingApplies) {
  // Runs count by exact length, so one or three asterisks and two backticks are no markers, and a
  // pair needs something between its delimiters. An existing range that takes in one delimiter
  // plus text outside the pair also blocks it, while a range over the entire pair would not,
  // unless it is a link or code.
  const FormattedMessageText cases[] = {
      plain("nothing to see"),
      plain("***word***"),
      plain("*word*"),
      plain("``word``"),
      plain("****"),
      plain("**"),
      plain("\\**word**"),
      plain("` **bold**"),  // an unclosed code span leaves the rest literal
      plain("```c pp\nx\n```"),
      plain("a ```x```"),
      plain("```x``` b"),
      plain("```\nno closing fence"),
      plain("```\n\n```"),
      FormattedMessageText("**a**", {TextEntity::link(0, 5, "u")}),
      FormattedMessageText("**a**", {code(0, 5)}),
      FormattedMessageText("x\n**a**", {TextEntity::codeBlock(2, 5)}),
      FormattedMessageText("**noon**", {TextEntity::dateTime(2, 4, MessageDateTime(0, MessageDateFormat::time))}),
      FormattedMessageText("**a** b", {TextEntity::link(3, 4, "u")}),  // closing delimiter under a link
      FormattedMessageText("x**a**", {bold(0, 3)}),                    // opening under a shorter bold
      FormattedMessageText("**a**x", {italic(4, 2)}),                  // closing under a shorter italic
      // Removing the delimiters would leave a code block that does not end its line.
      plain("**x\n```y```**z"),
  };
  for (const auto& input : cases) {
    SCOPED_TRACE(input.text().toStdString());
    const FormattedMessageText result = parseMessageMarkers(input);
    // Asks for identity, so an equal text that was rebuilt on the way would fail.
    EXPECT_TRUE(result.isSameObject(input)) << ::testing::PrintToString(result);
  }
}

// An outer pair is listed before the pairs inside it, because it opens first.
TEST(MessageMarkers, ScannerReportsPairsInDiscoveryOrder) {
  MessageMarkerScanner scanner(plain("**a __b__** `c`\n```js\nx\n```"));
  // The five numbers are the opening's start and end, the end of the content, and the closing's
  // start and end. For inline markers the third and fourth are equal. For the fence the opening
  // 16..22 includes "js" and its line break, and the content ends at 23 because the break before
  // the closing at 24 belongs to neither.
  const QList<MessageMarkerMatch> expected = {
      {0, 2, 9, 9, 11, T::bold, std::nullopt},
      {4, 6, 7, 7, 9, T::italic, std::nullopt},
      {12, 13, 14, 14, 15, T::code, std::nullopt},
      {16, 22, 23, 24, 27, T::codeBlock, QStringLiteral("js")},
  };
  EXPECT_EQ(scanner.scan(), expected);
  EXPECT_FALSE(scanner.overflowed());
  // Scanning again gives the same list, not an accumulated one.
  EXPECT_EQ(scanner.scan(), expected);
}

TEST(MessageMarkers, GivesUpOnNestingAtTheDepthLimit) {
  const FormattedMessageText nested = plain("**__~~a~~__**");
  // Three nested pairs need a limit of 4. With 3 the scan returns an empty list, not the outer
  // pairs it had room for.
  MessageMarkerScanner shallow(nested, 3);
  EXPECT_TRUE(shallow.scan().isEmpty());
  EXPECT_TRUE(shallow.overflowed());

  MessageMarkerScanner enough(nested, 4);
  EXPECT_EQ(enough.scan().size(), 3);
  EXPECT_FALSE(enough.overflowed());

  // Same markers never nest, so real texts stay far below the default limit.
  MessageMarkerScanner deep(plain(QStringLiteral("**__~~||a||~~__** ").repeated(50)));
  // Four pairs in each of 50 repetitions give 200. Neighbours don't add depth, so the length of a
  // text alone does not reach the limit.
  EXPECT_EQ(deep.scan().size(), 200);
  EXPECT_FALSE(deep.overflowed());
}

// The order matters for "|| ||": parsing leaves a single space under a spoiler, which trimming
// then removes. Trimming first would find nothing at the edges and leave that space behind.
TEST(MessageMarkers, NormalizationParsesThenTrims) {
  const ParseCase cases[] = {
      {"surrounding whitespace goes after parsing", plain("  **hi**  \n"), FormattedMessageText("hi", {bold(0, 2)})},
      {"code keeps its spaces", plain(" ` a ` "), FormattedMessageText(" a ", {code(0, 3)})},
      {"only markers of whitespace", plain("|| ||"), FormattedMessageText::empty()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(normalizeMessageInput(c.input), c.expected);
  }
  const FormattedMessageText tidy = plain("already tidy");
  // Both steps have to pass the object through untouched for this to hold.
  EXPECT_TRUE(normalizeMessageInput(tidy).isSameObject(tidy));
}

}  // namespace
}  // namespace velmo::chats
