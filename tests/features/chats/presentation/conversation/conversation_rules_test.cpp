// The header's breakpoints and the search snippet's highlight.
#include "features/chats/presentation/conversation/conversation_layout.h"

#include <gtest/gtest.h>

namespace velmo::chats {
namespace {

TEST(ConversationRules, HeaderBreakpoints) {
  EXPECT_TRUE(ConversationLayout::searchBarOnly(true, 239));
  EXPECT_FALSE(ConversationLayout::searchBarOnly(true, 240));
  // Width 100 is below the limit of 240, yet the result is false: a narrow width counts only when
  // the first argument is true.
  EXPECT_FALSE(ConversationLayout::searchBarOnly(false, 100));
  EXPECT_TRUE(ConversationLayout::condensed(459));
  EXPECT_FALSE(ConversationLayout::condensed(460));

  struct Case {
    bool condensed;
    double width;
    bool desktop;
    double scale;
    bool calls;
  };
  // Calls need a width of 480 on desktop and 360 on a phone. Being condensed, or a desktop scale
  // of 1.4, hides them even at 2000, while 1.39 still shows them.
  const Case cases[] = {
      {false, 480, true, 1.0, true},  {false, 479, true, 1.0, false}, {false, 2000, true, 1.4, false},
      {false, 2000, true, 1.39, true}, {true, 2000, true, 1.0, false}, {false, 360, false, 1.0, true},
      {false, 359, false, 1.0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << (c.desktop ? " desktop" : " phone") << " scale " << c.scale);
    EXPECT_EQ(ConversationLayout::showsCalls(c.condensed, c.width, c.desktop, c.scale), c.calls);
  }
}

TEST(ConversationRules, SnippetHighlightIsCaseInsensitiveLeftToRight) {
  const ConversationRules rules;
  // The colour here must match the one passed to highlightSnippet in the loop below.
  const QString b = QStringLiteral("<b><font color=\"#f00\">");
  const QString e = QStringLiteral("</font></b>");
  struct Case {
    QString snippet;
    QString query;
    QString html;
  };
  // The query is trimmed, and matches keep the snippet's own case. Scanning resumes after each
  // match, so "aa" in "aaaa" gives two pairs, not three overlapping ones. An empty query only
  // escapes the text.
  const Case cases[] = {
      {"Hello hello", " HELLO ", b + "Hello" + e + " " + b + "hello" + e},
      {"aaaa", "aa", b + "aa" + e + b + "aa" + e},
      {"a < b", "", "a &lt; b"},
      {"Привет, ПРИВЕТ", "привет", b + "Привет" + e + ", " + b + "ПРИВЕТ" + e},
      {"x & y", "&", "x " + b + "&amp;" + e + " y"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.snippet.toStdString());
    EXPECT_EQ(rules.highlightSnippet(c.snippet, c.query, QStringLiteral("#f00")), c.html);
  }
}

}  // namespace
}  // namespace velmo::chats
