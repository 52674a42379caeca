/*
 * Checks what happens to a pasted delta and to edits that touch dates, spoilers and marked blocks.
 * Pasted content is first sanitised, which reports lost formatting or rejects the paste, and
 * normalising then gives its date atoms new ids. The edit tests load a message into a fixture,
 * call replace or replacePaste with the message as it stood before the edit, and read the document
 * back. A true result means the edit was made there, caret included; false means nothing changed
 * and the ordinary editor path has to do it.
 */
#include "features/chats/presentation/editor/editor_test_support.h"

#include "features/chats/presentation/editor/clipboard/message_paste.h"
#include "features/chats/presentation/editor/editing/message_format_commands.h"

namespace velmo::chats::editor::test {
namespace {

using namespace Qt::StringLiterals;

// Matches the seconds and format in the "86400:date:..." attributes below. The id after the second
// colon has no counterpart here, so expected entities compare equal whatever id an atom carries.
const MessageDateTime kPasteDate(86400, MessageDateFormat::date);

TEST(MessagePasteTest, SanitizeKeepsTheVocabularyAndReportsLosses) {
  const A quote{{"blockquote", true}};
  struct Case {
    const char* name;
    Delta pasted;
    FormattedMessageText expected;  // the sanitised delta read as a message (with a final "\n")
    // Set when the paste loses formatting it asked for. A null value asks for nothing, so {"bold",
    // null} leaves this false.
    bool formattingRemoved;
  };
  // Where two formats clash, one survives and the loss is reported: a code block beats a quote,
  // while a quote or bold beats a date. A date also needs a label that is not blank and stays on
  // one line. Equal neighbouring runs count as one label, so "1 J" and "an" give a single date at
  // 0 with length 5.
  const std::vector<Case> cases = {
      {"clean content", Delta().insert("ab", A{{"bold", true}}), FormattedMessageText(u"ab"_s, {TextEntity(TextEntityType::bold, 0, 2)}),
       false},
      {"heading, list and colour dropped", Delta().insert("ab", A{{"color", "red"}}).insert("\n", A{{"header", 1}}).insert("c").insert("\n", A{{"list", "bullet"}}),
       plain(u"ab\nc"_s), true},
      {"unsafe link dropped", Delta().insert("ab", A{{"link", "javascript:alert(1)"}}), plain(u"ab"_s), true},
      {"null of a known key is no loss", Delta().insert("ab", A{{"bold", null}}), plain(u"ab"_s), false},
      {"code block wins over quote", Delta().insert("a").insert("\n", A{{"code-block", true}, {"blockquote", true}}),
       FormattedMessageText(u"a"_s, {TextEntity::codeBlock(0, 1)}), true},
      {"collapsible flag without quote", Delta().insert("a").insert("\n", A{{"velmo-expandable-quote", true}}), plain(u"a"_s),
       true},
      {"language without code block", Delta().insert("a").insert("\n", A{{"velmo-code-language", "cpp"}}), plain(u"a"_s),
       true},
      {"date on a quoted line", Delta().insert("1 Jan", A{{"velmo-date-time", "86400:date:p"}}).insert("\n", quote),
       FormattedMessageText(u"1 Jan"_s, {TextEntity::blockquote(0, 5)}), true},
      {"bold date", Delta().insert("1 Jan", A{{"velmo-date-time", "86400:date:p"}, {"bold", true}}),
       FormattedMessageText(u"1 Jan"_s, {TextEntity(TextEntityType::bold, 0, 5)}), true},
      {"date over a line break", Delta().insert("1\nJan", A{{"velmo-date-time", "86400:date:p"}}), plain(u"1\nJan"_s), true},
      {"blank date label", Delta().insert("  ", A{{"velmo-date-time", "86400:date:p"}}), plain(u"  "_s), true},
      {"one label in two runs keeps one date",
       Delta().insert("1 J", A{{"velmo-date-time", "86400:date:p"}}).insert("an", A{{"velmo-date-time", "86400:date:p"}}),
       FormattedMessageText(u"1 Jan"_s, {TextEntity::dateTime(0, 5, kPasteDate)}), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MessagePasteResult result = MessageDeltaPaste::sanitize(c.pasted);
    // Losing formatting, even a refused link, does not reject the paste; its text still goes in.
    EXPECT_FALSE(result.rejected);
    EXPECT_EQ(result.formattingRemoved, c.formattingRemoved);
    Delta document = result.delta;
    // The reader is given a document that ends in a line break, which it leaves out of the message
    // text: "ab" becomes "ab\n" and reads as "ab". Cases that already end in a break must not get
    // a second one, or an empty line would appear.
    if (!document.plainText().endsWith(u'\n')) document.insert("\n");
    EXPECT_EQ(MessageDeltaReader::readDelta(document), c.expected);
  }
  // One embed rejects the whole paste, so the "a" before it is dropped too. The loss flag stays
  // false because rejection is reported separately.
  const MessagePasteResult image = MessageDeltaPaste::sanitize(Delta().insert("a").insertEmbed({{"image", "x"}}));
  EXPECT_TRUE(image.rejected);
  EXPECT_FALSE(image.formattingRemoved);
  EXPECT_TRUE(image.delta.isEmpty());
}

TEST(MessagePasteTest, NormalizeGivesEachPastedAtomOneFreshId) {
  const Delta pasted = Delta()
                           .insert("1 J", A{{"velmo-date-time", "86400:date:p"}})
                           .insert("an", A{{"velmo-date-time", "86400:date:p"}})
                           .insert(" ")
                           .insert("1 Jan", A{{"velmo-date-time", "86400:date:q"}});
  const MessageMetadataPasteResult result = MessagePasteMetadata::normalize(pasted);
  EXPECT_FALSE(result.datesRemoved);
  const auto& ops = result.delta.ops();
  ASSERT_EQ(ops.size(), 3);  // the two runs of one label now carry the same new atom and are joined
  // Op 1 is the space between the labels, so the two dates are ops 0 and 2.
  const QString first = ops[0].attributes.find(keys::dateTime)->toString();
  const QString second = ops[2].attributes.find(keys::dateTime)->toString();
  // Seconds and format survive and only the id is replaced. The second label has the same date and
  // text but came with id q, so it must get an id of its own.
  EXPECT_TRUE(first.startsWith(u"86400:date:edit_"_s));
  EXPECT_NE(first, second);
}

TEST(MessageMetadataEditTest, EditsAroundDatesAndSpoilers) {
  // The label covers offsets 3 to 8 and the spoiler below 3 to 9, end excluded. The cases probe
  // both edges as well as the inside.
  const FormattedMessageText dated(u"on 1 Jan ok"_s, {TextEntity::dateTime(3, 5, kPasteDate)});
  const FormattedMessageText spoiled(u"ab secret cd"_s, {TextEntity(TextEntityType::spoiler, 3, 6)});
  struct Case {
    const char* name;
    FormattedMessageText text;
    qsizetype index;
    qsizetype length;
    QString insert;
    bool applied;
    FormattedMessageText expected;  // when applied
  };
  // A label has two outer edges: 3 and 8 are outside it, while 5 is inside and turns the whole
  // label into plain text. A spoiler takes in its start but not its end, so typing at 3 grows it
  // from 6 to 7 characters and typing at 9 is declined.
  const std::vector<Case> cases = {
      {"typing inside a label dissolves it", dated, 5, 0, u"X"_s, true, plain(u"on 1 XJan ok"_s)},
      {"typing right before a label is left to the editor", dated, 3, 0, u"X"_s, false, {}},
      {"typing right after a label is left to the editor", dated, 8, 0, u"X"_s, false, {}},
      {"deleting one character of a label dissolves the rest", dated, 7, 1, QString(), true, plain(u"on 1 Ja ok"_s)},
      {"typing inside a spoiler stays in it", spoiled, 5, 0, u"X"_s, true,
       FormattedMessageText(u"ab seXcret cd"_s, {TextEntity(TextEntityType::spoiler, 3, 7)})},
      {"typing before a spoiler's first character joins it", spoiled, 3, 0, u"X"_s, true,
       FormattedMessageText(u"ab Xsecret cd"_s, {TextEntity(TextEntityType::spoiler, 3, 7)})},
      {"typing after a spoiler is left to the editor", spoiled, 9, 0, u"X"_s, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EditorFixture f(c.text, TextSelection::collapsed(c.index));
    const bool applied = MessageMetadataEdit::replace(f.controller, c.index, c.length, c.insert, c.text);
    EXPECT_EQ(applied, c.applied);
    if (c.applied) {
      EXPECT_EQ(f.read(), c.expected);
      // The caret lands after the inserted text; for the deletion nothing is inserted, so it stays
      // at 7.
      EXPECT_EQ(f.controller.selection(), TextSelection::collapsed(c.index + c.insert.size()));
    } else {
      EXPECT_EQ(f.read(), c.text);
    }
  }
}

TEST(MessageMetadataEditTest, ClearedTypingStyleDoesNotInheritTheSpoiler) {
  const FormattedMessageText spoiled(u"ab secret"_s, {TextEntity(TextEntityType::spoiler, 3, 6)});
  EditorFixture f(spoiled, TextSelection::collapsed(5));
  // With only a caret, this clears the style for the next typed text and leaves the existing
  // spoiler in place. The edit must respect that choice and decline, although offset 5 is inside
  // the spoiler.
  MessageFormatCommands::clearFormatting(f.controller);
  EXPECT_FALSE(MessageMetadataEdit::replace(f.controller, 5, 0, u"X"_s, spoiled));
  f.controller.replaceText(5, 0, u"X"_s);
  // The plain X at 5 splits the spoiler into "se" at 3 and "cret" at 6.
  EXPECT_EQ(f.read(), FormattedMessageText(u"ab seXcret"_s, {TextEntity(TextEntityType::spoiler, 3, 2),
                                                               TextEntity(TextEntityType::spoiler, 6, 4)}));
}

TEST(MessageMetadataEditTest, EnterOnAnEmptyLastLineEndsOnlyMarkedBlocks) {
  // The two styles differ only in the language, which decides whether Enter is handled here or
  // declined.
  const A cpp{{"code-block", true}, {"velmo-code-language", "cpp"}};
  const A code{{"code-block", true}};
  struct Case {
    const char* name;
    Delta document;
    qsizetype caret;
    bool applied;
  };
  const std::vector<Case> cases = {
      {"last empty line of a block with a language", Delta().insert("a").insert("\n", cpp).insert("\n", cpp), 2, true},
      {"empty middle line of that block", Delta().insert("a").insert("\n", cpp).insert("\n", cpp).insert("b").insert("\n", cpp),
       2, false},
      {"block without a language", Delta().insert("a").insert("\n", code).insert("\n", code), 2, false},
      {"last empty line of a collapsible quote",
       Delta().insert("a").insert("\n", A{{"blockquote", true}, {"velmo-expandable-quote", true}}).insert(
           "\n", A{{"blockquote", true}, {"velmo-expandable-quote", true}}),
       2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EditorFixture f(c.document, TextSelection::collapsed(c.caret));
    const FormattedMessageText before = f.read();
    EXPECT_EQ(MessageMetadataEdit::replace(f.controller, c.caret, 0, u"\n"_s, before), c.applied);
    if (c.applied) {
      EXPECT_EQ(f.controller.plainText(), before.text() + u"\n"_s);  // no line added
      // Enter is used up by clearing the block from the break at the caret. In "a\n\n" that is the
      // break at offset 2, so the empty line leaves the block while the line with "a" is not
      // touched.
      EXPECT_EQ(f.controller.document()->attributesAt(c.caret), A());
      EXPECT_EQ(f.controller.selection(), TextSelection::collapsed(c.caret));
    }
  }
}

TEST(MessageMetadataEditTest, PastedDatesMakeTouchedQuotedLinesPlain) {
  const FormattedMessageText quoted(u"ab\ncd\nef"_s, {TextEntity::blockquote(0, 8)});
  // The selection from 1 to 4 holds "b", the line break and "c", so the paste joins the first two
  // quoted lines.
  EditorFixture f(quoted, {1, 4});
  const Delta pasted = MessagePasteMetadata::normalize(Delta().insert("1 Jan", A{{"velmo-date-time", "86400:date:x"}})).delta;
  EXPECT_TRUE(MessageMetadataEdit::replacePaste(f.controller, 1, 3, pasted, quoted));
  // The joined line holds a date and therefore loses its quote. The untouched line "ef" now starts
  // at 8 and keeps its own, and the caret sits at 1 + 5 = 6, right after the label.
  EXPECT_EQ(f.read(), FormattedMessageText(u"a1 Jand\nef"_s, {TextEntity::dateTime(1, 5, kPasteDate), TextEntity::blockquote(8, 2)}));
  EXPECT_EQ(f.controller.selection(), TextSelection::collapsed(6));
  // Without dates on either side the editor pastes by itself.
  EXPECT_FALSE(MessageMetadataEdit::replacePaste(f.controller, 0, 0, Delta().insert("x"), f.read()));
}

}  // namespace
}  // namespace velmo::chats::editor::test
