/*
 * Checks the path a message takes through the clipboard: a Delta is encoded to bytes and decoded
 * back, HTML is turned into a Delta and sanitised, and a paste picks one of the formats on offer.
 * The clipboard tests write to a fake clipboard and read it with readClipboardPaste, which yields
 * either a Delta or a plain QString. The HTML table adds a step and reads the sanitised Delta as
 * formatted text, so its expectations are text with entities rather than Delta operations.
 */
#include "editor_test_support.h"

#include "features/chats/presentation/editor/message_clipboard.h"
#include "features/chats/presentation/editor/message_paste.h"
#include "support/test_support.h"

namespace velmo::chats::editor::test {
namespace {

using namespace Qt::StringLiterals;

TEST(MessageClipboardTest, TheEditorFormatRoundTripsAndRefusesForeignBytes) {
  // The sample mixes inline attributes, a null attribute value, block attributes on text ending in
  // a newline, and an embed, so a codec that loses one of these shapes fails the comparison.
  const Delta part = Delta()
                         .insert("a", A{{"velmo-date-time", "1:date:x"}, {"bold", null}})
                         .insert("b\n", A{{"header", 2}, {"velmo-spoiler", true}})
                         .insertEmbed({{"image", "p.png"}});
  EXPECT_EQ(decodeClipboardDelta(encodeClipboardDelta(part)), part);
  // Four ways to be foreign: not JSON, JSON whose top level is a list, an operation that is a
  // retain instead of an insert, and an attribute whose value is a list. They must give nullopt,
  // not a partly read Delta.
  for (const QByteArray& bad : {QByteArray("not json"), QByteArray("[]"), QByteArray(R"({"ops":[{"retain":1}]})"),
                                QByteArray(R"({"ops":[{"insert":"a","attributes":{"x":[1]}}]})")}) {
    EXPECT_EQ(decodeClipboardDelta(bad), std::nullopt) << bad.toStdString();
  }
}

// U+FEFF at the start of a copied text is text (code keeps it), not a byte-order mark to drop.
TEST(MessageClipboardTest, TheEditorFormatKeepsALeadingZeroWidthNoBreakSpace) {
  const QString mark(QChar(0xFEFF));
  // Two marks in a row catch a decoder that drops or puts back just one of them.
  for (const QString& marks : {mark, mark + mark}) {
    SCOPED_TRACE(marks.size());
    // The mark leads in inserted text, attribute values, an attribute key, and the embed's key and
    // value, since a JSON reader can treat keys and values differently.
    const Delta part = Delta()
                           .insert(marks + u"let x;"_s, A{{"code", true}, {"link", marks + u"https://example.org"_s}})
                           .insert(marks, A{{marks + u"key"_s, marks}})
                           .insertEmbed({{marks + u"image"_s, marks + u"p.png"_s}});
    EXPECT_EQ(decodeClipboardDelta(encodeClipboardDelta(part)), part);
    // The same Delta also goes through the whole clipboard route, where a conversion between bytes
    // and text could drop the mark even if the codec alone keeps it.
    auto clipboard = std::make_shared<platform::FakeClipboard>();
    velmo::test::await(clipboard->setData(clipboardEntriesFor(part)));
    EXPECT_EQ(std::get<Delta>(velmo::test::await(readClipboardPaste(clipboard))), part);
  }
}

TEST(MessageClipboardTest, HtmlIsMappedOntoTheMessageVocabulary) {
  struct Case {
    const char* name;
    QString html;
    FormattedMessageText expected;
    bool formattingRemoved;
    bool rejected;
  };
  // Entity numbers are offset and length in the resulting text, newlines included. In "a\nb\nc"
  // the paragraph takes 0 and its newline 1, so the code block starts at 2 and covers the three
  // characters "b\nc".
  const std::vector<Case> cases = {
      {"inline styles", u"<b>bo</b><i>it</i><u>un</u><s>st</s>"_s,
       FormattedMessageText(u"boitunst"_s, {TextEntity(TextEntityType::bold, 0, 2), TextEntity(TextEntityType::italic, 2, 2),
                                            TextEntity(TextEntityType::underline, 4, 2),
                                            TextEntity(TextEntityType::strikethrough, 6, 2)}),
       false, false},
      {"link and fixed pitch", u"<a href=\"https://example.org\">go</a> <code>x</code>"_s,
       FormattedMessageText(u"go x"_s, {TextEntity::link(0, 2, u"https://example.org"_s), TextEntity(TextEntityType::code, 3, 1)}),
       false, false},
      {"preformatted block", u"<p>a</p><pre>b\nc</pre>"_s,
       FormattedMessageText(u"a\nb\nc"_s, {TextEntity::codeBlock(2, 3)}), false, false},
      {"block quote", u"<p>a</p><blockquote>q</blockquote>"_s,
       FormattedMessageText(u"a\nq"_s, {TextEntity::blockquote(2, 1)}), false, false},
      {"heading and colour are removed", u"<h1>T</h1><p><span style=\"color:#ff0000\">r</span></p>"_s,
       FormattedMessageText(u"T\nr"_s, {TextEntity(TextEntityType::bold, 0, 1)}), true, false},
      {"unsafe link is removed", u"<a href=\"javascript:alert(1)\">x</a>"_s, FormattedMessageText(u"x"_s), true, false},
      {"image refuses the paste", u"a<img src=\"p.png\">"_s, FormattedMessageText(), false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MessagePasteResult result = MessageDeltaPaste::sanitize(deltaFromHtml(c.html));
    EXPECT_EQ(result.rejected, c.rejected);
    // A rejected paste has no text to compare; the expected value in that row is just a filler.
    if (c.rejected) continue;
    EXPECT_EQ(result.formattingRemoved, c.formattingRemoved);
    Delta document = result.delta;
    // The reader is given a document that ends in a newline, while a pasted fragment may lack one.
    // Adding it only when missing avoids a second line end; the expected texts do not contain it.
    if (!document.plainText().endsWith(u'\n')) document.insert("\n");
    EXPECT_EQ(MessageDeltaReader::readDelta(document), c.expected) << debugString(result.delta).toStdString();
  }
}

TEST(MessageClipboardTest, PasteReadsTheBestFormatOnTheClipboard) {
  auto clipboard = std::make_shared<platform::FakeClipboard>();
  velmo::test::await(clipboard->setData(clipboardEntriesFor(Delta().insert("d", A{{"bold", true}}))));
  EXPECT_EQ(std::get<Delta>(velmo::test::await(readClipboardPaste(clipboard))), Delta().insert("d", A{{"bold", true}}));
  // Both formats carry the same letter, so the italic attribute is what proves that HTML won over
  // plain text.
  velmo::test::await(clipboard->setData({{"text/plain", "h"}, {"text/html", "<i>h</i>"}}));
  EXPECT_EQ(std::get<Delta>(velmo::test::await(readClipboardPaste(clipboard))), Delta().insert("h", A{{"italic", true}}));
  velmo::test::await(clipboard->setData({{"text/markdown", "**m**"}}));
  // Markdown is compared after sanitize, unlike the two reads above, which compare the pasted
  // Delta directly.
  EXPECT_EQ(MessageDeltaPaste::sanitize(std::get<Delta>(velmo::test::await(readClipboardPaste(clipboard)))).delta,
            Delta().insert("m", A{{"bold", true}}));
  velmo::test::await(clipboard->setText(u"plain"_s));
  // Text with no richer format arrives as the QString alternative; std::get throws if the variant
  // holds a Delta instead.
  EXPECT_EQ(std::get<QString>(velmo::test::await(readClipboardPaste(clipboard))), u"plain"_s);
}

}  // namespace
}  // namespace velmo::chats::editor::test
