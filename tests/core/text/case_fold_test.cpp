#include "core/text/case_fold.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

using namespace velmo::text;
using namespace Qt::StringLiterals;

namespace {

std::string printable(const QString& s) { return s.toStdString(); }

TEST(CaseFold, FoldsAsUnicodeCaseFoldingWithTheCapitalDottedIAsPlainI) {
  struct Case {
    QString text;
    QString folded;
  };
  for (const Case& c : {
           Case{u"İstanbul"_s, u"istanbul"_s},
           Case{u"ΟΔΟΣ"_s, u"οδοσ"_s},
           Case{u"οδος"_s, u"οδοσ"_s},  // final sigma folds with the others
           Case{u"ЁЛКА ёлка"_s, u"ёлка ёлка"_s},
           Case{u"\U00010400\U00010401"_s, u"\U00010428\U00010429"_s},  // Deseret, outside the basic plane
           Case{u"Straße ẞ"_s, u"strasse ss"_s},
           Case{u"ﬁle"_s, u"file"_s},
           Case{u"\u212A\u017F"_s, u"ks"_s},  // Kelvin sign, long s
           Case{u"Mixed ASCII"_s, u"mixed ascii"_s},
           Case{QString(), QString()},
       }) {
    EXPECT_EQ(foldCase(c.text), c.folded) << printable(c.text);
    EXPECT_EQ(FoldedText(c.text).folded(), c.folded) << printable(c.text);
  }
}

TEST(CaseFold, MatchesAreWholeCharactersInOffsetsOfTheOriginalText) {
  const QString sixtyDotted = QString(60, QChar(0x130));
  const QString sixtySharp = QString(60, QChar(0xDF));
  struct Case {
    QString text;
    QString needle;
    QList<TextRange> expected;
  };
  for (const Case& c : {
           Case{u"İstanbul ISTANBUL"_s, u"istanbul"_s, {{0, 8}, {9, 17}}},
           Case{u"ΟΔΟΣ οδος"_s, u"οδος"_s, {{0, 4}, {5, 9}}},
           Case{u"Ёж ёж"_s, u"ЁЖ"_s, {{0, 2}, {3, 5}}},
           Case{u"\U00010400\U00010401 \U00010428\U00010429"_s, u"\U00010428\U00010429"_s, {{0, 4}, {5, 9}}},
           // Characters that fold longer move every later offset in the folded text, not here.
           Case{u"Straße strasse"_s, u"SS"_s, {{4, 5}, {11, 13}}},
           Case{sixtySharp + u"match"_s, u"MATCH"_s, {{60, 65}}},
           Case{sixtyDotted + u"match"_s, u"match"_s, {{60, 65}}},
           // Part of a character's folding takes the whole character, and only once.
           Case{u"ßs"_s, u"s"_s, {{0, 1}, {1, 2}}},
           Case{u"ﬁx fix"_s, u"f"_s, {{0, 1}, {3, 4}}},
           Case{u"aaaa"_s, u"aa"_s, {{0, 2}, {2, 4}}},
           // A needle made of half a surrogate pair never cuts the pair.
           Case{u"x\U0001F600"_s, u"\xDE00"_s, {{1, 3}}},
           Case{u"text"_s, QString(), {}},
           Case{u"text"_s, u"xt!"_s, {}},
       }) {
    const QList<TextRange> found = findAllIgnoringCase(c.text, c.needle);
    EXPECT_EQ(found, c.expected) << printable(c.text) << " / " << printable(c.needle);
    const std::optional<TextRange> first = findIgnoringCase(c.text, c.needle);
    EXPECT_EQ(first.has_value(), !c.expected.isEmpty()) << printable(c.text);
    if (first && !c.expected.isEmpty()) EXPECT_EQ(*first, c.expected.front()) << printable(c.text);
    // Every range is a part of the text whose folding holds the folded needle.
    for (const TextRange& range : found) {
      EXPECT_TRUE(foldCase(c.text.mid(range.start, range.end - range.start)).contains(foldCase(c.needle)))
          << printable(c.text) << " at " << range.start;
    }
  }
}

TEST(CaseFold, FoldedOffsetsMapBackToTheCharactersTheyCameFrom) {
  // "a", "ß" (two folded units), "ﬃ" (three), "Σ" (one), a Deseret letter (two for two).
  const QString text = u"aßﬃΣ\U00010400z"_s;
  const FoldedText folded(text);
  ASSERT_EQ(folded.folded(), u"assffiσ\U00010428z"_s);
  EXPECT_EQ(folded.foldedOffset(0), 0);
  EXPECT_EQ(folded.foldedOffset(1), 1);
  EXPECT_EQ(folded.foldedOffset(2), 3);
  EXPECT_EQ(folded.foldedOffset(3), 6);
  EXPECT_EQ(folded.foldedOffset(4), 7);
  EXPECT_EQ(folded.foldedOffset(6), 9);
  EXPECT_EQ(folded.foldedOffset(7), 10);
  EXPECT_EQ(folded.originalRange(2, 2), (TextRange{1, 1}));
  EXPECT_EQ(folded.originalRange(2, 5), (TextRange{1, 3}));
  EXPECT_EQ(folded.originalRange(6, 10), (TextRange{3, 7}));
  EXPECT_EQ(folded.originalRange(8, 9), (TextRange{4, 6}));
  EXPECT_EQ(folded.originalRange(10, 10), (TextRange{7, 7}));
}

}  // namespace
