/*
 * Checks the algebra of Delta values: how they are built, composed, inverted and used to move
 * positions. Most tests are tables that run a document and a change through compose. The same pair
 * then goes through composeInPlace or invert, so that the different routes to one result are held
 * against each other. EditorDocument, which keeps its text up to date while it composes, is
 * compared with the text gathered from its delta.
 */
#include "features/chats/presentation/editor/editor_test_support.h"

namespace velmo::chats::editor::test {
namespace {

TEST(DeltaTest, BuildingJoinsNeighboursAndDropsEmptyOperations) {
  Delta delta;
  // "ab" and "c" have equal attributes and join into "abc". The empty insert leaves no run behind
  // although it is bold, and the bold "d" stays apart because its attributes differ from those of
  // "abc".
  delta.insert("ab").insert("c").insert("", A{{"bold", true}}).retain(0).insert("d", A{{"bold", true}});
  EXPECT_EQ(delta, Delta().insert("abc").insert("d", A{{"bold", true}}));
  // An insert after a delete is placed before it.
  EXPECT_EQ(Delta().retain(1).remove(2).insert("x"), Delta().retain(1).insert("x").remove(2));
}

TEST(DeltaTest, AttributeMapsTellNullFromAbsentAndKeepOrder) {
  const A withNull{{"italic", null}, {"bold", true}};
  const A absent{{"bold", true}};
  EXPECT_FALSE(withNull == absent);
  EXPECT_EQ(withNull.keys(), (std::vector<QString>{"italic", "bold"}));
  // A retain's null removes the key from an insert and is not kept there; on a retain it is kept.
  EXPECT_EQ(composeAttributes(A{{"italic", true}}, withNull, false), absent);
  // The last argument decides what a null does: with true, italic stays in the result as null, so
  // that a later compose can still remove the key from the text.
  EXPECT_EQ(composeAttributes(A{{"italic", true}}, withNull, true), withNull);
}

TEST(DeltaTest, ComposeInvertAndTransformFollowTheDocument) {
  struct Case {
    const char* name;
    Delta document;
    Delta change;
    Delta expected;
  };
  const A bold{{"bold", true}};
  const std::vector<Case> cases = {
      {"insert in the middle", Delta().insert("hello\n"), Delta().retain(2).insert("XY"), Delta().insert("heXYllo\n")},
      {"delete", Delta().insert("hello\n"), Delta().retain(1).remove(3), Delta().insert("ho\n")},
      {"format a range", Delta().insert("hello\n"), Delta().retain(1).retain(2, bold),
       Delta().insert("h").insert("el", bold).insert("lo\n")},
      {"null removes a key", Delta().insert("ab", bold).insert("\n"), Delta().retain(1, A{{"bold", null}}),
       Delta().insert("a").insert("b", bold).insert("\n")},
      {"unknown keys survive", Delta().insert("ab", A{{"header", 1}}).insert("\n"), Delta().retain(1).insert("z"),
       Delta().insert("a", A{{"header", 1}}).insert("z").insert("b", A{{"header", 1}}).insert("\n")},
      {"replace with an embed", Delta().insert("ab\n"), Delta().retain(1).remove(1).insertEmbed({{"image", "x"}}),
       Delta().insert("a").insertEmbed({{"image", "x"}}).insert("\n")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Delta next = c.document.compose(c.change);
    EXPECT_EQ(next, c.expected);
    // The in-place form gets a copy, because the inversion below needs the document as it was
    // before the change.
    Delta inPlace = c.document;
    EXPECT_EQ(inPlace.composeInPlace(c.change), c.expected);
    // Inverting the change and applying it gives the document back.
    EXPECT_EQ(next.compose(c.change.invert(c.document)), c.document);
  }
}

// A change rewrites only the runs it reaches; the result must be the document that composing the
// whole of it gives, including runs that join once what separated them is gone.
TEST(DeltaTest, ComposingInPlaceGivesTheSameDocument) {
  const A bold{{"bold", true}};
  const A italic{{"italic", true}};
  // The runs start at 0, 3, 6, 9 and 12, and the line break is at 15, so the length is 16. The
  // changes below are aimed by these numbers: retain(14).remove(1) takes the last "e", and
  // retain(20) reaches past the end.
  const Delta document = Delta().insert("aaa").insert("bbb", bold).insert("ccc").insert("ddd", italic).insert("eee\n");
  struct Case {
    const char* name;
    Delta change;
  };
  const std::vector<Case> cases = {
      {"insert at the start", Delta().insert("x")},
      {"insert at a run boundary", Delta().retain(3).insert("x")},
      {"insert inside a run with its style", Delta().retain(4).insert("x", bold)},
      {"delete the run between two equal ones (they join)", Delta().retain(3).remove(3)},
      {"delete across three runs", Delta().retain(2).remove(8)},
      {"delete the last character before the line break", Delta().retain(14).remove(1)},
      {"format across runs", Delta().retain(1).retain(9, bold)},
      {"remove a style so runs join", Delta().retain(3).retain(3, A{{"bold", null}})},
      {"two edits far apart", Delta().retain(1).remove(1).retain(10).insert("yy")},
      {"a retain past the end", Delta().retain(20, bold)},
      {"nothing but a retain", Delta().retain(5)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Delta inPlace = document;
    inPlace.composeInPlace(c.change);
    EXPECT_EQ(inPlace, document.compose(c.change)) << debugString(inPlace).toStdString();
    // The document's text follows the change without being gathered again.
    EditorDocument edited{Delta(document)};
    // Composing through EditorDocument updates its stored text as well as its runs; a wrong splice
    // would show up as a difference from the delta's own text.
    edited.compose(c.change);
    EXPECT_EQ(edited.plainText(), edited.toDelta().plainText());
  }
}

TEST(DeltaTest, TransformPositionMovesAroundChanges) {
  // Old positions 2 to 4 move right by 3, and the old characters 5 and 6 are deleted. Index 6 lies
  // inside the deletion and falls to its start, 5 + 3 = 8; index 9 becomes 9 + 3 - 2 = 10. At
  // index 2, where the insert happens, priority true keeps the position before the new text and
  // false moves it behind, to 5.
  const Delta change = Delta().retain(2).insert("abc").retain(3).remove(2);
  struct Case {
    qsizetype index;
    bool priority;
    qsizetype expected;
  };
  for (const Case& c : {Case{0, false, 0}, Case{2, false, 5}, Case{2, true, 2}, Case{4, false, 7},
                        Case{6, false, 8}, Case{7, false, 8}, Case{9, false, 10}}) {
    EXPECT_EQ(change.transformPosition(c.index, c.priority), c.expected) << c.index << " " << c.priority;
  }
}

TEST(DeltaTest, ComposingTwoChangesEqualsApplyingThemInTurn) {
  const Delta document = Delta().insert("one two three\n");
  const Delta first = Delta().retain(4).remove(4).insert("2", A{{"bold", true}});
  // After the first change the text is "one 2three\n", so the italic range 2 to 5 covers kept text
  // as well as the "2" just inserted. The composed change must therefore put italic both on a
  // retain and on the bold insert.
  const Delta second = Delta().retain(2).retain(3, A{{"italic", true}}).insert("!");
  EXPECT_EQ(document.compose(first).compose(second), document.compose(first.compose(second)));
}

}  // namespace
}  // namespace velmo::chats::editor::test
