/*
 * Pins the text helpers on strings where UTF-16 units, code points and visible characters
 * disagree. The inputs are built from char16_t literals, so the surrogate halves and invisible
 * characters are spelled out exactly. One whitespace set underlies the trimming and blank checks,
 * and pair handling matters for boundaries, counts and initials alike.
 */
#include "core/text/text.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

using namespace velmo::text;

namespace {

QString u(const char16_t* s) { return QString::fromUtf16(s); }

}  // namespace

TEST(Text, WhitespaceSetIncludesNelAndBomButNotZeroWidthSpace) {
  for (char32_t c : {0x09u, 0x0Du, 0x20u, 0x85u, 0xA0u, 0x1680u, 0x2000u, 0x200Au, 0x2028u, 0x2029u,
                     0x202Fu, 0x205Fu, 0x3000u, 0xFEFFu}) {
    EXPECT_TRUE(isWhitespace(c)) << std::hex << uint32_t(c);
  }
  // 0x08 and 0x0E sit just outside the run from tab (0x09) to carriage return (0x0D), so a range
  // one too wide fails here.
  for (char32_t c : {0x08u, 0x0Eu, 0x200Bu, 0x180Eu, 0x41u}) {
    EXPECT_FALSE(isWhitespace(c)) << std::hex << uint32_t(c);
  }
}

TEST(Text, Utf16BoundariesNeverSplitSurrogatePairs) {
  const QString s = u(u"a\U0001F600b");  // a, high, low, b
  ASSERT_EQ(s.size(), 4);
  EXPECT_TRUE(isUtf16Boundary(s, 0));
  EXPECT_TRUE(isUtf16Boundary(s, 1));
  EXPECT_FALSE(isUtf16Boundary(s, 2));
  EXPECT_TRUE(isUtf16Boundary(s, 3));
  EXPECT_TRUE(isUtf16Boundary(s, 4));
  EXPECT_FALSE(isUtf16Boundary(s, 5));
  EXPECT_FALSE(isUtf16Boundary(s, -1));
  // Index 2 lies between the halves of the pair, so floor steps back to 1 and ceil on to 3. An
  // index past the end is clamped to the size, 4.
  EXPECT_EQ(floorBoundary(s, 2), 1);
  EXPECT_EQ(ceilBoundary(s, 2), 3);
  EXPECT_EQ(floorBoundary(s, 99), 4);
}

TEST(Text, CodePointsCountPairsOnceAndLoneSurrogatesOnce) {
  EXPECT_EQ(codePointCount(u(u"a\U0001F600b")), 3);
  QString lone;
  // A high surrogate with no low one after it counts as one code point and must not swallow the x.
  lone.append(QChar(0xD800));
  lone.append(QLatin1Char('x'));
  EXPECT_EQ(codePointCount(lone), 2);
  EXPECT_EQ(codePointCount(QString()), 0);
}

TEST(Text, TrimmingUsesTheWholeWhitespaceSet) {
  struct Case {
    QString in;
    QString out;
  } cases[] = {
      {u(u"  word  "), u(u"word")},
      {u(u"\uFEFF\u0085x\u3000"), u(u"x")},
      {u(u" \t\n"), QString()},
      {u(u"\u200Bx"), u(u"\u200Bx")},
      {QString(), QString()},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(trimmed(c.in), c.out) << c.in.toStdString();
  }
  EXPECT_TRUE(isBlank(u(u"\uFEFF \u2028")));
  EXPECT_FALSE(isBlank(u(u" . ")));
}

TEST(Text, InitialsTakeFirstCodePointsOfTheFirstTwoWords) {
  struct Case {
    QString name;
    QString expected;
  } cases[] = {
      {u(u"anna petrova"), u(u"AP")},
      {u(u"   anna    petrova  "), u(u"AP")},
      {u(u"anna"), u(u"A")},
      {u(u"anna maria petrova"), u(u"AM")},
      {QString(), QString()},
      {u(u"   "), QString()},
      {u(u"\U0001D49Cbc def"), u(u"\U0001D49CD")},
  };
  // The U+1D49C row needs two UTF-16 units for one initial; taking a single unit would leave half
  // a pair.
  for (const auto& c : cases) {
    EXPECT_EQ(initials(c.name), c.expected) << c.name.toStdString();
  }
}
