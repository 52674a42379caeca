#include "features/chats/presentation/message_text/message_content_projection.h"
#include "features/chats/presentation/message_text/message_search_highlight.h"
#include "features/chats/presentation/message_text/message_text_segments.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace velmo::chats {
namespace {

const MessageDateFormatter kDates = [](const MessageDateTime& date) {
  return u"D"_s + QString::number(date.unixSeconds());
};

MessageContentProjection project(const FormattedMessageText& text, const QSet<QString>& expanded = {},
                                 const QSet<QString>& revealed = {}) {
  return projectMessageContent(text, expanded, kDates, revealed);
}

QString lines(int count, int width = 3) {
  QStringList out;
  for (int i = 0; i < count; ++i) out << QString(width, QChar(u'a' + i));
  return out.join(u'\n');
}

TEST(MessageContentProjection, PlainAndEmptyTexts) {
  const MessageContentProjection plain = project(FormattedMessageText(u"hello"_s));
  ASSERT_EQ(plain.blocks().size(), 1);
  EXPECT_EQ(plain.blocks()[0].kind, MessageContentBlockKind::text);
  EXPECT_EQ(plain.blocks()[0].text.text(), u"hello"_s);
  EXPECT_EQ(plain.runs(), (QList<MessageDisplayRun>{{0, 5, 0, 5, false, false}}));
  EXPECT_TRUE(plain.spoilers().isEmpty());

  const MessageContentProjection empty = project(FormattedMessageText());
  EXPECT_TRUE(empty.runs().isEmpty());
  EXPECT_TRUE(empty.blocks().isEmpty());
}

TEST(MessageContentProjection, CollapsedQuotesShowThreeLinesOr160Characters) {
  struct Case {
    const char* name;
    QString quote;
    QString shown;
  };
  const QString ellipsis(QChar(0x2026));
  const QString long160(160, u'x');
  // A surrogate pair counts as one character: 159 letters and one emoji fit.
  const QString withPair = QString(159, u'y') + u"\U0001F600"_s;
  for (const Case& c : {
           Case{"three lines fit", lines(3), lines(3)},
           Case{"a fourth line is cut at the third newline", lines(4), lines(3) + ellipsis},
           Case{"160 characters fit", long160, long160},
           Case{"161 characters show 160", long160 + u'x', long160 + ellipsis},
           Case{"a pair counts once", withPair, withPair},
           Case{"one more after the pair", withPair + u'z', withPair + ellipsis},
       }) {
    const FormattedMessageText text(c.quote, {TextEntity::blockquote(0, c.quote.size(), true)});
    const MessageContentProjection collapsed = project(text);
    EXPECT_EQ(collapsed.display().text(), c.shown) << c.name;
    ASSERT_EQ(collapsed.blocks().size(), 1) << c.name;
    EXPECT_EQ(collapsed.blocks()[0].kind, MessageContentBlockKind::quote);
    EXPECT_TRUE(collapsed.blocks()[0].expandable);
    // Expanded, the quote shows whole.
    const QString key = messageEntityKey(text.entities()[0]);
    const MessageContentProjection expanded = project(text, {key});
    EXPECT_EQ(expanded.display().text(), c.quote) << c.name;
    EXPECT_TRUE(expanded.blocks()[0].expanded);
  }
}

TEST(MessageContentProjection, SpoilersAndDatesAgainstACollapsedTail) {
  const QString bullets = kSpoilerMask;
  const QString ellipsis(QChar(0x2026));
  const QString quote = lines(5);  // "aaa\nbbb\nccc\nddd\neee": the tail starts at 11
  const TextEntity quoteEntity = TextEntity::blockquote(0, quote.size(), true);
  {
    // A spoiler from "cc" of the third line into the fourth keeps its mask only before the cut.
    const FormattedMessageText text(quote, {quoteEntity, TextEntity(TextEntityType::spoiler, 9, 5)});
    const MessageContentProjection p = project(text);
    EXPECT_EQ(p.display().text(), u"aaa\nbbb\nc"_s + bullets + ellipsis);
    EXPECT_EQ(p.spoilers().value(9), u"spoiler:9:5"_s);
    ASSERT_EQ(p.display().entities().size(), 1);
    EXPECT_EQ(p.display().entities()[0], TextEntity(TextEntityType::spoiler, 9, 6));
  }
  {
    // Inside the tail: no mask at all. (A date atom cannot sit in a quote or a spoiler: dates
    // overlap no other formatting, so hidden text never holds one.)
    const FormattedMessageText text(quote, {quoteEntity, TextEntity(TextEntityType::spoiler, 12, 2)});
    const MessageContentProjection p = project(text);
    EXPECT_EQ(p.display().text(), lines(3) + ellipsis);
    EXPECT_TRUE(p.spoilers().isEmpty());
    EXPECT_TRUE(p.display().entities().isEmpty());
  }
  {
    // Outside hidden text a date is formatted and keeps its entity over the new text.
    const FormattedMessageText text(u"at 12:00 ok"_s,
                                    {TextEntity::dateTime(3, 5, MessageDateTime(60, MessageDateFormat::time))});
    const MessageContentProjection p = project(text);
    EXPECT_EQ(p.display().text(), u"at D60 ok"_s);
    ASSERT_EQ(p.display().entities().size(), 1);
    EXPECT_EQ(p.display().entities()[0].offset(), 3);
    EXPECT_EQ(p.display().entities()[0].length(), 3);
  }
}

TEST(MessageContentProjection, OffsetMappingBothWays) {
  // "ab" + mask(for "cdefghij") + "kl"; the mask is 6 units for 8 source units.
  const FormattedMessageText text(u"abcdefghijkl"_s, {TextEntity(TextEntityType::spoiler, 2, 8)});
  const MessageContentProjection p = project(text);
  EXPECT_EQ(p.display().text(), u"ab"_s + kSpoilerMask + u"kl"_s);
  struct Case {
    qsizetype source;
    bool preferEnd;
    qsizetype display;
  };
  for (const Case& c : {Case{0, false, 0}, Case{1, false, 1}, Case{2, false, 2}, Case{5, false, 2}, Case{5, true, 8},
                        Case{10, false, 8}, Case{11, false, 9}, Case{12, true, 10}, Case{99, false, 10}}) {
    EXPECT_EQ(displayOffsetForSource(p.runs(), c.source, c.preferEnd), c.display) << c.source;
  }
  struct Back {
    qsizetype display;
    bool preferEnd;
    qsizetype source;
  };
  // Inside the mask a display offset maps to one end of the hidden source range.
  for (const Back& c : {Back{1, false, 1}, Back{4, false, 2}, Back{4, true, 10}, Back{8, false, 10},
                        Back{9, false, 11}, Back{99, false, 12}}) {
    EXPECT_EQ(p.sourceOffset(c.display, c.preferEnd), c.source) << c.display;
  }
}

TEST(MessageContentProjection, SelectionsCarrySourceOnlyWithoutHiddenText) {
  const FormattedMessageText text(u"bold then secret end"_s,
                                  {TextEntity(TextEntityType::bold, 0, 4), TextEntity(TextEntityType::spoiler, 10, 6)});
  const MessageContentProjection p = project(text);
  EXPECT_FALSE(p.selection(3, 3));

  const auto plain = p.selection(2, 7);
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->text, u"ld th"_s);
  ASSERT_TRUE(plain->source);
  EXPECT_EQ(plain->sourceOffset, 2);
  EXPECT_EQ(plain->source->entities(), (QList<TextEntity>{TextEntity(TextEntityType::bold, 0, 2)}));

