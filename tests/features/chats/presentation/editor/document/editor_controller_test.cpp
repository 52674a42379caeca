/*
 * Drives an EditorController through a fixture and compares its document, selection and revision
 * after each edit. The tests cover which style typed text takes, how long a chosen typing style
 * lasts, how edits are grouped into undo steps and how a gate refuses an edit. Undo grouping
 * depends on the fixture's clock, which the tests move by hand, so the order of clock moves and
 * edits matters.
 */
#include "features/chats/presentation/editor/editor_test_support.h"

namespace velmo::chats::editor::test {
namespace {

using namespace Qt::StringLiterals;

TEST(EditorControllerTest, DefaultEditRules) {
  const A bold{{"bold", true}};
  const A date{{"velmo-date-time", "1:date:x"}, {"italic", true}};
  const A quote{{"blockquote", true}};
  // The text is inserted at the caret and replaces nothing. The expected caret is at +
  // typed.size(), so it ends up behind the new text.
  struct Case {
    const char* name;
    Delta document;
    qsizetype at;
    QString typed;
    Delta expected;
  };
  const std::vector<Case> cases = {
      {"typed text inherits the character before it", Delta().insert("ab", bold).insert("\n"), 2, u"c"_s,
       Delta().insert("abc", bold).insert("\n")},
      {"at a line start it inherits the character after it", Delta().insert("x\n").insert("ab", bold).insert("\n"), 2, u"c"_s,
       Delta().insert("x\n").insert("cab", bold).insert("\n")},
      {"never the date key", Delta().insert("ab", date).insert("\n"), 2, u"c"_s,
       Delta().insert("ab", date).insert("c", A{{"italic", true}}).insert("\n")},
      {"unknown inline keys are inherited", Delta().insert("ab", A{{"font", "serif"}}).insert("\n"), 1, u"c"_s,
       Delta().insert("acb", A{{"font", "serif"}}).insert("\n")},
      {"a new line copies the line attributes", Delta().insert("ab").insert("\n", quote), 1, u"\n"_s,
       Delta().insert("a").insert("\n", quote).insert("b").insert("\n", quote)},
      {"line keys never reach the typed text", Delta().insert("a").insert("\n", quote), 1, u"b"_s,
       Delta().insert("ab").insert("\n", quote)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EditorFixture f(c.document, TextSelection::collapsed(c.at));
    EXPECT_TRUE(f.controller.replaceText(c.at, 0, c.typed));
    EXPECT_EQ(f.controller.document()->toDelta(), c.expected);
    EXPECT_EQ(f.controller.selection(), TextSelection::collapsed(c.at + c.typed.size()));
  }
}

TEST(EditorControllerTest, TypingStyleIsSettableForcibleAndForgottenWhenTheCaretMoves) {
  EditorFixture f(Delta().insert("ab", A{{"bold", true}}).insert("\n"), TextSelection::collapsed(2));
  // The typing style is laid over the inherited one: the character before position 2 gives bold,
  // the null takes it away, and italic is added.
  f.controller.setTypingStyle(A{{"bold", null}, {"italic", true}});
  EXPECT_EQ(f.controller.styleAt(2, 0), (A{{"italic", true}}));
  // Moving the caret drops the typing style. Without that, a style chosen at one place would be
  // applied to text typed at another.
  f.select(1);
  EXPECT_EQ(f.controller.typingStyle(), A());
  f.select(2);
  f.controller.forceTypingStyle(A{{"bold", null}});
  f.controller.replaceText(2, 0, u"c"_s);
  EXPECT_EQ(f.controller.document()->toDelta(), Delta().insert("ab", A{{"bold", true}}).insert("c\n"));
}

TEST(EditorControllerTest, UndoJoinsQuickChangesAndStartsANewStepWhenTold) {
  EditorFixture f(Delta().insert("\n"));
  f.controller.replaceText(0, 0, u"a"_s);
  // One millisecond short of the window, so the second edit still belongs to the first step.
  f.now += EditorController::kUndoJoinWindowMs - 1;
  f.controller.replaceText(1, 0, u"b"_s);  // joined
  f.pause();
  f.controller.replaceText(2, 0, u"c"_s);  // a step of its own
  // No time passes between "c" and "d", so the clock alone would join them; this call is what
  // separates them.
  f.controller.breakUndoGroup();
  f.controller.replaceText(3, 0, u"d"_s);  // told to start a new step
  // The first undo takes back "d", the second "c", and the third "a" and "b" together, which makes
  // three steps out of four edits.
  const std::vector<QString> steps = {u"abc\n"_s, u"ab\n"_s, u"\n"_s};
  for (const QString& text : steps) {
    f.controller.undo();
    EXPECT_EQ(f.controller.plainText(), text);
  }
  EXPECT_FALSE(f.controller.canUndo());
  f.controller.redo();
  // Redo brings back the whole joined step and also the caret that followed it, at 2.
  EXPECT_EQ(f.controller.plainText(), u"ab\n"_s);
  EXPECT_EQ(f.controller.selection(), TextSelection::collapsed(2));
}

TEST(EditorControllerTest, TheGateCanCancelAnEditAndARevisionTellsChangesFromSelections) {
  EditorFixture f(Delta().insert("ab\n"));
  std::vector<qsizetype> asked;
  f.controller.setReplaceTextGate([&](qsizetype index, qsizetype length, const ReplacementData&) {
    // Lets pure insertions through and refuses any edit that would replace existing characters.
    asked.push_back(index);
    return length == 0;
  });
  // The same document object is watched throughout, so its revision shows whether an edit reached
  // it: a refused edit and a moved selection leave the number alone.
  const auto document = f.controller.document();
  EXPECT_FALSE(f.controller.replaceText(0, 1, u"x"_s));
  EXPECT_EQ(f.controller.plainText(), u"ab\n"_s);
  EXPECT_EQ(document->revision(), 0);
  f.select(1);
  EXPECT_EQ(document->revision(), 0);
  EXPECT_TRUE(f.controller.replaceText(1, 0, u"x"_s));
  EXPECT_EQ(document->revision(), 1);
  // The gate is asked about the refused edit at 0 and the accepted one at 1, but not about the
  // selection change between them.
  EXPECT_EQ(asked, (std::vector<qsizetype>{0, 1}));
}

}  // namespace
}  // namespace velmo::chats::editor::test
