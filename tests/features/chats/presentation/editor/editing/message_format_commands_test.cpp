/*
 * Runs the formatting commands on small messages and compares the formatted text read back from
 * the editor. The table of range cases sends each command through a helper that also undoes and
 * redoes it, so the result and the single undo step are checked together. The later tests cover a
 * caret without a range, rejected arguments, and the way from a key press through the resolved
 * shortcut to a command or a dialog. The last one checks the range rules directly: widening over
 * date labels and leaving out a line that a selection merely touches.
 */
#include "features/chats/presentation/editor/editor_test_support.h"

#include "core/errors/errors.h"
#include "features/chats/presentation/editor/editing/message_format_commands.h"
#include "features/chats/presentation/editor/editing/message_format_ranges.h"

#include <QKeyEvent>

namespace velmo::chats::editor::test {
namespace {

using namespace Qt::StringLiterals;

// The value is independent of the label: the tests put it under "1 Jan", "2 Jan" and "D" alike.
const MessageDateTime kDate(86400, MessageDateFormat::date);

// Runs a command and checks that it is exactly one undo step: undo gives the text before it back.
template <typename Command>
FormattedMessageText runAsOneStep(EditorFixture& f, Command command) {
  const FormattedMessageText before = f.read();
  command(f.controller);
  const FormattedMessageText after = f.read();
  // Exactly one undo is made, so a command that composed two separate steps would leave its first
  // half behind and fail the comparison.
  f.controller.undo();
  EXPECT_EQ(f.read(), before) << "undo did not restore the text before the command";
  // Redo is checked too, and it leaves the fixture in the state after the command, which callers
  // go on to use.
  f.controller.redo();
  EXPECT_EQ(f.read(), after);
  return after;
}

TEST(MessageFormatCommandsTest, RangeCasesOfTheCommands) {
  using Command = std::function<void(EditorController&)>;
  const Command bold = [](EditorController& c) { MessageFormatCommands::toggle(c, keys::bold); };
  const Command quote = [](EditorController& c) { MessageFormatCommands::toggleQuote(c); };
  const Command monospace = [](EditorController& c) { MessageFormatCommands::toggleMonospace(c); };
  const Command expandable = [](EditorController& c) { MessageFormatCommands::toggleExpandableQuote(c); };
  const Command clear = [](EditorController& c) { MessageFormatCommands::clearFormatting(c); };
  // The spaces around the name are there on purpose: the expected entities carry "cpp", so the
  // command has to trim its argument.
  const Command language = [](EditorController& c) { MessageFormatCommands::setCodeLanguage(c, u"  cpp "_s); };
  const Command link = [](EditorController& c) { MessageFormatCommands::setLink(c, u"https://example.org"_s); };
  struct Case {
    const char* name;
    FormattedMessageText text;
    TextSelection selection;
    Command command;
    FormattedMessageText expected;
  };
  // Selections are a pair of offsets, entities a start and a length. In "on 1 Jan ok" the label
  // covers 3 to 8, so the selection 5 to 10 widens to 3 to 10 and the bold entity gets length 7.
  // In "ab\ncd\nef" a selection of 0 to 6 ends where "ef" begins, so the code block stops at 5.
  // Line commands widen to whole lines, which is why 1 to 4 in "ab\ncd" formats 0 to 5.
  const std::vector<Case> cases = {
      {"bold over a partly bold range makes all bold", FormattedMessageText(u"abcdef"_s, {TextEntity(TextEntityType::bold, 1, 2)}),
       {0, 4}, bold, FormattedMessageText(u"abcdef"_s, {TextEntity(TextEntityType::bold, 0, 4)})},
      {"bold over an all bold range removes it", FormattedMessageText(u"abcdef"_s, {TextEntity(TextEntityType::bold, 0, 6)}),
       {1, 3}, bold,
       FormattedMessageText(u"abcdef"_s, {TextEntity(TextEntityType::bold, 0, 1), TextEntity(TextEntityType::bold, 3, 3)})},
      {"a range starting inside a date label widens to it and dissolves it",
       FormattedMessageText(u"on 1 Jan ok"_s, {TextEntity::dateTime(3, 5, kDate)}), {5, 10}, bold,
       FormattedMessageText(u"on 1 Jan ok"_s, {TextEntity(TextEntityType::bold, 3, 7)})},
      {"monospace on one line is inline code", plain(u"ab\ncd"_s), {0, 2}, monospace,
       FormattedMessageText(u"ab\ncd"_s, {TextEntity(TextEntityType::code, 0, 2)})},
      {"monospace on two lines is a code block without quote",
       FormattedMessageText(u"ab\ncd"_s, {TextEntity::blockquote(0, 5, true)}), {1, 4}, monospace,
       FormattedMessageText(u"ab\ncd"_s, {TextEntity::codeBlock(0, 5)})},
      {"quote over a code line makes both plain quotes",
       FormattedMessageText(u"ab\ncd"_s, {TextEntity::codeBlock(0, 2, u"cpp"_s)}), {1, 4}, quote,
       FormattedMessageText(u"ab\ncd"_s, {TextEntity::blockquote(0, 5)})},
      {"a selection ending at a line start leaves that line (quote)", plain(u"ab\ncd"_s), {0, 3}, quote,
       FormattedMessageText(u"ab\ncd"_s, {TextEntity::blockquote(0, 2)})},
      {"a selection ending at a line start leaves that line (monospace)", plain(u"ab\ncd\nef"_s), {0, 6}, monospace,
       FormattedMessageText(u"ab\ncd\nef"_s, {TextEntity::codeBlock(0, 5)})},
      {"a selection ending at a line start leaves that line (language)", plain(u"ab\ncd"_s), {0, 3}, language,
       FormattedMessageText(u"ab\ncd"_s, {TextEntity::codeBlock(0, 2, u"cpp"_s)})},
      {"a selection ending at a line start leaves that line (clear)",
       FormattedMessageText(u"ab\ncd"_s, {TextEntity::blockquote(0, 5)}), {0, 3}, clear,
       FormattedMessageText(u"ab\ncd"_s, {TextEntity::blockquote(3, 2)})},
      {"collapsible quote on a plain line", plain(u"ab"_s), TextSelection::collapsed(1), expandable,
       FormattedMessageText(u"ab"_s, {TextEntity::blockquote(0, 2, true)})},
      {"collapsible quote on a collapsible quote makes it plain",
       FormattedMessageText(u"ab"_s, {TextEntity::blockquote(0, 2, true)}), TextSelection::collapsed(1), expandable,
       FormattedMessageText(u"ab"_s, {TextEntity::blockquote(0, 2)})},
      {"a link removes inline code", FormattedMessageText(u"abc"_s, {TextEntity(TextEntityType::code, 0, 3)}), {0, 2},
       link, FormattedMessageText(u"abc"_s, {TextEntity::link(0, 2, u"https://example.org"_s),
                                             TextEntity(TextEntityType::code, 2, 1)})},
      {"clear formatting over a range", FormattedMessageText(u"abc"_s, {TextEntity(TextEntityType::bold, 0, 3),
                                                                        TextEntity(TextEntityType::spoiler, 0, 3)}),
       {0, 3}, clear, plain(u"abc"_s)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fixture of its own, so no undo history or typing style carries over.
    EditorFixture f(c.text, c.selection);
    EXPECT_EQ(runAsOneStep(f, c.command), c.expected);
  }
}

TEST(MessageFormatCommandsTest, BoldAtACaretChangesOnlyTheTypingStyle) {
  EditorFixture f(plain(u"ab"_s), TextSelection::collapsed(2));
  // With an empty range there is nothing to format, so the text stays as it is and bold waits for
  // the next character typed.
  MessageFormatCommands::toggle(f.controller, keys::bold);
  EXPECT_EQ(f.read(), plain(u"ab"_s));
  f.controller.replaceText(2, 0, u"c"_s);
  EXPECT_EQ(f.read(), FormattedMessageText(u"abc"_s, {TextEntity(TextEntityType::bold, 2, 1)}));
}

TEST(MessageFormatCommandsTest, CommandsAreNeverJoinedWithTyping) {
  EditorFixture f(plain(u""_s));
  f.controller.replaceText(0, 0, u"ab"_s);
  f.select(0, 2);
  MessageFormatCommands::toggle(f.controller, keys::italic);  // within the joining window
  f.select(2);
  f.controller.replaceText(2, 0, u"c"_s);
  // The clock has not moved since the first edit, so time alone would have made one step of
  // everything. Three undos are needed instead: one for "c", one for the italic format and one for
  // "ab".
  f.controller.undo();
  EXPECT_EQ(f.read(), FormattedMessageText(u"ab"_s, {TextEntity(TextEntityType::italic, 0, 2)}));
  f.controller.undo();
  EXPECT_EQ(f.read(), plain(u"ab"_s));
  f.controller.undo();
  EXPECT_EQ(f.read(), plain(u""_s));
}

TEST(MessageFormatCommandsTest, InsertDateMakesTheLinePlainAndPutsTheCaretAfterTheLabel) {
  EditorFixture f(FormattedMessageText(u"say x"_s, {TextEntity::blockquote(0, 5)}), TextSelection::collapsed(4));
  const FormattedMessageText after = runAsOneStep(f, [](EditorController& c) {
    // The caret is inside a quote, and the line has to lose it to hold a date. The label takes 4
    // to 9 and pushes the "x" behind it.
    MessageFormatCommands::insertDate(c, kDate, u"2 Jan"_s);
  });
  EXPECT_EQ(after, FormattedMessageText(u"say 2 Janx"_s, {TextEntity::dateTime(4, 5, kDate)}));
  f.select(4);
  MessageFormatCommands::insertDate(f.controller, kDate, u"D"_s);
  // The caret was at 4 and the label is one character long, so it must end at 5, behind the label
  // and not inside it.
  EXPECT_EQ(f.controller.selection(), TextSelection::collapsed(5));
}

TEST(MessageFormatCommandsTest, InvalidArgumentsChangeNothing) {
  // One fixture serves all cases, so a change that slipped through in one of them would also be
  // seen in the next.
  EditorFixture f(plain(u"abc"_s), {0, 3});
  struct Case {
    const char* name;
    std::function<void()> run;
    QString argument;
  };
  const std::vector<Case> cases = {
      {"unsafe link", [&] { MessageFormatCommands::setLink(f.controller, u"javascript:x"_s); }, u"url"_s},
      {"language with a space", [&] { MessageFormatCommands::setCodeLanguage(f.controller, u"c pp"_s); }, u"language"_s},
      {"blank label", [&] { MessageFormatCommands::insertDate(f.controller, kDate, u"  "_s); }, u"text"_s},
      {"label with a line break", [&] { MessageFormatCommands::insertDate(f.controller, kDate, u"a\nb"_s); }, u"text"_s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      c.run();
      ADD_FAILURE() << "no error";
    } catch (const ArgumentError& error) {
      // The argument name tells the caller which input to complain about, so it is checked and not
      // just the type of the error.
      EXPECT_EQ(error.name(), c.argument);
    }
    EXPECT_EQ(f.read(), plain(u"abc"_s));
  }
  // A blank language makes a code block without a language.
  MessageFormatCommands::setCodeLanguage(f.controller, u"   "_s);
  EXPECT_EQ(f.read(), FormattedMessageText(u"abc"_s, {TextEntity::codeBlock(0, 3)}));
  EXPECT_EQ(MessageFormatCommands::currentCodeLanguage(f.controller), std::nullopt);
  // A link needs a range.
  f.select(1);
  // With a collapsed selection the command returns quietly: it neither throws nor touches the code
  // block.
  MessageFormatCommands::setLink(f.controller, u"https://example.org"_s);
  EXPECT_EQ(f.read(), FormattedMessageText(u"abc"_s, {TextEntity::codeBlock(0, 3)}));
}

TEST(MessageFormatCommandsTest, ShortcutsResolveBothShiftForms) {
  struct Case {
    int key;
    Qt::KeyboardModifiers modifiers;
    std::optional<MessageFormatShortcut> expected;
  };
  const auto ctrl = Qt::ControlModifier;
  const auto ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
  // With Shift held, the period key can arrive as Key_Period or as Key_Greater, depending on the
  // keyboard layout, so both must give a quote. The modifiers have to match exactly: Ctrl+Shift+B
  // gives nothing, and Ctrl+X without Shift is left for cutting.
  const std::vector<Case> cases = {
      {Qt::Key_B, ctrl, MessageFormatShortcut::bold},
      {Qt::Key_I, ctrl, MessageFormatShortcut::italic},
      {Qt::Key_U, ctrl, MessageFormatShortcut::underline},
      {Qt::Key_K, ctrl, MessageFormatShortcut::link},
      {Qt::Key_X, ctrlShift, MessageFormatShortcut::strike},
      {Qt::Key_X, ctrl, std::nullopt},  // cut
      {Qt::Key_Period, ctrlShift, MessageFormatShortcut::quote},
      {Qt::Key_Greater, ctrlShift, MessageFormatShortcut::quote},
      {Qt::Key_M, ctrlShift, MessageFormatShortcut::monospace},
      {Qt::Key_P, ctrlShift, MessageFormatShortcut::spoiler},
      {Qt::Key_N, ctrlShift, MessageFormatShortcut::clear},
      {Qt::Key_D, ctrlShift, MessageFormatShortcut::date},
      {Qt::Key_B, Qt::NoModifier, std::nullopt},
      {Qt::Key_B, ctrlShift, std::nullopt},
  };
  for (const Case& c : cases) {
    const QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers);
    EXPECT_EQ(resolveMessageFormatShortcut(event), c.expected) << c.key;
  }
  // The last argument marks the event as an auto-repeat. A held key must not toggle a format on
  // and off again.
  const QKeyEvent repeat(QEvent::KeyPress, Qt::Key_B, ctrl, QString(), true);
  EXPECT_EQ(resolveMessageFormatShortcut(repeat), std::nullopt);
}

TEST(MessageFormatCommandsTest, ShortcutsRunCommandsOrDialogs) {
  EditorFixture f(plain(u"abc"_s), {0, 3});
  std::vector<MessageFormatDialog> dialogs;
  // Stands in for the dialogs by noting which one was asked for. It ignores the callback it is
  // handed, which is why the done counter does not move for link and date.
  MessageFormatShortcutContext context{[&](MessageFormatDialog dialog, EditorController&, std::function<void()>) {
    dialogs.push_back(dialog);
  }};
  int done = 0;
  const auto press = [&](int key, Qt::KeyboardModifiers modifiers) {
    const QKeyEvent event(QEvent::KeyPress, key, modifiers);
    // True means that the key was consumed. The callback runs after a command that is applied at
    // once and is handed on to a dialog otherwise.
    return handleMessageFormatShortcut(context, f.controller, event, [&] { ++done; });
  };
  EXPECT_TRUE(press(Qt::Key_B, Qt::ControlModifier));
  EXPECT_EQ(f.read(), FormattedMessageText(u"abc"_s, {TextEntity(TextEntityType::bold, 0, 3)}));
  EXPECT_EQ(done, 1);
  EXPECT_TRUE(press(Qt::Key_K, Qt::ControlModifier));
  EXPECT_TRUE(press(Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier));
  EXPECT_EQ(dialogs, (std::vector{MessageFormatDialog::link, MessageFormatDialog::date}));
  EXPECT_EQ(done, 1);  // the dialogs run it after applying their result
  // An unmatched key must return false, so that the editor can still treat Ctrl+X as cut.
  EXPECT_FALSE(press(Qt::Key_X, Qt::ControlModifier));

  // Read-only: consumed, nothing changes.
  f.controller.setReadOnly(true);
  // The keys still count as consumed when the editor is read-only, so they do not fall through to
  // another handler.
  EXPECT_TRUE(press(Qt::Key_I, Qt::ControlModifier));
  EXPECT_TRUE(press(Qt::Key_K, Qt::ControlModifier));
  EXPECT_EQ(f.read(), FormattedMessageText(u"abc"_s, {TextEntity(TextEntityType::bold, 0, 3)}));
  EXPECT_EQ(dialogs.size(), 2u);
}

TEST(MessageFormatRangesTest, SelectionKeepsDirectionAndLinesSkipALineStartEnd) {
  // The selection runs backwards, from 6 to 1, and its base lies inside the label that covers 3 to
  // 8.
  EditorFixture f(FormattedMessageText(u"ab 1 Jan\ncd"_s, {TextEntity::dateTime(3, 5, kDate)}), {6, 1});
  const TextSelection s = MessageFormatRanges::selection(f.controller);
  // The base moves out to the label's far edge at 8 and the extent stays at 1. Sorting the two
  // ends would lose the direction the user selected in.
  EXPECT_EQ(s, (TextSelection{8, 1}));
  // Offset 9 is the start of "cd", so that line is left out and the range ends at 8, before the
  // line break. A caret at 10 is inside "cd" and gives that line, which starts at 9.
  const LineRange lines = MessageFormatRanges::lines(f.controller, {0, 9});
  EXPECT_EQ(lines.start, 0);
  EXPECT_EQ(lines.end, 8);
  EXPECT_EQ(MessageFormatRanges::lines(f.controller, TextSelection::collapsed(10)).start, 9);
}

}  // namespace
}  // namespace velmo::chats::editor::test
