/*
 * Edits a draft through the editor and through the input controller's own methods, then checks the
 * published message, the selection and the flags raised on refused or cleaned input. InputFixture
 * joins a controller to a clipboard callback that a test can swap, and expectInStep() reads the
 * document afresh to compare it with the published value. A false from replaceText does not mean
 * that nothing happened: the controller may have refused the edit or carried it out itself, so the
 * tests look at the text as well. Message limits, grapheme deletion, keys and selection snapshots
 * are covered too.
 */
#include "features/chats/presentation/editor/editor_test_support.h"

#include <QTextBoundaryFinder>

#include "core/errors/errors.h"
#include "features/chats/presentation/editor/editing/message_format_commands.h"
#include "features/chats/presentation/editor/editing/message_input_controller.h"
#include "support/test_support.h"

#include <QKeyEvent>

namespace velmo::chats::editor::test {
namespace {

using namespace Qt::StringLiterals;

QCoro::Task<bool> notTaken() { co_return false; }

// The controller gets a lambda that looks up `callback` at each call, so a test may assign a new
// one after construction. The lambda holds `this`, so a fixture must stay where it was built.
struct InputFixture {
  explicit InputFixture(const FormattedMessageText& text = {})
      : input(text, [this]() -> QCoro::Task<bool> { return callback(); }) {}

  EditorController& editor() { return input.editor(); }
  // The editor's text and `published` must always agree.
  void expectInStep() {
    // Reads the whole document again instead of relying on what the controller keeps, so a
    // published value that was updated wrongly shows up here.
    EXPECT_EQ(MessageDeltaReader::read(*editor().document()), input.published());
  }

