// The format dialogs' runs over a remembered selection (the link's starting value, "Remove link",
// a refused address, a run whose text changed meanwhile, plain code, a date stored exactly), their
// rules (picker bounds, code-language rows) and the editor menu's states, commands and labels.
#include "features/chats/presentation/editor/dialogs/message_format_dialogs.h"
#include "features/chats/presentation/editor/surface/message_editor_model.h"

#include "features/chats/presentation/editor/editor_test_support.h"

#include <QSignalSpy>

namespace velmo::chats::editor {
namespace {

using test::EditorFixture;
using test::plain;

// Supplies the visible text of a date to finish. A fixed answer keeps the expected text free of
// locale and time zone.
QString label(const MessageDateTime&) { return QStringLiteral("10 June"); }

TEST(MessageFormatDialogRunTest, LinkStartsFromAWhollyLinkedSelectionOnly) {
  // The link covers "docs", offsets 8 to 12, so a selection from 4 to 12 is only partly linked.
  EditorFixture f(FormattedMessageText(QStringLiteral("see the docs"),
                                       {TextEntity::link(8, 4, QStringLiteral("https://docs.example"))}));
  f.select(8);
  EXPECT_FALSE(MessageFormatDialogRun::begin(f.controller, MessageFormatDialog::link));  // needs selected text
  f.select(8, 12);
  auto whole = MessageFormatDialogRun::begin(f.controller, MessageFormatDialog::link);
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->current(), QStringLiteral("https://docs.example"));
  // A selection passed to begin is used instead of the editor's own. As "the " carries no link,
  // there is no single address to start from and current() is empty.
  auto partly = MessageFormatDialogRun::begin(f.controller, MessageFormatDialog::link, TextSelection{4, 12});
  ASSERT_TRUE(partly);
  EXPECT_EQ(partly->current(), std::nullopt);
  // The menu's selection became the editor's.
  EXPECT_EQ(f.controller.selection(), (TextSelection{4, 12}));
}

TEST(MessageFormatDialogRunTest, LinkResults) {
  struct Case {
    const char* name;
    // No value means Cancel. Otherwise this is what was typed as the address, before trimming and
    // checking.
    std::optional<QString> result;
    QList<TextEntity> entities;
  };
  const QList<TextEntity> linked = {TextEntity::link(0, 4, QStringLiteral("https://a.example"))};
  // Starting from code makes the outcomes easy to tell apart: cancelled or refused input leaves
  // the code, an accepted address replaces it with the link, and removal leaves no entity.
  const Case cases[] = {
      {"cancel", std::nullopt, {TextEntity(TextEntityType::code, 0, 4)}},
      {"trimmed", QStringLiteral("  https://a.example  "), linked},
      {"plain word", QStringLiteral("word"), {TextEntity(TextEntityType::code, 0, 4)}},
      {"another scheme", QStringLiteral("ftp://a.example"), {TextEntity(TextEntityType::code, 0, 4)}},
      {"remove (also the code)", QStringLiteral(""), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EditorFixture f(FormattedMessageText(QStringLiteral("text"), {TextEntity(TextEntityType::code, 0, 4)}), TextSelection{0, 4});
    auto run = MessageFormatDialogRun::begin(f.controller, MessageFormatDialog::link);
    ASSERT_TRUE(run);
    // Finishing succeeds even when the input is cancelled or refused. False is kept for a run
    // whose text has changed, as the next test shows.
    EXPECT_TRUE(run->finish(c.result, std::nullopt, label));
    EXPECT_EQ(f.read().entities(), c.entities);
  }
}

TEST(MessageFormatDialogRunTest, AResultAfterTheTextChangedIsDropped) {
  EditorFixture f(plain(QStringLiteral("text")), TextSelection{0, 4});
  auto run = MessageFormatDialogRun::begin(f.controller, MessageFormatDialog::link);
  ASSERT_TRUE(run);
  // The insertion lies just past the remembered range 0 to 4 and leaves the selected word as it
  // was, yet it is enough to make the run stale.
  f.controller.replaceText(4, 0, QStringLiteral("!"));
  EXPECT_FALSE(run->finish(QStringLiteral("https://a.example"), std::nullopt, label));
  EXPECT_TRUE(f.read().entities().isEmpty());
  // Read-only editors open nothing.
  f.controller.setReadOnly(true);
  EXPECT_FALSE(MessageFormatDialogRun::begin(f.controller, MessageFormatDialog::date));
}

TEST(MessageFormatDialogRunTest, CodeLanguageAndDate) {
  // Only a caret is set: unlike a link, a code block needs no selected text, and it covers the
  // whole line, 0 to 5.
  EditorFixture f(plain(QStringLiteral("let x")), TextSelection::collapsed(2));
  auto code = MessageFormatDialogRun::begin(f.controller, MessageFormatDialog::codeLanguage);
  ASSERT_TRUE(code);
  EXPECT_EQ(code->current(), std::nullopt);
  EXPECT_TRUE(code->finish(QString(), std::nullopt, label));
  EXPECT_EQ(f.read().entities(), QList<TextEntity>{TextEntity::codeBlock(0, 5)});
  // The second run starts on the block made by the first and gives it a language.
  auto again = MessageFormatDialogRun::begin(f.controller, MessageFormatDialog::codeLanguage);
  EXPECT_TRUE(again->finish(QStringLiteral("rust"), std::nullopt, label));
  EXPECT_EQ(MessageFormatCommands::currentCodeLanguage(f.controller), QStringLiteral("rust"));

  // 14:30 on 10 June 2026 in Berlin (summer time) is 12:30 UTC.
  const QTimeZone berlin("Europe/Berlin");
  const qint64 seconds = MessageFormatDialogRules::unixSeconds(QDate(2026, 6, 10), 14, 30, berlin);
  EXPECT_EQ(seconds, QDateTime(QDate(2026, 6, 10), QTime(12, 30), QTimeZone::utc()).toSecsSinceEpoch());
  // The date goes in at the caret behind "on ", so no selection is needed here either.
  EditorFixture d(plain(QStringLiteral("on ")), TextSelection::collapsed(3));
  auto date = MessageFormatDialogRun::begin(d.controller, MessageFormatDialog::date);
  ASSERT_TRUE(date);
  // A date result travels in the second argument, so the empty first one does not mean Cancel
  // here.
  EXPECT_TRUE(date->finish(std::nullopt, MessageDateTime(seconds, MessageDateFormat::date), label));
  ASSERT_EQ(d.read().entities().size(), 1);
  // The label shows only the day, but the stored value keeps the exact second, including the
  // 14:30.
  EXPECT_EQ(d.read().entities().first().date()->unixSeconds(), seconds);
  EXPECT_EQ(d.read().text(), QStringLiteral("on 10 June"));
}

TEST(MessageFormatDialogRulesTest, PickerBoundsAndLanguageRows) {
  // The picker spans 1900 to 2200 and stretches to take in a starting date outside it, by whole
  // years: 1 February 2300 moves the last day to 31 December 2300, and 1 May 1850 moves the first
  // to 1 January 1850.
  EXPECT_EQ(MessageFormatDialogRules::firstDay(QDate(2026, 6, 10)), QDate(1900, 1, 1));
  EXPECT_EQ(MessageFormatDialogRules::lastDay(QDate(2026, 6, 10)), QDate(2200, 12, 31));
  EXPECT_EQ(MessageFormatDialogRules::lastDay(QDate(2300, 2, 1)), QDate(2300, 12, 31));
  EXPECT_EQ(MessageFormatDialogRules::firstDay(QDate(1850, 5, 1)), QDate(1850, 1, 1));

  // Flattens each row to its id, with a star on the selected one, so that order and selection can
  // be compared together.
  const auto ids = [](const QVariantList& rows) {
    QStringList out;
    for (const QVariant& row : rows) {
      const QVariantMap map = row.toMap();
      out << map.value("id").toString() + (map.value("selected").toBool() ? "*" : "");
    }
    return out;
  };
  const QStringList plainRows = ids(MessageFormatDialogRules::codeLanguages(std::nullopt));
  EXPECT_EQ(plainRows.size(), 16);
  // The first row has an empty id and stands for no language, so its text is the star alone.
  EXPECT_EQ(plainRows.first(), QStringLiteral("*"));
  const QStringList own = ids(MessageFormatDialogRules::codeLanguages(QStringLiteral("haskell")));
  // The current language follows the empty row and comes before "dart". The star has moved to it,
  // leaving the first row unmarked.
  EXPECT_EQ(own.mid(0, 3), (QStringList{QString(), QStringLiteral("haskell*"), QStringLiteral("dart")}));
  EXPECT_TRUE(ids(MessageFormatDialogRules::codeLanguages(QStringLiteral("go"))).contains(QStringLiteral("go*")));
}

TEST(MessageEditorMenuTest, StatesWithAnEmptySelectionAndShortcutLabels) {
  MessageEditorModel model;
  // The menu's state and commands work on the selection captured here, so the capture has to come
  // first.
  model.captureMenuSelection();
  const QVariantMap empty = model.menuState();
  EXPECT_FALSE(empty.value("canUndo").toBool());
  EXPECT_FALSE(empty.value("canRedo").toBool());
  EXPECT_FALSE(empty.value("selected").toBool());  // cut, copy, delete and link disabled
  EXPECT_TRUE(empty.value("editable").toBool());   // paste enabled
  // Select all in an empty editor selects nothing.
  model.runMenuCommand(QStringLiteral("select-all"));
  // An empty document still has its closing line break, which select all must leave out; otherwise
  // the range would end at 1.
  EXPECT_EQ(model.input().editor().selection(), (TextSelection{0, 0}));

  // The third argument turns labels on, and without it the result is empty. An empty key gives no
  // label even when it is on.
  EXPECT_EQ(model.shortcutLabel("Z", true, true, true), QStringLiteral("Cmd+Shift+Z"));  // redo on macOS
  EXPECT_EQ(model.shortcutLabel("Y", false, true, false), QStringLiteral("Ctrl+Y"));     // redo elsewhere
  EXPECT_EQ(model.shortcutLabel("B", false, false, false), QString());                   // no labels on phones
  EXPECT_EQ(model.shortcutLabel("", false, true, false), QString());
}

TEST(MessageEditorMenuTest, CommandsActOnTheRememberedSelection) {
  MessageEditorModel model;
  EditorController& editor = model.input().editor();
  editor.replaceText(0, 0, QStringLiteral("hello world"));
  editor.updateSelection({6, 11});
  model.captureMenuSelection();
  EXPECT_TRUE(model.menuState().value("selected").toBool());
  editor.updateSelection(TextSelection::collapsed(0));  // the caret moved while the menu was open
  model.runMenuCommand(QStringLiteral("bold"));
  // Bold lands on "world", 6 to 11, although the caret is at 0 by then.
  EXPECT_EQ(model.input().published().entities(), QList<TextEntity>{TextEntity(TextEntityType::bold, 6, 5)});
  model.captureMenuSelection();
  EXPECT_TRUE(model.menuState().value("bold").toBool());

  // Delete stops before the document's closing line break.
  editor.updateSelection({5, 12});
  model.captureMenuSelection();
  model.runMenuCommand(QStringLiteral("delete"));
  EXPECT_EQ(model.input().published().text(), QStringLiteral("hello"));

  // A menu whose document was replaced meanwhile runs nothing.
  model.captureMenuSelection();
  model.input().replaceFormatted(plain(QStringLiteral("restored")), false);
  model.runMenuCommand(QStringLiteral("select-all"));
  // The caret stays at the end of "restored". Had the command run, the selection would be a range
  // and not a caret at 8.
  EXPECT_EQ(editor.selection(), TextSelection::collapsed(8));
}

TEST(MessageEditorDialogTest, TheModelRunsTheDialogAndRefocusesOnCancel) {
  MessageEditorModel model;
  EditorController& editor = model.input().editor();
  editor.replaceText(0, 0, QStringLiteral("docs"));
  QSignalSpy requested(&model, &MessageEditorModel::formatDialogRequested);
  // Counts how often the model hands control back through the callback. A dialog that never
  // opened, or whose text changed meanwhile, must not add to it.
  int done = 0;
  editor.updateSelection(TextSelection::collapsed(4));
  model.openFormatDialog(MessageFormatDialog::link, [&] { ++done; });
  EXPECT_EQ(requested.size(), 0);  // no selected text

  model.openFormatDialog(MessageFormatDialog::link, [&] { ++done; }, TextSelection{0, 4});
  // Stops the test here if nothing was requested, since reading the first signal needs one to
  // exist.
  ASSERT_EQ(requested.size(), 1);
  EXPECT_EQ(requested.first().at(0).toString(), QStringLiteral("link"));
  EXPECT_TRUE(model.dialogOpen());
  // An invalid variant stands for Cancel: the callback still runs, but the text gets no link.
  model.finishFormatDialog(QVariant());  // Cancel
  EXPECT_EQ(done, 1);
  EXPECT_FALSE(model.dialogOpen());
  EXPECT_TRUE(model.input().published().entities().isEmpty());

  model.openFormatDialog(MessageFormatDialog::link, [&] { ++done; }, TextSelection{0, 4});
  model.finishFormatDialog(QStringLiteral("https://docs.example"));
  EXPECT_EQ(done, 2);
  EXPECT_EQ(model.input().published().entities(),
            QList<TextEntity>{TextEntity::link(0, 4, QStringLiteral("https://docs.example"))});

  // The text changed while the dialog was open: nothing applies and the editor is left alone.
  model.openFormatDialog(MessageFormatDialog::codeLanguage, [&] { ++done; });
  // Changes the document under the open dialog, so the "go" result that follows has to be dropped.
  editor.replaceText(0, 0, QStringLiteral("x"));
  model.finishFormatDialog(QStringLiteral("go"));
  // Still 2 from the earlier runs, as a dropped result does not call back.
  EXPECT_EQ(done, 2);
  EXPECT_EQ(MessageFormatCommands::currentCodeLanguage(editor), std::nullopt);
}

}  // namespace
}  // namespace velmo::chats::editor