  // Across the mask: the text as shown, nothing of the source.
  const auto masked = p.selection(5, 14);
  ASSERT_TRUE(masked);
  EXPECT_EQ(masked->text, u"then "_s + kSpoilerMask.left(4));
  EXPECT_FALSE(masked->source);
  EXPECT_FALSE(masked->sourceOffset);

  // Bounds are clamped; a reversed range is empty at the start.
  const auto clamped = p.selection(-5, 1000);
  ASSERT_TRUE(clamped);
  EXPECT_EQ(clamped->text, p.display().text());
}

TEST(MessageContentProjection, BlocksCutOneNewlineAtEachInnerBoundary) {
  // Two code blocks split by one newline give two blocks and nothing between them.
  const FormattedMessageText twoCode(u"int a;\nint b;"_s,
                                     {TextEntity::codeBlock(0, 6, u"cpp"_s), TextEntity::codeBlock(7, 6)});
  // Consecutive code lines of one style merge on validation unless their metadata differ.
  const MessageContentProjection p = project(twoCode);
  ASSERT_EQ(p.blocks().size(), 2);
  EXPECT_EQ(p.blocks()[0].text.text(), u"int a;"_s);
  EXPECT_EQ(p.blocks()[0].language, u"cpp"_s);
  EXPECT_EQ(p.blocks()[1].text.text(), u"int b;"_s);
  EXPECT_EQ(p.blocks()[1].displayStart, 7);

  const FormattedMessageText mixed(u"intro\nquoted\n\nafter"_s, {TextEntity::blockquote(6, 6)});
  const MessageContentProjection m = project(mixed);
  QStringList shown;
  for (const MessageContentBlock& block : m.blocks()) shown << block.text.text();
  EXPECT_EQ(shown, (QStringList{u"intro"_s, u"quoted"_s, u"\nafter"_s}));
  EXPECT_EQ(m.blocks()[1].kind, MessageContentBlockKind::quote);
  EXPECT_EQ(m.blocks()[1].entityKey, u"blockquote:6:6"_s);
}

TEST(MessageContentProjection, LinksInCodeBlocksButNotInInlineCode) {
  const FormattedMessageText text(u"https://a.io\n`https://b.io`"_s,
                                  {TextEntity::codeBlock(0, 12), TextEntity(TextEntityType::code, 13, 14)});
  const MessageContentProjection p = project(text);
  ASSERT_EQ(p.blocks().size(), 2);
  const QList<MessageTextSegment> code = buildMessageTextSegments(p.blocks()[0].text);
  ASSERT_EQ(code.size(), 1);
  EXPECT_EQ(code[0].link, QUrl(u"https://a.io"_s));
  for (const MessageTextSegment& segment : buildMessageTextSegments(p.blocks()[1].text)) {
    EXPECT_FALSE(segment.link);
  }
}

TEST(MessageSearchMatches, FoldKeepsOffsetsOnTheMatchedCharacters) {
  struct Case {
    QString text;
    QString query;
    QList<TextRange> expected;
  };
  for (const Case& c : {
           // "İ" folds to one unit, so the match after it stays on "stan".
           Case{u"İstanbul stan"_s, u"STAN"_s, {{1, 5}, {9, 13}}},
           Case{u"İİ ii"_s, u"i"_s, {{0, 1}, {1, 2}, {3, 4}, {4, 5}}},
           Case{u"aaaa"_s, u"aa"_s, {{0, 2}, {2, 4}}},
           Case{u"Привет ПРИВЕТ"_s, u"  привет "_s, {{0, 6}, {7, 13}}},
           Case{u"\U0001D400x"_s, u"X"_s, {{2, 3}}},
           Case{u"text"_s, u"   "_s, {}},
       }) {
    EXPECT_EQ(messageSearchMatches(c.text, c.query), c.expected) << c.text.toStdString();
  }
}

}  // namespace
}  // namespace velmo::chats