  // Declared before `input`, so it is ready before the controller is built and is destroyed after
  // it.
  std::function<QCoro::Task<bool>()> callback = notTaken;
  MessageInputController input;
};

QString letters(qsizetype count) { return QString(count, u'a'); }

TEST(MessageInputBudgetTest, LimitsOfTheDraftAndTheMessage) {
  struct Case {
    const char* name;
    QString text;
    qsizetype index;
    qsizetype length;
    QString replacement;
    MessageInputAllowance expected;
  };
  // One code point but two UTF-16 units. Index and length count units while the limits count code
  // points, so 3,999 of these end at index 7998.
  const QString emoji = u"\U0001F600"_s;
  // The message limit applies to the text after trimming and normalising: two markers, 3,999
  // letters and two markers are 4,003 characters typed but 3,999 sent. The draft limit counts the
  // raw text, so 15,999 + 2 is refused. A deletion passes even when the 16,000 characters left are
  // still far too many to send, or the user could never shorten the draft.
  const std::vector<Case> cases = {
      {"the 4,000th code point", letters(3999), 3999, 0, u"a"_s, MessageInputAllowance::allowed},
      {"the 4,001st code point", letters(4000), 4000, 0, u"a"_s, MessageInputAllowance::messageLengthExceeded},
      {"a space after 4,000 letters is trimmed away", letters(4000), 4000, 0, u" "_s, MessageInputAllowance::allowed},
      {"surrogate pairs count once", emoji.repeated(3999), 7998, 0, emoji, MessageInputAllowance::allowed},
      {"markers that normalise away", u"**"_s + letters(3999) + u"*"_s, 4001, 0, u"*"_s, MessageInputAllowance::allowed},
      {"a paste of 16,001 code points", QString(), 0, 0, letters(16001), MessageInputAllowance::draftSizeExceeded},
      {"a draft growing past 16,000", letters(15999), 0, 0, u"ab"_s, MessageInputAllowance::draftSizeExceeded},
      {"deleting in an over-long draft", letters(16000) + u"b"_s, 0, 1, QString(), MessageInputAllowance::allowed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A bare editor without an input controller: only the budget is asked, and no text gate acts
    // on the draft.
    EditorFixture f(plain(c.text));
    EXPECT_EQ(MessageInputBudget::assessReplacement(plain(c.text), f.controller, c.replacement, c.index, c.length),
              c.expected);
  }
}

TEST(MessageInputControllerTest, TextGateRefusesOverLimitEditsAndKeepsEverythingInStep) {
  InputFixture f(plain(letters(4000)));
  int pushes = 0;
  QObject::connect(&f.editor(), &EditorController::valuePushRequested, [&] { ++pushes; });
  EXPECT_FALSE(f.editor().replaceText(4000, 0, u"b"_s));
  EXPECT_TRUE(f.input.messageLengthExceeded());
  // The refused edit still asks for one push, although the document did not change.
  EXPECT_EQ(pushes, 1);
  EXPECT_EQ(f.input.published().text().size(), 4000);
  f.expectInStep();
  // A deletion is allowed and clears the flag.
  EXPECT_TRUE(f.editor().replaceText(0, 1, QString()));
  EXPECT_FALSE(f.input.messageLengthExceeded());
  f.expectInStep();
}

TEST(MessageInputControllerTest, TheFinalLineBreakIsNeverReplaced) {
  InputFixture f(plain(u"abc"_s));
  // The document is "abc\n", so the range from 2 to 4 covers "c" and the final break. The
  // controller replaces only the "c", keeps the break and puts the caret at 2 + 1 = 3.
  EXPECT_FALSE(f.editor().replaceText(2, 2, u"X"_s));  // reaches into the final "\n": applied by the controller
  EXPECT_EQ(f.editor().plainText(), u"abX\n"_s);
  EXPECT_EQ(f.editor().selection(), TextSelection::collapsed(3));
  EXPECT_EQ(f.input.published(), plain(u"abX"_s));
}

TEST(MessageInputControllerTest, RichPasteIsSanitisedAndPutsTheCaretAfterIt) {
  InputFixture f(plain(u"abcdef"_s));
  // Bold is a message format and stays, the colour is dropped and raises formattingRemoved. The
  // caret lands at 3 + 5 = 8. The editor returns false because the controller inserted the cleaned
  // text itself.
  EXPECT_FALSE(f.editor().replaceText(3, 0, Delta().insert("12345", A{{"bold", true}, {"color", "red"}})));
  EXPECT_EQ(f.input.published(), FormattedMessageText(u"abc12345def"_s, {TextEntity(TextEntityType::bold, 3, 5)}));
  EXPECT_EQ(f.editor().selection(), TextSelection::collapsed(8));
  EXPECT_TRUE(f.input.formattingRemoved());
  // A clean rich paste clears the flag; an image is refused and inserts nothing.
  EXPECT_FALSE(f.editor().replaceText(0, 0, Delta().insert("x")));
  EXPECT_FALSE(f.input.formattingRemoved());
  // The refusal covers the whole paste: the "y" next to the image is not inserted either, as the
  // text checked below shows.
  EXPECT_FALSE(f.editor().replaceText(0, 0, Delta().insert("y").insertEmbed({{"image", "p"}})));
  EXPECT_TRUE(f.input.pasteRejected());
  EXPECT_FALSE(f.editor().replaceText(0, 0, EmbedData{{{"image", "p"}}}));
  EXPECT_EQ(f.input.published().text(), u"xabc12345def"_s);
  // 16,001 code points are refused before anything else.
  EXPECT_FALSE(f.editor().replaceText(0, 0, Delta().insert(letters(16001), A{{"header", 1}})));
  EXPECT_TRUE(f.input.draftSizeExceeded());
  EXPECT_TRUE(f.input.pasteRejected());  // left as the last rich paste set it
  f.expectInStep();
}

// The hook answers false, leaving the paste to the editor, only if the callback took nothing and
// the text is unchanged. In that case the selection is put back as well, so that the ordinary
// paste replaces what the user had selected. After an edit in the meantime it answers true even
// though the callback returned false.
TEST(MessageInputControllerTest, ClipboardInterceptionGivesWayOnlyWhenNothingChanged) {
  struct Case {
    const char* name;
    bool taken;
    bool editMeanwhile;
    bool handled;
  };
  for (const Case& c : {Case{"not taken, unchanged", false, false, false}, Case{"taken", true, false, true},
                        Case{"edited meanwhile", false, true, true}}) {
    SCOPED_TRACE(c.name);
    InputFixture f(plain(u"abc"_s));
    f.editor().updateSelection({0, 2});
    f.callback = [&f, &c]() -> QCoro::Task<bool> {
      if (c.editMeanwhile) f.editor().replaceText(0, 0, u"z"_s);
      // Moves the caret in every case, so the untaken case can prove that {0, 2} was restored and
      // not merely left alone.
      f.editor().updateSelection(TextSelection::collapsed(1));
      co_return c.taken;
    };
    // The first call fetches the hook and the second starts its task. The callback refers to `f`
    // and `c`, which both outlive the wait.
    const bool handled = velmo::test::await(f.editor().pasteHook()());
    EXPECT_EQ(handled, c.handled);
    if (!c.handled) {
      EXPECT_EQ(f.editor().selection(), (TextSelection{0, 2}));
    }
  }
}

TEST(MessageInputControllerTest, ARejectedDocumentNeverStands) {
  // Collects the error report that the refused change makes, so that the test can count it.
  ScopedErrorCapture errors;
  InputFixture f(plain(u"ab"_s));
  f.editor().replaceText(2, 0, u"c"_s);
  // A change the editor takes but a message cannot carry: a line both code block and quote.
  f.editor().compose(Delta().retain(3).retain(1, A{{"code-block", true}, {"blockquote", true}}),
                     TextSelection::collapsed(1));
  EXPECT_EQ(f.input.published(), plain(u"abc"_s));
  EXPECT_EQ(f.editor().document()->toDelta(), Delta().insert("abc\n"));
  ASSERT_EQ(errors.reports().size(), 1u);
  f.expectInStep();
  // The history is as before the refused change.
  f.editor().undo();
  // One undo removes the typed "c". Had the refused change left a step of its own in the history,
  // this undo would have been spent on it.
  EXPECT_EQ(f.input.published(), plain(u"ab"_s));
  f.expectInStep();
}

TEST(MessageInputControllerTest, PublishedFollowsEveryEditOfALongDraft) {
  // Lines of plain and bold words, a quote of two lines and a code block of three in the middle.
  QString text;
  QList<TextEntity> entities;
  for (int line = 0; line < 40; ++line) {
    if (line > 0) text += u'\n';
    // The bold part is "with", at offsets 5 to 8 of the line. Each line has 20 characters and a
    // break, which gives the stride of 21 used below.
    entities << TextEntity(TextEntityType::bold, text.size() + 5, 4);
    text += u"line with bold words"_s;
  }
  const qsizetype quote = text.indexOf(u"line", 10 * 21);
  const qsizetype code = text.indexOf(u"line", 20 * 21);
  entities << TextEntity::blockquote(quote, 2 * 21 - 1) << TextEntity::codeBlock(code, 3 * 21 - 1, u"cpp"_s);
  InputFixture f(FormattedMessageText(text, entities));
  // The trace lives inside the lambda, so a mismatch is reported with the name of the step that
  // caused it.
  const auto step = [&f](const char* what) {
    SCOPED_TRACE(what);
    f.expectInStep();
  };
  f.input.insertText(u"x"_s, TextSelection::collapsed(7), false);
  step("typed inside a bold word");
  f.input.deletePrevious(TextSelection::collapsed(8), false);
  step("deleted it again");
  // The second code line starts at code + 21, so this splits it after "line". The new break is
  // then the character before code + 26, which the next deletion removes.
  f.input.insertText(u"\n"_s, TextSelection::collapsed(code + 25), false);
  step("split a line of the code block");
  f.input.deletePrevious(TextSelection::collapsed(code + 26), false);
  step("joined it again");
  // The caret stands at the start of the quote, so the character removed is the break that ends
  // the unquoted line before it.
  f.input.deletePrevious(TextSelection::collapsed(quote), false);
  step("joined the quote's first line to the line before");
  f.editor().updateSelection({quote - 30, quote + 30});
  MessageFormatCommands::toggle(f.editor(), keys::italic);
  step("italic across the quote's edge");
  MessageFormatCommands::toggleQuote(f.editor());
  step("the lines made a quote");
  f.editor().undo();
  step("undone");
  f.editor().redo();
  step("redone");
  f.input.replaceFormatted(plain(u"short\ndraft"_s), false);
  f.input.insertText(u"!"_s, TextSelection::collapsed(5), false);
  step("typed into a text given from outside");
}

TEST(MessageInputControllerTest, DeletePreviousRemovesAWholeGraphemeCluster) {
  const QString flag = u"\U0001F1FA\U0001F1E6"_s;  // two regional indicators, one flag
  InputFixture f(plain(u"a"_s + flag));
  // "a" is one unit and the flag four, so the caret at 5 is the end of the text, and a single
  // deletion must take all four units.
  f.input.deletePrevious(TextSelection::collapsed(5), false);
  EXPECT_EQ(f.input.published(), plain(u"a"_s));
  // With the caret at the start there is nothing before it, and the draft stays as it is.
  f.input.deletePrevious(TextSelection::collapsed(0), false);
  EXPECT_EQ(f.input.published(), plain(u"a"_s));

  // Only the end of the draft is segmented: characters longer than that end, and runs of flag
  // letters whose pairing starts far back, still go whole, exactly as segmenting everything would.
  const QString ri = u"\U0001F1FA"_s;
  // Three emoji held together by zero-width joiners, 8 UTF-16 units that must go in one deletion.
  const QString family = u"\U0001F469\u200D\U0001F469\u200D\U0001F467"_s;
  struct Case {
    const char* name;
    QString text;
  };
  // Flag letters pair up from the start of their run: of 81 the last stands alone, so only its two
  // units go and 161 of 163 remain. In the accent case the "e" and its 200 marks go together,
  // leaving the 100 letters before them.
  const Case cases[] = {
      {"forty flags", u"x"_s + flag.repeated(40)},
      {"a lone flag letter after forty flags", u"x"_s + ri.repeated(81)},
      {"a letter with two hundred accents", u"x"_s.repeated(100) + u"e"_s + u"\u0301"_s.repeated(200)},
      {"a family after a long text", u"y"_s.repeated(500) + family},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The reference result: the full text is segmented, and the boundary before its end says how
    // much should be left.
    QTextBoundaryFinder whole(QTextBoundaryFinder::Grapheme, c.text);
    whole.setPosition(c.text.size());
    const qsizetype expected = whole.toPreviousBoundary();
    InputFixture g(plain(c.text));
    g.input.deletePrevious(TextSelection::collapsed(c.text.size()), false);
    EXPECT_EQ(g.input.published().text(), c.text.left(expected));
  }
}

TEST(MessageInputControllerTest, KeysForSendingAndUnsupportedShortcuts) {
  InputFixture f;
  int sent = 0;
  const auto send = [&] { ++sent; };
  struct Case {
    int key;
    Qt::KeyboardModifiers modifiers;
    bool desktop;
    bool handled;
    int sends;
  };
  // `handled` false leaves the key to the editor, as with Shift+Enter on desktop or plain Enter
  // elsewhere. The shortcuts for unsupported formats are handled without sending, so the editor
  // never acts on them.
  const std::vector<Case> cases = {
      {Qt::Key_Return, Qt::NoModifier, true, true, 1},
      {Qt::Key_Return, Qt::ShiftModifier, true, false, 0},
      {Qt::Key_Return, Qt::NoModifier, false, false, 0},
      {Qt::Key_Return, Qt::ControlModifier, false, true, 1},
      {Qt::Key_5, Qt::ControlModifier, true, true, 0},
      {Qt::Key_G, Qt::ControlModifier, true, true, 0},
      {Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier, true, true, 0},
      {Qt::Key_L, Qt::ControlModifier, true, false, 0},
      {Qt::Key_A, Qt::NoModifier, true, false, 0},
  };
  for (const Case& c : cases) {
    sent = 0;
    const QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers);
    EXPECT_EQ(f.input.handleKey(event, c.desktop, send), c.handled) << c.key;
    EXPECT_EQ(sent, c.sends) << c.key;
  }
  // During a composition Enter is consumed and nothing is sent.
  f.editor().setComposingRange(0, 2);
  EXPECT_TRUE(f.input.isComposing());
  sent = 0;
  // The same key and modifiers send in the first case above; only the composing range makes the
  // difference.
  EXPECT_TRUE(f.input.handleKey(QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier), true, send));
  EXPECT_EQ(sent, 0);
}

TEST(MessageInputControllerTest, ReplaceFormattedSwapsTheDocumentOnlyForAnotherText) {
  InputFixture f(plain(u"abc"_s));
  f.editor().updateSelection(TextSelection::collapsed(1));
  f.editor().replaceText(0, 0, Delta().insert("x", A{{"color", "red"}}));
  ASSERT_TRUE(f.input.formattingRemoved());
  // Kept across the swap, so the old document can be compared with the new one and asked whether
  // it was closed.
  const auto document = f.editor().document();
  // Giving back the text already published must change nothing: the document and the raised flag
  // both stay.
  f.input.replaceFormatted(f.input.published(), false);
  EXPECT_EQ(f.editor().document(), document);
  EXPECT_TRUE(f.input.formattingRemoved());
  const FormattedMessageText next(u"new"_s, {TextEntity(TextEntityType::italic, 0, 3)});
  f.input.replaceFormatted(next, false);
  EXPECT_NE(f.editor().document(), document);
  EXPECT_TRUE(document->isClosed());
  EXPECT_EQ(f.input.published(), next);
  EXPECT_EQ(f.editor().selection(), TextSelection::collapsed(3));
  EXPECT_FALSE(f.input.formattingRemoved());
  f.expectInStep();
}

TEST(MessageSelectionSnapshotTest, RestoresOnlyWhenTheTextIsUnchanged) {
  InputFixture f(plain(u"abc"_s));
  f.editor().updateSelection({1, 3});
  const MessageSelectionSnapshot snapshot(f.editor());
  f.editor().updateSelection(TextSelection::collapsed(0));
  // Moving the selection does not make a snapshot stale; only a change of the text does.
  EXPECT_TRUE(snapshot.restore());
  EXPECT_EQ(f.editor().selection(), (TextSelection{1, 3}));
  f.editor().replaceText(0, 0, u"z"_s);
  EXPECT_FALSE(snapshot.restore());
  // The document is now "zabc\n", 5 long, and the last caret position is 4, before the final
  // break. A selection ending at 5 is not restored even though the text is unchanged.
  const MessageSelectionSnapshot atEnd(f.editor(), TextSelection{0, 5});  // end at the document length
  EXPECT_FALSE(atEnd.restore());
}

}  // namespace
}  // namespace velmo::chats::editor::test
